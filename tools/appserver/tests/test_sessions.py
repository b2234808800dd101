"""Sessions: password, anonymous and certificate logins, session checks, logout."""

from emulator.wire import encode_password

from .support import ServerCase, error_document, task

CERT = "MIIB" + "QUJD" * 40


class Sessions(ServerCase):
    users = {
        "users": [
            {"login": "ivanov", "password": encode_password("Секрет1"), "user_name": "Иванов И. И."},
            {"login": "busy", "password": encode_password("b"), "open_session": True, "can_overwrite": True},
            {"login": "locked", "password": encode_password("l"), "open_session": True, "can_overwrite": False},
        ],
        "certificates": [
            {"cert": CERT, "certsn": "01A2", "certissuersn": "7F", "login": "petrov",
             "user_name": "Петров П. П.", "signed_phrase": "signed-by-petrov"},
        ],
    }

    def check(self, login="", certsn="", issuer=""):
        root = self.client.xml(task("SESSIONPROVIDER", action="check_sessions_count",
                                    LOGIN=login, CERTSN=certsn, CERTISSUERSN=issuer))
        return root.attrib["session_already_exists"], root.attrib["can_overwrite_session"]

    def test_anonymous_and_password_logins(self):
        sid = int(self.client.login())
        self.assertGreater(sid, 2 ** 32, "session ids use more than 32 bits")
        sid2 = self.client.login("ivanov", "Секрет1", budget=77, curdate="2026-12-16T13:45:00.250")
        who = self.client.xml(task("TEST", action="whoami"))
        self.assertEqual(who.attrib, {"login": "ivanov", "user_name": "Иванов И. И.", "budget_id": "77",
                                      "work_date": "2026-12-16T13:45:00.250", "session_id": sid2})

    def test_refused_logins(self):
        cases = {"wrong password": ("ivanov", "секрет1", "2026-12-16"),
                 "unknown user": ("nobody2", "", "2026-12-16")}
        for name, (user, password, date) in cases.items():
            with self.subTest(name):
                text = self.client.process(task("SESSIONPROVIDER", action="login", LOGIN=user,
                                                PASSWORD=encode_password(password), BUDGET_ID=0, CURDATE=date))
                self.assertEqual(error_document(text)[0], "2")
        for date in ("16.12.2026", "2026-13-01", ""):
            with self.subTest(date=date):
                text = self.client.process(task("SESSIONPROVIDER", action="login", LOGIN="nobody",
                                                PASSWORD=encode_password(""), BUDGET_ID=0, CURDATE=date))
                self.assertEqual(error_document(text)[0], "3")

    def test_new_password_replaces_the_old_one(self):
        self.client.login("ivanov", "Секрет1", NEW_PASSWORD=encode_password("Новый"))
        with self.assertRaisesRegex(AssertionError, 'error:<ERROR code="2">'):
            self.client.login("ivanov", "Секрет1")
        self.client.login("ivanov", "Новый")

    def test_check_sessions_count(self):
        self.assertEqual(self.check("ivanov"), ("0", "1"))
        self.assertEqual(self.check("busy"), ("1", "1"))
        self.assertEqual(self.check("locked"), ("1", "0"))
        self.assertEqual(self.check(certsn="01A2", issuer="7F"), ("0", "1"))
        self.client.login("ivanov", "Секрет1")
        self.assertEqual(self.check("IVANOV"), ("1", "1"), "a live session counts")
        self.client.login()
        self.client.login()
        self.assertEqual(self.check("nobody"), ("0", "1"), "anonymous sessions never conflict")

    def test_a_new_login_replaces_the_old_session(self):
        old = self.client.login("busy", "b")
        self.client.login("busy", "b")
        self.assertEqual(error_document(self.client.process(task("TEST", action="whoami"), session=old))[0], "8")
        self.assertEqual(self.check("busy"), ("1", "1"))

    def test_login_over_a_session_that_may_not_be_replaced_is_refused(self):
        text = self.client.process(task("SESSIONPROVIDER", action="login", LOGIN="locked",
                                        PASSWORD=encode_password("l"), BUDGET_ID=0, CURDATE="2026-12-16"))
        self.assertEqual(error_document(text)[0], "5")

    def test_unknown_session_gets_code_8(self):
        for session in ("0", "12345", "junk"):
            with self.subTest(session=session):
                text = self.client.process(task("TEST", action="whoami"), session=session)
                self.assertEqual(error_document(text)[0], "8")

    def test_logout(self):
        sid = self.client.login("ivanov", "Секрет1")
        wrong = self.client.process(task("SESSIONPROVIDER", action="logout", SESSION_ID=int(sid) + 1))
        self.assertEqual(error_document(wrong)[0], "3")
        self.client.process(task("SESSIONPROVIDER", action="logout", SESSION_ID=sid))
        self.assertEqual(error_document(self.client.process(task("TEST", action="whoami")))[0], "8")
        self.assertEqual(self.check("ivanov"), ("0", "1"))

    def certificate_login(self, **overrides):
        fields = dict(action="crtlogin", LOGIN="", KEYPHRASE="phrase", SIGNEDPHRASE="signed-by-petrov",
                      CERTSN="01A2", CERTISSUERSN="7F", CERTIFICATE=CERT, BUDGET_ID=5, CURDATE="2026-12-16")
        fields.update(overrides)
        return self.client.process(task("SESSIONPROVIDER", **fields))

    def test_certificate_login(self):
        verified = self.client.xml(task("PUBLIC", action="verify_cert", signFormat="0", cert=CERT))
        self.assertEqual(verified.tag, "PUBLIC")
        bad = self.client.process(task("PUBLIC", action="verify_cert", signFormat="0", cert="MIIBxx"))
        self.assertEqual(error_document(bad)[0], "6")
        reply = self.certificate_login()
        self.assertIn('USER_NAME="Петров П. П."', reply)
        for name, change in {"wrong signature": {"SIGNEDPHRASE": "forged"},
                             "wrong serial": {"CERTSN": "01A3"},
                             "unknown certificate": {"CERTIFICATE": "MIIBzz"}}.items():
            with self.subTest(name):
                self.assertEqual(error_document(self.certificate_login(**change))[0], "6")

    def test_front_end_session_by_the_low_half(self):
        sid = int(self.client.login("ivanov", "Секрет1"))
        low = sid & 0xFFFFFFFF
        self.assertEqual(self.client.text("front_end_session", low=low), (200, "OK", f'<SESSION id="{sid}"/>'))
        for unknown in (low ^ 1, "x"):
            with self.subTest(unknown=unknown):
                status, reason, _ = self.client.text("front_end_session", low=unknown)
                self.assertEqual((status, reason), (500, "Session not found" if unknown != "x" else "Bad request"))
        self.client.process(task("SESSIONPROVIDER", action="logout", SESSION_ID=sid))
        self.assertEqual(self.client.text("front_end_session", low=low)[:2], (500, "Session not found"))
