"""Sessions: password, anonymous and certificate logins, logout, lookup."""

import datetime
import re
import secrets
import threading
from dataclasses import dataclass

from . import errors
from .errors import ServerError
from .wire import encode_password
from .xmltext import attr

ANONYMOUS = "nobody"


@dataclass
class User:
    login: str
    digest: str                      # "ver3:" form
    user_name: str = ""
    open_session: bool = False       # a session of this user exists elsewhere
    can_overwrite: bool = True


@dataclass
class Certificate:
    cert: str
    certsn: str
    certissuersn: str
    login: str
    user_name: str = ""
    signed_phrase: str | None = None  # None: any non-empty signature is taken


@dataclass
class Session:
    session_id: int
    login: str
    user_name: str
    budget_id: int
    work_date: str


def normalize_digest(text: str) -> str:
    """"ver3:" and the hexadecimal digits in upper case, whatever case was sent."""
    text = text.strip()
    if text[:5].lower() != "ver3:":
        raise ValueError("not a ver3: digest")
    return "ver3:" + text[5:].upper()


def load_users(config: dict) -> tuple[dict[str, User], list[Certificate]]:
    users = {ANONYMOUS: User(ANONYMOUS, encode_password(""))}
    for entry in config.get("users", []):
        try:
            digest = normalize_digest(entry.get("password", ""))
        except ValueError:
            raise ValueError(f"users file: password of {entry.get('login')!r} must be a ver3: digest") from None
        user = User(login=entry["login"], digest=digest,
                    user_name=entry.get("user_name", entry["login"]),
                    open_session=bool(entry.get("open_session", False)),
                    can_overwrite=bool(entry.get("can_overwrite", True)))
        users[user.login.lower()] = user
    certs = [Certificate(cert=c["cert"], certsn=c["certsn"], certissuersn=c.get("certissuersn", ""),
                         login=c["login"], user_name=c.get("user_name", c["login"]),
                         signed_phrase=c.get("signed_phrase"))
             for c in config.get("certificates", [])]
    return users, certs


_CURDATE = re.compile(r"^(\d{4}-\d{2}-\d{2})?(T?(\d{2}:\d{2}:\d{2}\.\d{3}))?$")


def check_work_date(text: str) -> str:
    m = _CURDATE.match(text)
    if not text or not m:
        raise errors.bad_request(f"CURDATE: {text!r}")
    try:
        if m.group(1):
            datetime.date.fromisoformat(m.group(1))
        if m.group(3):
            datetime.time.fromisoformat(m.group(3))
    except ValueError:
        raise errors.bad_request(f"CURDATE: {text!r}") from None
    return text


def parse_int(text: str, what: str) -> int:
    try:
        return int(text)
    except (TypeError, ValueError):
        raise errors.bad_request(f"{what}: {text!r}") from None


