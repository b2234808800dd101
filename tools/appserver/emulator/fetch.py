"""DATASETFETCH fetch and get_metadata over small datasets from the data file."""

from . import errors
from .errors import ServerError
from .xmltext import attrs, cdata, get_attr

EMPTY_LIST = "emptyArray"


def decode_list(value: str) -> list[str]:
    """The client's list encoding: ";"-separated, "\\" makes the next character literal."""
    if value in ("", EMPTY_LIST):
        return []
    items, current, escaped = [], [], False
    for ch in value:
        if escaped:
            current.append(ch)
            escaped = False
        elif ch == "\\":
            escaped = True
        elif ch == ";":
            items.append("".join(current))
            current = []
        else:
            current.append(ch)
    items.append("".join(current))
    return items


def encode_value(value) -> str:
    text = "" if value is None else str(value)
    return text.replace("\\", "\\\\").replace(";", "\\;").replace("\n", "\\\n")


def encode_row(values) -> str:
    return ";".join(encode_value(v) for v in values) + "\n"


def _field_xml(tag: str, defs: list[dict]) -> str:
    inner = "".join(f'<field{attrs([("type", d.get("type", 0)), ("name", d["name"]), ("len", d.get("len", 0)), ("scale", d.get("scale", 0))])}/>'
                    for d in defs)
    return f"<{tag}>{inner}</{tag}>"


class Provider:
    def __init__(self, name: str, entry: dict):
        self.name = name
        self.fields = entry.get("fields", [])
        self.header = entry.get("header", [])
        self.params = entry.get("params", [])
        self.rows = entry.get("rows", [])
        self.header_values = entry.get("header_values", {})
        self.deleted = entry.get("deleted", [])
        versions = [r.get("_version", 1) for r in self.rows] + [d.get("version", 1) for d in self.deleted]
        self.data_version = entry.get("data_version", max(versions, default=0))

    def field_names(self) -> list[str]:
        return [f["name"] for f in self.fields]


class Providers:
    def __init__(self, data: dict):
        self._providers = {name.lower(): Provider(name, entry)
                           for name, entry in data.get("providers", {}).items()}

    def get(self, name: str) -> Provider:
        provider = self._providers.get(name.lower())
        if provider is None:
            raise ServerError(f"Источник данных '{name}' не найден.", errors.CODE_UNKNOWN_PROVIDER)
        return provider

    def metadata_xml(self, name: str) -> str:
        p = self.get(name)
        return ("<METADATA" + attrs([("providerName", p.name)]) + ">" + _field_xml("fields", p.fields)
                + _field_xml("header", p.header) + _field_xml("params", p.params) + "</METADATA>")


def _data_version(text: str) -> float:
    if not text:
        return 0.0
    try:
        return float(text.replace(",", "."))
    except ValueError:
        raise errors.bad_request(f"dataVersion={text!r}") from None


def fetch(ctx, root) -> str:
    p = ctx.app.providers.get(get_attr(root, "providerName", ""))
    a = lambda name: decode_list(root.attrib.get(name, EMPTY_LIST))  # noqa: E731
    param_names, param_values = a("paramNames"), a("paramValues")
    fields, index_names, index_values, head_fields = a("fields"), a("indexFieldNames"), \
        a("indexFieldValues"), a("headFields")
    try:
        max_rows = int(root.attrib.get("maxRows", "-1") or "-1")
    except ValueError:
        raise errors.bad_request(f"maxRows={root.attrib.get('maxRows')!r}") from None
    since = _data_version(root.attrib.get("dataVersion", ""))
    if len(param_names) != len(param_values) or len(index_names) != len(index_values):
        raise errors.bad_request("names and values lists differ in length")
    known = {n.lower(): n for n in p.field_names()}
    selected = [known.get(f.lower()) for f in fields] if fields else p.field_names()
    if None in selected:
        raise errors.bad_request(f"unknown field in {fields}")

    rows = [r for r in p.rows if since <= 0 or r.get("_version", 1) > since]
    for name, value in zip(param_names, param_values):
        if name.lower() in known:
            rows = [r for r in rows if str(r.get(known[name.lower()], "")) == value]
    record_count = len(rows)
    start = 0
    if index_names:
        keys = [known.get(n.lower(), n) for n in index_names]
        for i, r in enumerate(rows):
            if [str(r.get(k, "")) for k in keys] == index_values:
                start = i + 1
                break
    page = rows[start:] if max_rows <= 0 else rows[start:start + max_rows]
    finished = start + len(page) >= len(rows)

    head_names = head_fields or [h["name"] for h in p.header]
    header = [p.header_values.get(h, "") for h in head_names]
    deleted = [d.get("key", "") for d in p.deleted if since > 0 and d.get("version", 1) > since]

    version = p.data_version
    version_text = str(int(version)) if float(version).is_integer() else str(version)
    out = ["<DATASETFETCH", attrs([("providerName", p.name), ("recordCount", record_count),
                                   ("fieldCount", len(selected)), ("rowCount", len(page)),
                                   ("headerCount", len(header)), ("deletedCount", len(deleted)),
                                   ("dataVersion", version_text), ("finished", int(finished))]), ">"]
    if header:
        out.append(f"<HEADER>{cdata(encode_row(header))}</HEADER>")
    if deleted:
        out.append(f"<DELETED>{cdata(encode_row(deleted))}</DELETED>")
    if page:
        out.append("<RESULT>" + cdata("".join(encode_row(r.get(f, "") for f in selected) for r in page)) + "</RESULT>")
    out.append("</DATASETFETCH>")
    return "".join(out)


def register(dispatcher):
    dispatcher.register("DATASETFETCH", "fetch", fetch)
