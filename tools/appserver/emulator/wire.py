"""Wire forms shared by the protocol: "gzipv2" bodies, password digests,
ISO date-time texts and the trust code of a task."""

import datetime
import hashlib
import struct
import zlib

GZIP_MARKER = b"gzipv2"
COMPRESS_THRESHOLD = 8192


class CompressedDataError(ValueError):
    pass


def gzip_member(data: bytes) -> bytes:
    """One gzip member: no name, no comment, mtime 0, OS 0, as the client writes it."""
    comp = zlib.compressobj(zlib.Z_DEFAULT_COMPRESSION, zlib.DEFLATED, -15, 9)
    body = comp.compress(data) + comp.flush()
    header = bytes([31, 139, 8, 0, 0, 0, 0, 0, 0, 0])
    trailer = struct.pack("<II", zlib.crc32(data) & 0xFFFFFFFF, len(data) & 0xFFFFFFFF)
    return header + body + trailer


def compress(data: bytes) -> bytes:
    return GZIP_MARKER + gzip_member(data)


def compress_if_large(data: bytes) -> bytes:
    return compress(data) if len(data) > COMPRESS_THRESHOLD else data


def decompress_if_marked(data: bytes) -> bytes:
    """Unpacks a "gzipv2" body; other bodies are returned unchanged.

    Trailing bytes below 33 are removed from unpacked data, as the client does.
    """
    if not data.startswith(GZIP_MARKER):
        return data
    try:
        dec = zlib.decompressobj(16 + zlib.MAX_WBITS)
        out = dec.decompress(data[len(GZIP_MARKER):]) + dec.flush()
    except zlib.error as e:
        raise CompressedDataError(f"damaged gzipv2 data: {e}") from None
    if not dec.eof:
        raise CompressedDataError("damaged gzipv2 data: truncated stream")
    end = len(out)
    while end > 0 and out[end - 1] < 33:
        end -= 1
    return out[:end]


def encode_password(password: str) -> str:
    """The login form "ver3:" + upper-case MD5 of the Windows-1251 bytes."""
    return "ver3:" + hashlib.md5(password.encode("cp1251")).hexdigest().upper()


TRUST_ATTRIBUTES = ("action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name")


def trust_code(root) -> str:
    """Lower-case MD5 of the root's name and its identifying attributes."""
    source = root.tag + "".join(root.attrib.get(name, "") for name in TRUST_ATTRIBUTES)
    return hashlib.md5(source.encode("utf-8")).hexdigest()


def iso_datetime(value: datetime.datetime) -> str:
    """"YYYY-MM-DDTHH:MM:SS.ZZZ", or the date alone at exact midnight."""
    date = value.strftime("%Y-%m-%d")
    time = value.strftime("%H:%M:%S") + ".%03d" % (value.microsecond // 1000)
    if time == "00:00:00.000":
        return date
    return f"{date}T{time}"


def iso_from_timestamp(seconds: float) -> str:
    """Local-time ISO text of a file time, the form the client writes and reads."""
    return iso_datetime(datetime.datetime.fromtimestamp(seconds))
