"""The application server's behaviour, independent of any transport.

A front end (HTTP here, CORBA later) turns its requests into calls of
`Application.call` or of the per-method operations and sends the `Reply` back,
applying the transport fault it names, if any.
"""

import xml.etree.ElementTree as ET
from dataclasses import dataclass

from . import clientupdate, errors, fetch, sessions, tasks
from .errors import ServerError, error_from_config
from .jobs import JobManager
from .rules import RuleSet
from .wire import CompressedDataError, compress_if_large, decompress_if_marked, trust_code

TRANSPORT_FAULTS = ("drop", "http500", "bad_gzip", "stall")
APPLICATION_FAULTS = ("wrong_part_size", "hostile_names", "endless", "oversize")

# English status texts for failures of the methods that answer no task result.
_REASONS = {errors.CODE_NO_SESSION: "Session not found", errors.CODE_UNKNOWN_JOB: "Job not found",
            errors.CODE_UNKNOWN_PROVIDER: "Unknown provider", errors.CODE_BAD_REQUEST: "Bad request"}


@dataclass
class Reply:
    body: bytes
    status: int = 200
    reason: str = "OK"
    fault: dict | None = None        # a scenario fault for the front end to apply

    @property
    def text(self) -> str:
        return decompress_if_marked(self.body).decode("utf-8")


def _failure(error: ServerError) -> Reply:
    return Reply(error.document().encode("utf-8"), 500, _REASONS.get(error.code, "Server error"))


