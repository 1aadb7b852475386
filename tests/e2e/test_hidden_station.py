"""Runs in a window station that nobody sees, the way deployment agents and services run the
utility in session 0: there it opens no console and waits for no key, whatever it was asked to
show.

hidden_station.exe starts the utility on a desktop of a window station of its own (not visible),
with no standard handles and no console, in a job of its own, and reports how many processes ran
in the job and how the run ended. Opening a console starts a console host in the job (Wine's
conhost.exe), so the count tells whether the run opened one. A run that opens a console there
waits for a key that never comes, until the helper's time-out ends it."""
import os
import re
import subprocess
import unittest

import harness as h

HIDDEN_STATION = os.path.join(h.HELPERS, "hidden_station.exe")


def run_in_station(args, visible=False):
    """Runs the utility through hidden_station.exe, or on the helper's own visible desktop.
    Returns (processes that ran in the job, exit code or None when the run had to be ended)."""
    line = subprocess.list2cmdline([h.to_windows(h.EXE), *args])
    result = h.run(["--visible", line] if visible else [line], program=HIDDEN_STATION)
    text = h.out_text(result)
    processes = re.search(r"^processes: (\d+)\r$", text, re.M)
    assert result.returncode == 0 and processes, text
    code = re.search(r"^exit code: (-?\d+)\r$", text, re.M)
    return int(processes.group(1)), int(code.group(1)) if code else None


class HiddenWindowStation(unittest.TestCase):
    def setUp(self):
        h.remove_log()

    def test_runs_that_show_something_end_without_a_console(self):
        for args in (["--console"], ["--status"], ["--help"], ["--console", "--status", "--logfile"]):
            with self.subTest(args=args):
                self.assertEqual(run_in_station(args), (1, 0))
        # The run still did its work: the status report reached the log.
        self.assertIn("Info: Status: ZEPHRONIX 64bit DLL: ", h.read_log())

    def test_on_a_visible_desktop_the_same_run_opens_a_console(self):
        # Shows that the count sees a console: without one only the utility would run in the job.
        processes, _ = run_in_station(["--console"], visible=True)
        self.assertGreaterEqual(processes, 2)


if __name__ == "__main__":
    unittest.main()
