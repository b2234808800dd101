"""Error results of the server: "error:" documents and plain "TAV-" texts."""

from dataclasses import dataclass

from .xmltext import attr, cdata

# Codes of the errors the emulator itself raises.
CODE_BAD_LOGIN = 2
CODE_BAD_REQUEST = 3
CODE_BAD_TRUST_CODE = 4
CODE_SESSION_EXISTS = 5
CODE_BAD_CERTIFICATE = 6
CODE_FILE_REFUSED = 7
CODE_NO_SESSION = 8
CODE_JOB_CANCELLED = 9
CODE_UNKNOWN_PROVIDER = 10
CODE_UNKNOWN_JOB = 11


@dataclass
class IgnoreEntry:
    code: str
    param: str = ""


@dataclass
class ServerError(Exception):
    """An error the server answers with instead of a result.

    form "error" gives "error:" and the document; form "tav" gives the plain
    text "TAV-nnnn: message" (code written with four digits).
    """
    message: str
    code: int | None = None
    altermsg: str = ""
    params: str = ""
    ignore: list[IgnoreEntry] | None = None   # None: not ignorable
    form: str = "error"

    def __str__(self):
        return self.message

    def document(self) -> str:
        code = "" if self.code is None else f' code="{self.code}"'
        parts = [f"<ERROR{code}>"]
        parts.append(f"<MESSAGE>{cdata(self.message)}</MESSAGE>")
        if self.altermsg:
            parts.append(f"<ALTERMSG>{cdata(self.altermsg)}</ALTERMSG>")
        if self.params:
            parts.append(f"<PARAMS>{cdata(self.params)}</PARAMS>")
        if self.ignore is not None:
            parts.append("<IGNORE_PARAMS>")
            for entry in self.ignore:
                parts.append(f'<IGNORE_PARAMS CODE="{attr(entry.code)}" PARAM="{attr(entry.param)}"/>')
            parts.append("</IGNORE_PARAMS>")
        parts.append("</ERROR>")
        return "".join(parts)

    def tav_text(self) -> str:
        code = self.code if self.code is not None else 0
        return f"TAV-{code:04d}: {self.message}"

    def result_text(self) -> str:
        if self.form == "tav":
            return self.tav_text()
        return "error:" + self.document()

    def skipped_by(self, ignores: list[tuple[str, str | None]]) -> bool:
        """Whether the task's ignore_exception entries (id, param) skip this error.

        Only an ignorable error can be skipped. An entry without "param"
        ("yes to all") ignores every parameter of its code.
        """
        if self.ignore is None:
            return False
        coded = [e for e in self.ignore if e.code]
        if not coded:
            return any(i == str(self.code) for i, _ in ignores)
        return any(i == e.code and (p is None or p == e.param)
                   for e in coded for i, p in ignores)


def error_from_config(entry: dict) -> ServerError:
    """A ServerError from a scenario entry (see README, "errors")."""
    ignore = entry.get("ignore")
    entries = None
    if ignore is not None:
        entries = [IgnoreEntry(str(i.get("code", "")), str(i.get("param", ""))) for i in ignore]
    code = entry.get("code")
    return ServerError(message=str(entry.get("message", "")),
                       code=None if code is None else int(code),
                       altermsg=str(entry.get("altermsg", "")),
                       params=str(entry.get("params", "")),
                       ignore=entries,
                       form=str(entry.get("form", "error")))


def no_session() -> ServerError:
    return ServerError("Сессия не найдена или уже закрыта. Войдите в систему заново.",
                       CODE_NO_SESSION)


def bad_request(detail: str) -> ServerError:
    return ServerError("Неверный формат запроса.", CODE_BAD_REQUEST, altermsg=detail)