class Application:
    def __init__(self, root: str | None = None, users: dict | None = None,
                 scenario: dict | None = None, data: dict | None = None):
        scenario = scenario or {}
        user_table, certificates = sessions.load_users(users or {})
        self.sessions = sessions.SessionManager(user_table, certificates)
        self.jobs = JobManager()
        self.scenario_errors = RuleSet(scenario.get("errors"))
        self.scenario_results = RuleSet(scenario.get("results"))
        self.faults = RuleSet(scenario.get("faults"))
        _check_scenario(self)
        self.reference = clientupdate.Reference(root, scenario.get("clientupdate", {}))
        self.providers = fetch.Providers(data or {})
        self.dispatcher = tasks.Dispatcher(self)
        sessions.register(self.dispatcher)
        clientupdate.register(self.dispatcher)
        fetch.register(self.dispatcher)
        tasks.register_test(self.dispatcher)

    def stop(self):
        self.jobs.stop()

    # -- the protocol's methods --------------------------------------------
    def call(self, method: str, session_id: str, params: dict[str, str], body: bytes | None) -> Reply:
        """One request: `params` are the form fields, `body` a raw task body."""
        info = {"method": method}
        if method in ("job_process", "job_start"):
            task = body if body is not None else params.get("task", "").encode("utf-8")
            reply, info = self._task_method(method, session_id, task)
        elif method == "job_get_status":
            reply, info = self._job_method(self.job_status, session_id, params)
        elif method == "job_fetch":
            reply, info = self._job_method(self.fetch_job, session_id, params)
        elif method == "job_cancel":
            reply, info = self._job_method(self.cancel_job, session_id, params)
        elif method == "get_metadata":
            reply = self.metadata(session_id, params.get("provider_name", ""))
        elif method == "front_end_session":
            reply = self.front_end_session(params.get("low", ""))
        else:
            reply = _failure(errors.bad_request(f"unknown method {method!r}"))
        info["method"] = method
        rule = self.faults.first(info, lambda r: r.entry.get("fault") in TRANSPORT_FAULTS)
        if rule is not None:
            reply.fault = rule.entry
        return reply

    def _task_method(self, method, session_id, task: bytes):
        try:
            root = self.parse_task(task)
        except ServerError as e:
            return Reply(e.result_text().encode("utf-8")), {}
        info = tasks.task_info(root)
        if method == "job_process":
            return self.process_job(session_id, root), info
        return self.start_job(session_id, root), info

    def _job_method(self, operation, session_id, params):
        try:
            job_id = sessions.parse_int(params.get("job_id", ""), "job_id")
        except ServerError as e:
            return _failure(e), {}
        job = self.jobs.peek(job_id)
        return operation(session_id, job_id), dict(job.info) if job else {}

    # -- per-method operations (also for other front ends) -----------------
    @staticmethod
    def parse_task(task: bytes):
        try:
            data = decompress_if_marked(task)
        except CompressedDataError as e:
            raise errors.bad_request(str(e)) from None
        try:
            root = ET.fromstring(data)
        except ET.ParseError as e:
            raise errors.bad_request(f"task is not well-formed XML: {e}") from None
        sent = root.attrib.get("TRUST_CODE", "")
        if sent.lower() != trust_code(root):
            raise ServerError("Неверный код доверия запроса (TRUST_CODE).", errors.CODE_BAD_TRUST_CODE,
                              altermsg=f"TRUST_CODE {sent!r} does not match the request")
        return root

    def _session_for(self, session_id: str, root):
        """The session a task runs in; None for requests allowed before a login."""
        sid = _session_number(session_id)
        info = tasks.task_info(root)
        if root.tag.upper() != "TASK" and (info["component"], info["action"]) in tasks.PUBLIC_TASKS:
            try:
                return sid, self.sessions.lookup(sid)
            except ServerError:
                return sid, None
        return sid, self.sessions.lookup(sid)

    def _start(self, session_id: str, root, inline: bool = False):
        sid, session = self._session_for(session_id, root)

        def run(job):
            return self.dispatcher.run(root, tasks.TaskContext(self, sid, session, job))

        return self.jobs.start(sid, run, inline, info=tasks.task_info(root),
                               zip_result=root.attrib.get("zip_result") == "1")

    def _result_reply(self, job) -> Reply:
        data = job.result.encode("utf-8")
        return Reply(compress_if_large(data) if job.zip_result else data)

    def process_job(self, session_id: str, root) -> Reply:
        # Without "timeout" the caller waits for the result, so the task runs
        # in the request's own thread.
        timeout = root.attrib.get("timeout")
        try:
            job = self._start(session_id, root, inline=timeout is None)
        except ServerError as e:
            return Reply(e.result_text().encode("utf-8"))
        if timeout is not None:
            try:
                wait = max(0, int(timeout)) / 1000.0
            except ValueError:
                wait = 0.0
            if not job.done.wait(wait):
                return Reply(f"job started:{job.job_id}".encode("ascii"))
        self.jobs.forget(job)
        return self._result_reply(job)

    def start_job(self, session_id: str, root) -> Reply:
        try:
            job = self._start(session_id, root)
        except ServerError as e:
            return _failure(e)
        return Reply(f'<JOB job_id="{job.job_id}"/>'.encode("ascii"))

    def job_status(self, session_id: str, job_id: int) -> Reply:
        try:
            self.sessions.lookup(_session_number(session_id))
            job = self.jobs.get(_session_number(session_id), job_id)
        except ServerError as e:
            return _failure(e)
        return Reply(job.status_xml().encode("utf-8"))

    def fetch_job(self, session_id: str, job_id: int) -> Reply:
        sid = _session_number(session_id)
        try:
            self.sessions.lookup(sid)
            job = self.jobs.get(sid, job_id)
            self.jobs.fetch(sid, job_id)
        except ServerError as e:
            return Reply(e.result_text().encode("utf-8"))
        return self._result_reply(job)

    def cancel_job(self, session_id: str, job_id: int) -> Reply:
        sid = _session_number(session_id)
        try:
            self.sessions.lookup(sid)
        except ServerError as e:
            return _failure(e)
        ok = self.jobs.cancel(sid, job_id)
        return Reply(f'<JOB job_id="{job_id}" ok="{int(ok)}"/>'.encode("ascii"))

    def front_end_session(self, low: str) -> Reply:
        """For a front end whose callers carry only the low 32 bits of their
        session (CORBA): the whole identifier of that live session."""
        try:
            sid = self.sessions.by_low_half(sessions.parse_int(low, "low"))
        except ServerError as e:
            return _failure(e)
        return Reply(f'<SESSION id="{sid}"/>'.encode("ascii"))

    def metadata(self, session_id: str, provider_name: str) -> Reply:
        try:
            self.sessions.lookup(_session_number(session_id))
            return Reply(self.providers.metadata_xml(provider_name).encode("utf-8"))
        except ServerError as e:
            return _failure(e)


def _check_scenario(app: Application):
    """Refuses a scenario mistake at start rather than at the request it concerns."""
    for rule in app.scenario_errors.rules:
        error_from_config(rule.entry)
    for rule in app.faults.rules:
        if rule.entry.get("fault") not in TRANSPORT_FAULTS + APPLICATION_FAULTS:
            raise ValueError(f"unknown fault {rule.entry.get('fault')!r}")
        int(rule.entry.get("stall_ms", 0))
        int(rule.entry.get("delta", 0))


def _session_number(text: str) -> int:
    try:
        return int(text)
    except (TypeError, ValueError):
        return 0
