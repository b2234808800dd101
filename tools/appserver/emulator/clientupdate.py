"""CLIENTUPDATE over a reference client folder: the resource description,
compare_files and get_file.

Names on the wire use "\\" and compare without regard to case; a name the
server serves always resolves inside the reference folder.
"""

import base64
import os
import re
import threading
import xml.etree.ElementTree as ET
import zlib

from . import errors
from .errors import ServerError
from .wire import iso_from_timestamp
from .xmltext import attr, attrs, cdata, get_attr, text

DEFAULT_DESCRIPTION = """<RESOURCELIST CAPTION="Список ресурсов">
  <RESOURCE>
    <RESOURCE NAME="INI" CAPTION="Конфигурация подключения" REQUIRED="0">
      <ITEM><ITEM PATH="*.INI"/></ITEM>
    </RESOURCE>
    <RESOURCE NAME="UPDATER" CAPTION="Обновление клиентской части" REQUIRED="1">
      <ITEM><ITEM PATH="UPDATER"/><ITEM PATH="UPDATER.EXE"/></ITEM>
    </RESOURCE>
    <RESOURCE NAME="CLIENT" CAPTION="Клиентское приложение" REQUIRED="1">
      <ITEM><ITEM PATH="CORVANE"/><ITEM PATH="CORVANE.EXE"/><ITEM PATH="HOSTBRIDGE.DLL"/><ITEM PATH="*.OCX"/><ITEM PATH="VESTRIL.BAT"/><ITEM PATH="*.BPL"/><ITEM PATH="Reports\\*\\*.frx"/><ITEM PATH="Forms\\*\\*\\*"/></ITEM>
    </RESOURCE>
    <RESOURCE NAME="DATA" CAPTION="Справочные данные" REQUIRED="1">
      <ITEM><ITEM PATH="Data\\*\\*\\*\\*"/></ITEM>
    </RESOURCE>
    <RESOURCE NAME="DOCS" CAPTION="Документация" REQUIRED="0">
      <ITEM><ITEM PATH="Docs\\*.*"/></ITEM>
    </RESOURCE>
  </RESOURCE>
</RESOURCELIST>
"""

DEFAULT_HOSTILE_NAMES = ["..\\..\\x", "\\..\\..\\evil.txt", "C:\\Windows\\evil.dll",
                         "\\\\server\\share\\evil.dll", "/etc/evil.conf"]
MAX_CHUNK = 16 * 1024 * 1024


# -- masks -------------------------------------------------------------------

def _pattern(part: str):
    rx = "".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in part)
    return re.compile(rx + r"\Z", re.IGNORECASE | re.DOTALL)


def split_mask(mask: str) -> list[str]:
    """Normalised mask parts: "/" as "\\", doubled separators and a trailing one dropped."""
    mask = mask.replace("/", "\\")
    while "\\\\" in mask[1:]:
        mask = mask[0] + mask[1:].replace("\\\\", "\\")
    mask = mask.rstrip("\\") if len(mask) > 1 else mask
    return mask.split("\\")


def matches_masks(name_parts: list[str], masks: list[list[str]]) -> bool:
    """A file at depth d matches when its folders match parts 0..d-1 and its name part d."""
    depth = len(name_parts) - 1
    for parts in masks:
        if depth < len(parts) and all(_pattern(p).match(n) for p, n in zip(parts, name_parts)):
            return True
    return False


def wire_name(relative: str) -> str:
    return "\\" + relative.replace("/", "\\")


def safe_parts(name: str) -> list[str] | None:
    """Parts of a wire name relative to the client folder, or None when it
    could leave that folder (absolute path, "..", drive letter, UNC path)."""
    if not name or "\0" in name:
        return None
    name = name.replace("/", "\\")
    if name.startswith("\\\\"):
        return None
    parts = name[1:].split("\\") if name.startswith("\\") else name.split("\\")
    for part in parts:
        if part in ("", ".", "..") or ":" in part:
            return None
    return parts


# -- the reference folder ------------------------------------------------------

