"""Scenario rules: which requests an error, a fault or a warning applies to,
and how often it fires."""

import threading


class Rule:
    """One scenario entry.

    Match keys (all optional, a missing key matches anything): "method",
    "component", "action" (both without regard to case), "file_name", and
    "attrs" (task attributes that must have the given values). "skip" lets that
    many matching requests through first; "count" is how many times the rule
    then fires (0 or absent: every time).
    """

    def __init__(self, entry: dict):
        if not isinstance(entry, dict):
            raise ValueError(f"a scenario rule must be an object: {entry!r}")
        self.entry = entry
        self._skip = int(entry.get("skip", 0))
        self._left = int(entry.get("count", 0)) or None
        self._lock = threading.Lock()

    def matches(self, info: dict) -> bool:
        for key in ("method", "component", "action"):
            want = self.entry.get(key)
            if want is not None and str(want).lower() != str(info.get(key, "")).lower():
                return False
        want = self.entry.get("file_name")
        if want is not None and want.lower() != str(info.get("file_name", "")).lower():
            return False
        task_attrs = info.get("attrs", {})
        return all(task_attrs.get(k) == str(v) for k, v in self.entry.get("attrs", {}).items())

    def fires(self, info: dict) -> bool:
        if not self.matches(info):
            return False
        with self._lock:
            if self._skip > 0:
                self._skip -= 1
                return False
            if self._left is None:
                return True
            if self._left <= 0:
                return False
            self._left -= 1
            return True


class RuleSet:
    def __init__(self, entries):
        self.rules = [Rule(s) for s in entries or []]

    def first(self, info: dict, pred=lambda rule: True) -> Rule | None:
        """The first rule that passes `pred` and fires for `info`."""
        for rule in self.rules:
            if pred(rule) and rule.fires(info):
                return rule
        return None

    def all(self, info: dict) -> list[Rule]:
        return [rule for rule in self.rules if rule.fires(info)]