class SessionManager:
    def __init__(self, users: dict[str, User], certificates: list[Certificate]):
        self._users = users
        self._certs = certificates
        self._sessions: dict[int, Session] = {}
        self._lock = threading.Lock()

    # -- lookups ---------------------------------------------------------
    def lookup(self, session_id: int) -> Session:
        with self._lock:
            session = self._sessions.get(session_id)
        if session is None:
            raise errors.no_session()
        return session

    def by_low_half(self, low: int) -> int:
        """The live session whose identifier's low 32 bits are `low`."""
        with self._lock:
            for sid in self._sessions:
                if sid & 0xFFFFFFFF == low:
                    return sid
        raise errors.no_session()

    def _cert_by_serial(self, certsn: str, issuer: str) -> Certificate | None:
        for c in self._certs:
            if c.certsn == certsn and c.certissuersn == issuer:
                return c
        return None

    def _existing(self, login: str) -> tuple[bool, bool]:
        """(a session of `login` exists, it may be replaced); caller holds the lock."""
        if login.lower() == ANONYMOUS:
            return False, True
        user = self._users.get(login.lower())
        live = any(s.login.lower() == login.lower() for s in self._sessions.values())
        exists = live or (user is not None and user.open_session)
        return exists, user.can_overwrite if user else True

    # -- requests --------------------------------------------------------
    def check_sessions_count(self, login: str, certsn: str, issuer: str) -> tuple[bool, bool]:
        if not login and certsn:
            cert = self._cert_by_serial(certsn, issuer)
            if cert is None:
                return False, True
            login = cert.login
        with self._lock:
            return self._existing(login)

    def login(self, login: str, password: str, new_password: str | None,
              budget_id: int, work_date: str) -> Session:
        user = self._users.get(login.lower())
        try:
            sent = normalize_digest(password)
        except ValueError:
            sent = ""
        if user is None or not secrets.compare_digest(user.digest, sent):
            raise ServerError("Неверное имя пользователя или пароль.", errors.CODE_BAD_LOGIN)
        if new_password is not None:
            try:
                user.digest = normalize_digest(new_password)
            except ValueError:
                raise errors.bad_request("NEW_PASSWORD is not a ver3: digest") from None
        return self._open(user.login, user.user_name, budget_id, work_date)

    def verify_cert(self, blob: str) -> Certificate:
        blob = "".join(blob.split())
        for c in self._certs:
            if "".join(c.cert.split()) == blob:
                return c
        raise ServerError("Сертификат не прошёл проверку.", errors.CODE_BAD_CERTIFICATE)

    def crtlogin(self, certsn: str, issuer: str, blob: str, signed_phrase: str,
                 budget_id: int, work_date: str) -> Session:
        cert = self.verify_cert(blob)
        if cert.certsn != certsn or cert.certissuersn != issuer:
            raise ServerError("Сертификат не прошёл проверку.", errors.CODE_BAD_CERTIFICATE,
                              altermsg="serial number or issuer does not match the certificate")
        expected_ok = (signed_phrase == cert.signed_phrase) if cert.signed_phrase is not None \
            else bool(signed_phrase)
        if not expected_ok:
            raise ServerError("Подпись ключевой фразы неверна.", errors.CODE_BAD_CERTIFICATE)
        return self._open(cert.login, cert.user_name, budget_id, work_date)

    def _open(self, login: str, user_name: str, budget_id: int, work_date: str) -> Session:
        with self._lock:
            exists, can_overwrite = self._existing(login)
            if exists and not can_overwrite:
                raise ServerError(f"Для пользователя '{login}' уже существует открытая сессия.",
                                  errors.CODE_SESSION_EXISTS)
            if login.lower() != ANONYMOUS:
                for sid in [sid for sid, s in self._sessions.items() if s.login.lower() == login.lower()]:
                    del self._sessions[sid]
                user = self._users.get(login.lower())
                if user is not None:
                    user.open_session = False
            while True:
                # Above 2^32 on purpose: a client that keeps 32 bits shows up at once.
                sid = (1 << 32) + secrets.randbelow((1 << 62))
                if sid not in self._sessions:
                    break
            session = Session(sid, login, user_name, budget_id, work_date)
            self._sessions[sid] = session
            return session

    def logout(self, session_id: int, named_id: int):
        if named_id != session_id:
            raise errors.bad_request(f"SESSION_ID {named_id} is not the request's session")
        with self._lock:
            if self._sessions.pop(session_id, None) is None:
                raise errors.no_session()


# -- session requests (SESSIONPROVIDER and PUBLIC tasks) -----------------

def _attr(root, name: str) -> str:
    return root.attrib.get(name, "")


def _check_sessions_count(ctx, root) -> str:
    exists, can_overwrite = ctx.app.sessions.check_sessions_count(
        _attr(root, "LOGIN"), _attr(root, "CERTSN"), _attr(root, "CERTISSUERSN"))
    return (f'<SESSIONPROVIDER session_already_exists="{int(exists)}" '
            f'can_overwrite_session="{int(can_overwrite)}"/>')


def _login(ctx, root) -> str:
    if "PASSWORD" not in root.attrib:
        raise errors.bad_request("PASSWORD missing")
    session = ctx.app.sessions.login(
        _attr(root, "LOGIN"), root.attrib["PASSWORD"], root.attrib.get("NEW_PASSWORD"),
        parse_int(_attr(root, "BUDGET_ID"), "BUDGET_ID"), check_work_date(_attr(root, "CURDATE")))
    return f'<SESSIONPROVIDER SESSION_ID="{session.session_id}"/>'


def _crtlogin(ctx, root) -> str:
    session = ctx.app.sessions.crtlogin(
        _attr(root, "CERTSN"), _attr(root, "CERTISSUERSN"), _attr(root, "CERTIFICATE"),
        _attr(root, "SIGNEDPHRASE"), parse_int(_attr(root, "BUDGET_ID"), "BUDGET_ID"),
        check_work_date(_attr(root, "CURDATE")))
    return f'<SESSIONPROVIDER SESSION_ID="{session.session_id}" USER_NAME="{attr(session.user_name)}"/>'


def _logout(ctx, root) -> str:
    ctx.app.sessions.logout(ctx.session_id, parse_int(_attr(root, "SESSION_ID"), "SESSION_ID"))
    return '<SESSIONPROVIDER result="ok"/>'


def _verify_cert(ctx, root) -> str:
    if _attr(root, "signFormat") not in ("", "0"):
        raise errors.bad_request(f"signFormat={_attr(root, 'signFormat')!r}")
    ctx.app.sessions.verify_cert(_attr(root, "cert"))
    return '<PUBLIC result="1"/>'


def register(dispatcher):
    dispatcher.register("SESSIONPROVIDER", "check_sessions_count", _check_sessions_count)
    dispatcher.register("SESSIONPROVIDER", "login", _login)
    dispatcher.register("SESSIONPROVIDER", "crtlogin", _crtlogin)
    dispatcher.register("SESSIONPROVIDER", "logout", _logout)
    dispatcher.register("PUBLIC", "verify_cert", _verify_cert)