class Reference:
    def __init__(self, root: str | None, config: dict):
        self.root = os.path.realpath(root) if root else None
        self.config = config
        self.description = config.get("resource_description", DEFAULT_DESCRIPTION)
        self._crc_cache: dict[tuple, int] = {}
        self._lock = threading.Lock()

    def _need_root(self):
        if not self.root or not os.path.isdir(self.root):
            raise ServerError("Эталонная папка клиента недоступна.", errors.CODE_FILE_REFUSED)

    def resource_masks(self, names: list[str]) -> list[list[str]]:
        try:
            doc = ET.fromstring(self.description)
        except ET.ParseError as e:
            raise ServerError("Описание ресурсов повреждено.", errors.CODE_BAD_REQUEST, altermsg=str(e)) from None
        wanted = {n.lower() for n in names}
        masks, seen = [], set()
        group = next((c for c in doc if c.tag.upper() == "RESOURCE"), None)
        for res in (group if group is not None else []):
            if res.tag != "RESOURCE" or res.attrib.get("NAME", "").lower() not in wanted:
                continue
            for items in res:
                if items.tag.upper() != "ITEM":
                    continue
                for item in items:
                    path = item.attrib.get("PATH", "")
                    if path and path.lower() not in seen:
                        seen.add(path.lower())
                        masks.append(split_mask(path))
        return masks

    def inventory(self, masks: list[list[str]]) -> dict[str, tuple[str, str]]:
        """lower-case key -> (key with "\\", absolute path), walking level by level."""
        self._need_root()
        found: dict[str, tuple[str, str]] = {}

        def build(rel: list[str], level: int, parts: list[str]):
            if level >= len(parts) or parts[level] == "":
                return
            pattern = _pattern(parts[level])
            folder = os.path.join(self.root, *rel)
            try:
                entries = sorted(os.scandir(folder), key=lambda e: e.name)
            except OSError:
                return
            for entry in entries:   # folders first, as the client walks them
                if entry.is_dir(follow_symlinks=False) and pattern.match(entry.name):
                    build(rel + [entry.name], level + 1, parts)
            for entry in entries:
                if entry.is_file(follow_symlinks=False) and pattern.match(entry.name):
                    key = "\\".join(rel + [entry.name])
                    found.setdefault(key.lower(), (key, entry.path))

        for parts in masks:
            build([], 0, parts)
        return found

    def crc(self, path: str) -> int:
        st = os.stat(path)
        key = (path, st.st_size, st.st_mtime_ns)
        with self._lock:
            if key in self._crc_cache:
                return self._crc_cache[key]
        value = 0
        with open(path, "rb") as f:
            while block := f.read(1 << 16):
                value = zlib.crc32(block, value)
        with self._lock:
            self._crc_cache[key] = value
        return value

    def resolve(self, name: str) -> str:
        """Absolute path of a served file; refuses names that leave the folder."""
        self._need_root()
        parts = safe_parts(name)
        if parts is None:
            raise ServerError(f"Недопустимое имя файла: {name}", errors.CODE_FILE_REFUSED)
        current = self.root
        for index, part in enumerate(parts):
            last = index == len(parts) - 1
            try:
                entries = list(os.scandir(current))
            except OSError:
                entries = []
            exact = [e for e in entries if e.name == part]
            loose = [e for e in entries if e.name.lower() == part.lower()]
            candidates = [e for e in exact + loose
                          if (e.is_file(follow_symlinks=False) if last else e.is_dir(follow_symlinks=False))]
            if not candidates:
                raise ServerError(f"Файл не найден: {name}", errors.CODE_FILE_REFUSED)
            current = candidates[0].path
        return current


# -- requests ----------------------------------------------------------------

def _encode_line_breaks(value: str) -> str:
    return value.replace("\r\n", "\n").replace("\r", "\n").replace("\n", "&#13;&#10;")


def get_resource_description(ctx, root) -> str:
    ref = ctx.app.reference
    cfg = ref.config
    kind = cfg.get("update_type_default", 2)
    pairs = [("client_resource_description", _encode_line_breaks(ref.description)),
             ("client_update_type_default", kind),
             ("client_share_folder", cfg.get("share_folder")),
             ("client_pathes_list", cfg.get("pathes_list")),
             ("update_server_ini", cfg.get("update_server_ini"))]
    inner = ""
    if cfg.get("updater_params_ini") is not None:
        params = f"<PARAMS><ini>{text(cfg['updater_params_ini'])}</ini></PARAMS>"
        inner = f"<client_updater_params>{cdata(params)}</client_updater_params>"
    return f"<CLIENTUPDATE{attrs(pairs)}>{inner}</CLIENTUPDATE>"


