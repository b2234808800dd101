"""Task dispatch: component and action to handler, configured errors,
warnings and hints, batches ("TASK"), and the TEST component."""

import re
from dataclasses import dataclass, field

from . import errors
from .errors import ServerError, error_from_config
from .xmltext import cdata, child_text, element, get_attr, text

# Requests that may run before a login (they carry "sessionid" 0).
PUBLIC_TASKS = {("SESSIONPROVIDER", "check_sessions_count"), ("SESSIONPROVIDER", "login"),
                ("SESSIONPROVIDER", "crtlogin"), ("PUBLIC", "verify_cert")}


@dataclass
class TaskContext:
    app: object                      # the Application
    session_id: int                  # as sent with the request
    session: object | None           # the live session, None before a login
    job: object                      # the Job the task runs in
    ignores: list = field(default_factory=list)   # (id, param or None) pairs
    in_batch: bool = False

    def progress(self, amount: int, completed: int, name: str | None = None):
        """Progress of this task: global for a single task, local inside a batch."""
        if self.in_batch:
            self.job.set_local(amount, completed, name)
        else:
            self.job.set_global(amount, completed, name)


def ignore_entries(elem) -> list:
    return [(c.attrib.get("id", ""), c.attrib.get("param"))
            for c in elem if isinstance(c.tag, str) and c.tag == "ignore_exception"]


def task_info(root) -> dict:
    return {"component": root.tag.upper(), "action": root.attrib.get("action", ""),
            "file_name": root.attrib.get("file_name", ""), "attrs": dict(root.attrib)}


def with_children(xml: str, inner: str) -> str:
    """Appends `inner` inside the root element of the result text `xml`."""
    if not inner:
        return xml
    m = re.match(r"\s*<([^\s/>]+)", xml)
    if not m:
        return xml
    tag = m.group(1)
    stripped = xml.rstrip()
    if stripped.endswith("/>") and stripped.count("<") == 1:
        return stripped[:-2] + ">" + inner + f"</{tag}>"
    end = stripped.rfind("</")
    return stripped[:end] + inner + stripped[end:]


def messages_xml(rules) -> str:
    warnings, hints = [], []
    for rule in rules:
        warnings += rule.entry.get("warnings", [])
        hints += rule.entry.get("hints", [])
    out = ""
    if warnings:
        out += "<WARNINGS>" + "".join(f"<WARNING>{text(w)}</WARNING>" for w in warnings) + "</WARNINGS>"
    if hints:
        out += "<HINTS>" + "".join(f"<HINT>{text(h)}</HINT>" for h in hints) + "</HINTS>"
    return out


class Dispatcher:
    def __init__(self, app):
        self.app = app
        self.handlers = {}

    def register(self, component: str, action: str, handler):
        self.handlers[(component.upper(), action)] = handler

    def run(self, root, ctx: TaskContext) -> str:
        """The result text of one task (raises ServerError for an error result)."""
        if root.tag.upper() == "TASK":
            return self._batch(root, ctx)
        return self._single(root, ctx)

    def _single(self, root, ctx: TaskContext) -> str:
        info = task_info(root)
        handler = self.handlers.get((info["component"], info["action"]))
        if handler is None:
            raise errors.bad_request(f"unknown request {root.tag} action={info['action']!r}")
        ignores = ctx.ignores + ignore_entries(root)
        for rule in self.app.scenario_errors.rules:
            if rule.matches(info):
                error = error_from_config(rule.entry)
                if error.skipped_by(ignores):
                    continue
                if rule.fires(info):
                    raise error
        result = handler(ctx, root)
        return with_children(result, messages_xml(self.app.scenario_results.all(info)))

    def _batch(self, root, ctx: TaskContext) -> str:
        subtasks = [c for c in root if isinstance(c.tag, str) and c.tag != "ignore_exception"]
        shared = ctx.ignores + ignore_entries(root)
        parts, failed = [], False
        for index, sub in enumerate(subtasks):
            ctx.job.set_global(len(subtasks), index, sub.tag)
            if failed:
                parts.append(f"<{sub.tag}/>")      # not run after a failure
                continue
            sub_ctx = TaskContext(ctx.app, ctx.session_id, ctx.session, ctx.job, shared, True)
            try:
                result = self._single(sub, sub_ctx)
            except ServerError as e:
                failed = True
                parts.append(f'<{sub.tag} completed="false"><errStr>{cdata(e.document())}</errStr></{sub.tag}>')
                continue
            parts.append(_mark_completed(result, sub.tag))
        ctx.job.set_global(len(subtasks), len(subtasks))
        return "<TASK>" + "".join(parts) + "</TASK>"


def _mark_completed(result: str, tag: str) -> str:
    m = re.match(r"\s*<([^\s/>]+)", result)
    if not m:
        return f'<{tag} completed="true">{cdata(result)}</{tag}>'
    start = m.end()
    return result[:start] + ' completed="true"' + result[start:]


# -- the TEST component --------------------------------------------------

def _int_attr(root, name, default):
    value = get_attr(root, name)
    if value is None or value == "":
        return default
    try:
        return int(value)
    except ValueError:
        raise errors.bad_request(f"{name}={value!r}") from None


def test_run(ctx: TaskContext, root) -> str:
    """Takes duration_ms in `steps` equal steps, reporting each one."""
    duration = _int_attr(root, "duration_ms", 0) / 1000.0
    steps = max(1, _int_attr(root, "steps", 1))
    name = get_attr(root, "name", "Тестовое задание")
    ctx.progress(steps, 0, name)
    for step in range(steps):
        ctx.job.set_local(100, 0, f"Шаг {step + 1} из {steps}")
        ctx.job.sleep(duration / steps)
        ctx.job.set_local(100, 100)
        ctx.progress(steps, step + 1)
    return element("TEST", [("action", "run"), ("steps", steps)])


def test_echo(ctx: TaskContext, root) -> str:
    """Sends back the CDATA of DATA, or `size` characters of generated text."""
    size = _int_attr(root, "size", -1)
    if size >= 0:
        line = "0123456789 абвгдеёжзийклмнопрстуфхцчшщъыьэюя ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
        payload = (line * (size // len(line) + 1))[:size]
    else:
        payload = child_text(root, "DATA") or ""
    return f"<TEST action=\"echo\"><DATA>{cdata(payload)}</DATA></TEST>"


def test_whoami(ctx: TaskContext, root) -> str:
    s = ctx.session
    return element("TEST", [("login", s.login), ("user_name", s.user_name),
                                 ("budget_id", s.budget_id), ("work_date", s.work_date),
                                 ("session_id", s.session_id)])


def register_test(dispatcher: Dispatcher):
    dispatcher.register("TEST", "run", test_run)
    dispatcher.register("TEST", "echo", test_echo)
    dispatcher.register("TEST", "whoami", test_whoami)
