"""Server jobs: tasks that run in their own thread, report progress, can be
cancelled, and hand their result over through job_fetch."""

import itertools
import threading
import traceback
from dataclasses import dataclass

from . import errors
from .errors import ServerError
from .xmltext import attrs


@dataclass
class Status:
    global_work_amount: int = 1
    global_completion_status: int = 0
    global_task_name: str = ""
    local_work_amount: int = 0
    local_completion_status: int = 0
    local_task_name: str = ""


class Job:
    def __init__(self, job_id: int, session_id: int, stop: threading.Event):
        self.job_id = job_id
        self.session_id = session_id
        self.result = ""
        self.done = threading.Event()
        self.cancelled = threading.Event()
        self._stop = stop
        self._lock = threading.Lock()
        self._status = Status()
        self.info: dict = {}            # what the task is, for scenario rules
        self.zip_result = False

    # -- used by the running task -------------------------------------
    def set_global(self, amount: int, completed: int, name: str | None = None):
        with self._lock:
            self._status.global_work_amount = amount
            self._status.global_completion_status = completed
            if name is not None:
                self._status.global_task_name = name

    def set_local(self, amount: int, completed: int, name: str | None = None):
        with self._lock:
            self._status.local_work_amount = amount
            self._status.local_completion_status = completed
            if name is not None:
                self._status.local_task_name = name

    def sleep(self, seconds: float):
        """Waits, but returns at once when the job is cancelled or the server stops."""
        if self.cancelled.wait(seconds) or self._stop.is_set():
            raise ServerError("Задание отменено.", errors.CODE_JOB_CANCELLED)

    def check_cancelled(self):
        if self.cancelled.is_set() or self._stop.is_set():
            raise ServerError("Задание отменено.", errors.CODE_JOB_CANCELLED)

    # -- used by the manager ------------------------------------------
    def status(self) -> Status:
        with self._lock:
            s = Status(**vars(self._status))
        if self.done.is_set():
            # A finished job is complete however far its task got.
            s.global_completion_status = max(s.global_work_amount, s.global_completion_status)
        elif s.global_completion_status >= s.global_work_amount:
            s.global_completion_status = max(0, s.global_work_amount - 1)
        return s

    def status_xml(self) -> str:
        s = self.status()
        return "<JOB" + attrs([("job_id", self.job_id)]) + "><status" + attrs([
            ("global_work_amount", s.global_work_amount),
            ("global_completion_status", s.global_completion_status),
            ("global_task_name", s.global_task_name),
            ("local_work_amount", s.local_work_amount),
            ("local_completion_status", s.local_completion_status),
            ("local_task_name", s.local_task_name)]) + "/></JOB>"


def _unknown_job(job_id: int) -> ServerError:
    return ServerError(f"Задание {job_id} не найдено.", errors.CODE_UNKNOWN_JOB)


class JobManager:
    def __init__(self):
        self._jobs: dict[int, Job] = {}
        self._ids = itertools.count(1)
        self._lock = threading.Lock()
        self._stop = threading.Event()

    def start(self, session_id: int, run, inline: bool = False, info: dict | None = None,
              zip_result: bool = False) -> Job:
        """Runs `run(job) -> result text` in a new thread, or in this one when `inline`.

        `info` says what the task is (for scenario rules); `zip_result` whether
        its result may be compressed.
        """
        with self._lock:
            job = Job(next(self._ids), session_id, self._stop)
            job.info = info or {}
            job.zip_result = zip_result
            self._jobs[job.job_id] = job

        def body():
            try:
                job.result = run(job)
            except ServerError as e:
                job.result = e.result_text()
            except Exception as e:  # a fault of the emulator itself still reaches the client
                traceback.print_exc()
                job.result = ServerError("Внутренняя ошибка сервера.", -1,
                                         altermsg=f"{type(e).__name__}: {e}").result_text()
            finally:
                job.done.set()

        if inline:
            body()
        else:
            threading.Thread(target=body, name=f"job-{job.job_id}", daemon=True).start()
        return job

    def get(self, session_id: int, job_id: int) -> Job:
        with self._lock:
            job = self._jobs.get(job_id)
        if job is None or job.session_id != session_id:
            raise _unknown_job(job_id)
        return job

    def peek(self, job_id: int) -> Job | None:
        with self._lock:
            return self._jobs.get(job_id)

    def forget(self, job: Job):
        with self._lock:
            self._jobs.pop(job.job_id, None)

    def fetch(self, session_id: int, job_id: int) -> str:
        """The finished job's result; waits for a job that still runs."""
        job = self.get(session_id, job_id)
        while not job.done.wait(0.2):
            if self._stop.is_set():
                raise ServerError("Сервер останавливается.", -1)
        self.forget(job)
        return job.result

    def cancel(self, session_id: int, job_id: int) -> bool:
        try:
            job = self.get(session_id, job_id)
        except ServerError:
            return False
        if job.done.is_set():
            return False
        job.cancelled.set()
        return True

    def stop(self):
        self._stop.set()