def _children(elem, name: str):
    return [c for c in elem if isinstance(c.tag, str) and c.tag.upper() == name]


def compare_files(ctx, root) -> str:
    ref = ctx.app.reference
    file_groups, res_groups = _children(root, "FILE"), _children(root, "RESOURCE")
    names = [r.attrib.get("NAME", "") for g in res_groups[:1] for r in _children(g, "RESOURCE")]
    masks = ref.resource_masks(names)
    reference = ref.inventory(masks)
    client = {}
    for entry in (_children(file_groups[0], "FILE") if file_groups else []):
        name = entry.attrib.get("NAME", "")
        parts = safe_parts(name)
        if parts is None:
            continue            # never echo a name that leaves the client folder
        client["\\".join(parts).lower()] = (parts, entry.attrib.get("SIZE", ""), entry.attrib.get("CRC", ""))
    out = []
    for lower in sorted(reference):
        key, path = reference[lower]
        crc = ref.crc(path)
        have = client.get(lower)
        if have is None or have[1] != str(os.path.getsize(path)) or have[2] != str(crc):
            out.append(f'<FILE action="copy" NAME="{attr(wire_name(key))}" CRC="{crc}"/>')
    for lower in sorted(client):
        parts = client[lower][0]
        if lower not in reference and matches_masks(parts, masks):
            name = wire_name("\\".join(parts))
            out.append(f'<FILE action="delete" NAME="{attr(name)}"/>')
    rule = ctx.app.faults.first({"method": "job_process", "component": "CLIENTUPDATE",
                                 "action": "compare_files"},
                                lambda r: r.entry.get("fault") == "hostile_names")
    if rule is not None:
        for name in rule.entry.get("names", DEFAULT_HOSTILE_NAMES):
            # A NUL goes out as the character reference a hostile server would write.
            name = attr(name).replace("\0", "&#0;")
            out.append(f'<FILE action="{attr(rule.entry.get("file_action", "copy"))}" NAME="{name}" CRC="0"/>')
    return "<CLIENTUPDATE>" + "".join(out) + "</CLIENTUPDATE>"


def _number(root, name: str) -> int:
    value = get_attr(root, name, "")
    try:
        number = int(value)
    except ValueError:
        raise errors.bad_request(f"{name}={value!r}") from None
    if number < 0:
        raise errors.bad_request(f"{name}={value!r}")
    return number


def get_file(ctx, root) -> str:
    ref = ctx.app.reference
    name = get_attr(root, "file_name", "")
    max_size = min(_number(root, "max_size"), MAX_CHUNK)
    offset = _number(root, "offset")
    path = ref.resolve(name)
    info = {"method": "job_process", "component": "CLIENTUPDATE", "action": "get_file", "file_name": name}
    oversize = ctx.app.faults.first(info, lambda r: r.entry.get("fault") == "oversize")
    with open(path, "rb") as f:
        f.seek(offset)
        chunk = f.read(max_size + (int(oversize.entry.get("delta", 1)) if oversize else 0))
        mtime = os.fstat(f.fileno()).st_mtime
    # Finished when this read ended short: a file whose size is a multiple of
    # max_size ends with one more request that returns no data.
    finished = len(chunk) < max_size or max_size == 0
    part_size = len(chunk)
    if ctx.app.faults.first(info, lambda r: r.entry.get("fault") == "endless"):
        chunk, part_size, finished = b"", 0, False
    rule = ctx.app.faults.first(info, lambda r: r.entry.get("fault") == "wrong_part_size")
    if rule is not None:
        part_size += int(rule.entry.get("delta", 1))
    data = base64.b64encode(chunk).decode("ascii")
    return (f'<CLIENTUPDATE part_size="{part_size}" finished="{int(finished)}" '
            f'time="{iso_from_timestamp(mtime)}"><FILE>{data}</FILE></CLIENTUPDATE>')


def register(dispatcher):
    dispatcher.register("CLIENTUPDATE", "get_resource_description", get_resource_description)
    dispatcher.register("CLIENTUPDATE", "compare_files", compare_files)
    dispatcher.register("CLIENTUPDATE", "get_file", get_file)
