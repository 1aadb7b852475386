"""The Application event that every install and uninstall reports, refused runs included, and the
message table in the exe with which the event viewer shows it. Wine's ReportEventW writes no log:
it shows the event's type and number on the advapi channel and each string it is given on the
eventlog channel (err: for an Error, warn: for a Warning, trace: for Information), which these
tests read from standard error."""
import os
import re
import unittest

import harness as h

WORK = h.work_dir("e2e-run-events")
HOLD_LOCK = os.path.join(h.HELPERS, "hold_lock.exe")
PROBE_X64 = os.path.join(h.HELPERS, "com_probe_x64.exe")
CHANNELS = {"WINEDEBUG": "-all,+eventlog,fixme+advapi"}
# The event type and message number of each outcome, and the channel that shows its strings.
INFORMATION = (0x0004, 0x40000001, "trace")
WARNING = (0x0002, 0x80000002, "warn")
ERROR = (0x0001, 0xC0000003, "err")
_REPORTED = re.compile(r"^[0-9a-f]+:fixme:advapi:ReportEventW \([^,]*,0x([0-9a-f]+),0x[0-9a-f]+,0x([0-9a-f]+),")
_STRING = re.compile(r'^[0-9a-f]+:(trace|warn|err):eventlog:ReportEventW L"(.*)"$')


def events(result):
    """The events that a run reported: (type, number, [(channel, string), ...]) each."""
    found = []
    for line in result.stderr.decode("utf-8", "replace").splitlines():
        if reported := _REPORTED.match(line):
            found.append((int(reported[1], 16), int(reported[2], 16), []))
        elif string := _STRING.match(line):
            found[-1][2].append((string[1], string[2].replace("\\\\", "\\")))
    return found


class RunEvents(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        self.base = h.to_windows(os.path.join(WORK, "ZEPHRONIX"))
        self.log = h.windows_temp_dir() + "\\zephronix_manager.log"
        h.remove_log()
        self.addCleanup(h.remove_log)

    def run_reported(self, args, code):
        """Runs the utility with the event channels on; returns the events it reported."""
        result = h.run(args, program=self.exe, env=CHANNELS)
        self.assertEqual(result.returncode, code & 0xFF, h.out_text(result))
        return events(result)

    def assertOneEvent(self, reported, kind, operation, code, log):
        event_type, number, channel = kind
        self.assertEqual(reported, [(event_type, number, [(channel, operation), (channel, "1.3.11"),
                                                          (channel, str(code)), (channel, log)])])

    def test_each_install_and_uninstall_reports_one_event(self):
        # (what, arguments, exit code, kind, operation, the log file that the event names)
        cases = [
            ("install", ["--install", "--path", self.base, "--logfile"], 0, INFORMATION, "install", self.log),
            ("again, no log file", ["--install", "--path", self.base], 0, INFORMATION, "install", "none"),
            ("refused folder", ["--install", "--path", "C:\\windows\\zm", "--logfile"], 1603, ERROR, "install",
             self.log),
        ]
        for what, args, code, kind, operation, log in cases:
            with self.subTest(what):
                self.assertOneEvent(self.run_reported(args, code), kind, operation, code, log)

        with self.subTest("uninstall of a DLL in use"), h.holding(PROBE_X64, "--hold"):
            reported = self.run_reported(["--uninstall", "--logfile"], 3010)
            self.assertOneEvent(reported, INFORMATION, "uninstall", 3010, self.log)

        with self.subTest("refused for the lock"), h.holding(HOLD_LOCK):
            for operation in ("install", "uninstall"):
                reported = self.run_reported(["--" + operation, "--logfile"], 1618)
                # The run that holds the lock keeps its log file: this run names none.
                self.assertOneEvent(reported, WARNING, operation, 1618, "none")

        with self.subTest("uninstall"):
            self.assertOneEvent(self.run_reported(["--uninstall"], 0), INFORMATION, "uninstall", 0, "none")

    def test_runs_that_change_nothing_report_none(self):
        self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
        for args, code in ((["--status"], 0), (["--verify"], 0), (["--help"], 0), (["--bogus"], -1), ([], 0)):
            with self.subTest(args=args):
                self.assertEqual(self.run_reported(args, code), [])

    def test_the_event_viewer_finds_the_texts_in_the_kept_copy(self):
        self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
        message_file = h.reg_values(h.EVENT_SOURCE)["EventMessageFile"]
        self.assertEqual(message_file, h.to_windows(os.path.join(WORK, "tools", "1_3_11", "zephronix_manager.exe")))
        texts = set()
        for kind, words in ((INFORMATION, "reached its end"), (WARNING, "another install or uninstall"),
                            (ERROR, "did not complete")):
            with self.subTest(hex(kind[1])):
                result = h.run(["message", message_file, str(kind[1]), "uninstall", "1.3.11", "1603", "C:\\x y.log"],
                               program=h.RESOURCE_TOOL)
                self.assertEqual(result.returncode, 0, result.stderr)
                text = result.stdout.decode("utf-8")
                for shown in ("uninstall", "1.3.11", "1603", "C:\\x y.log", words):
                    self.assertIn(shown, text)
                texts.add(text)
        self.assertEqual(len(texts), 3)


if __name__ == "__main__":
    unittest.main()
