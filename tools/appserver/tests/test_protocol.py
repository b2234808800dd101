"""Transport forms: form and raw bodies, "gzipv2" both ways, trust codes."""

import xml.etree.ElementTree as ET

from emulator.wire import compress, compress_if_large, decompress_if_marked, encode_password
from emulator.httpfront import Handler

from .support import ServerCase, error_document, task


class WireForms(ServerCase):
    def test_gzipv2_round_trip_and_threshold(self):
        self.assertEqual(compress_if_large(b"a" * 8192), b"a" * 8192)
        packed = compress_if_large(b"a" * 8193)
        self.assertTrue(packed.startswith(b"gzipv2\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x00"))
        self.assertEqual(decompress_if_marked(packed), b"a" * 8193)
        self.assertEqual(decompress_if_marked(compress(b"abc\n\0")), b"abc")
        self.assertEqual(decompress_if_marked(b"gzip"), b"gzip")

    def test_password_digest_uses_windows_1251(self):
        self.assertEqual(encode_password(""), "ver3:D41D8CD98F00B204E9800998ECF8427E")
        import hashlib
        self.assertEqual(encode_password("Пароль"),
                         "ver3:" + hashlib.md5("Пароль".encode("cp1251")).hexdigest().upper())
        self.assertEqual(len("Пароль".encode("cp1251")), 6)

    def test_form_and_raw_bodies_on_any_path(self):
        sid = self.client.login()
        echo = task("TEST", action="whoami")
        self.assertEqual(self.client.xml(echo).attrib["session_id"], sid)
        self.assertEqual(self.client.xml(echo, raw=True).attrib["session_id"], sid)
        status, _, body = self.client.request("job_process", {"task": echo}, path="/some/deep/path?x=1")
        self.assertEqual(status, 200)
        self.assertIn(b"login=\"nobody\"", body)

    def test_form_as_the_client_encodes_it(self):
        # Letters above ASCII and control characters travel unencoded; the
        # characters from "!" to "/" and the like are percent-encoded.
        def url_encode(text):
            special = set(" !\"#$%&'()*+,-./:;<=>?[\\]^_`{|}~")
            return "".join(f"%{ord(c):02X}" if c in special else c for c in text)

        self.client.login()
        echo = task("TEST", "<DATA><![CDATA[Данные + строка\nвторая & <x>]]></DATA>", action="echo")
        body = f"method=job_process&sessionid={self.client.session}&task={url_encode(echo)}".encode("utf-8")
        self.client.conn.request("POST", "/", body, {"Content-Type": "application/x-www-form-urlencoded;charset=utf-8"})
        reply = self.client.conn.getresponse().read().decode("utf-8")
        self.assertEqual(ET.fromstring(reply).findtext("DATA"), "Данные + строка\nвторая & <x>")

    def test_compressed_raw_request_and_compressed_reply(self):
        self.client.login()
        payload = "строка;с\\разделителями]]>и CDATA\n" * 600
        text = task("TEST", f"<DATA><![CDATA[{payload.replace(']]>', ']]]]><![CDATA[>')}]]></DATA>",
                    action="echo", zip_result="1")
        packed = compress(text.encode("utf-8"))
        status, _, body = self.client.request("job_process", raw=packed)
        self.assertEqual(status, 200)
        self.assertTrue(body.startswith(b"gzipv2"), "a large reply with zip_result=1 is packed")
        root = ET.fromstring(decompress_if_marked(body))
        self.assertEqual(root.findtext("DATA"), payload)

    def test_small_or_unzipped_replies_stay_plain(self):
        self.client.login()
        for zip_result, size, packed in (("1", 100, False), ("0", 20000, False), ("1", 20000, True)):
            with self.subTest(zip_result=zip_result, size=size):
                _, _, body = self.client.request("job_process", {"task": task("TEST", action="echo", size=size,
                                                                              zip_result=zip_result)})
                self.assertEqual(body.startswith(b"gzipv2"), packed)

    def test_bad_requests_get_error_results(self):
        self.client.login()
        good = task("TEST", action="whoami")
        cases = {
            "wrong trust code": (good.replace('TRUST_CODE="', 'TRUST_CODE="0'), "4"),
            "missing trust code": ('<TEST action="whoami"/>', "4"),
            "malformed XML": ("<TEST action=", "3"),
            "unknown action": (task("TEST", action="nosuch"), "3"),
        }
        for name, (text, code) in cases.items():
            with self.subTest(name):
                self.assertEqual(error_document(self.client.process(text))[0], code)
        damaged = bytearray(compress(good.encode()))
        damaged[-6] ^= 0xFF
        status, _, body = self.client.request("job_process", raw=bytes(damaged))
        self.assertEqual(error_document(body.decode())[0], "3")

    def test_other_methods_fail_with_http_status(self):
        status, reason, _ = self.client.request("no_such_method")
        self.assertEqual((status, reason), (500, "Bad request"))
        self.client.conn.request("GET", "/")
        self.assertEqual(self.client.conn.getresponse().status, 405)

    def test_connection_is_kept_alive(self):
        self.client.login()
        sock = self.client.conn.sock
        self.client.process(task("TEST", action="whoami"))
        self.assertIs(self.client.conn.sock, sock)

    def test_small_reply_goes_out_in_one_send(self):
        # A body sent apart from its headers waits for the peer's delayed ACK.
        writes = []

        class Recording(Handler):
            def setup(self):
                super().setup()
                real = self.wfile

                class Writer:
                    def write(self, data):
                        writes.append(bytes(data))
                        return real.write(data)

                    def flush(self):
                        real.flush()

                self.wfile = Writer()

        self.server.RequestHandlerClass = Recording
        self.client.login()
        del writes[:]
        text = self.client.process(task("TEST", "<DATA><![CDATA[ping]]></DATA>", action="echo"), raw=True)
        self.assertIn("ping", text)
        self.assertEqual(len(writes), 1)
        self.assertTrue(writes[0].startswith(b"HTTP/1.1 200"))
        self.assertTrue(writes[0].endswith(text.encode("utf-8")))
        self.assertTrue(self.server.RequestHandlerClass.disable_nagle_algorithm)
