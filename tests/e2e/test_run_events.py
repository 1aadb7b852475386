"""The Application event that every install and uninstall reports, refused runs included, and the
message table in the exe with which the event viewer shows it. Wine's ReportEventW writes no log:
it shows the event's type and number on the advapi channel and each string it is given on the
eventlog channel (err: for an Error, warn: for a Warning, trace: for Information), which these
tests read from standard error. The event's one string is its whole text, so that the event viewer
shows it without the message table too, as it must once an uninstall has removed the source."""
import os
import re
import unittest

import harness as h

WORK = h.work_dir("e2e-run-events")
HOLD_LOCK = os.path.join(h.HELPERS, "hold_lock.exe")
PROBE_X64 = os.path.join(h.HELPERS, "com_probe_x64.exe")
STOPS = os.path.join(h.HELPERS, "zephronix_manager_stops.exe")
CHANNELS = {"WINEDEBUG": "-all,+eventlog,fixme+advapi"}
# The event type and message number of each outcome, and the channel that shows its strings.
INFORMATION = (0x0004, 0x40000001, "trace")
WARNING = (0x0002, 0x80000002, "warn")
ERROR = (0x0001, 0xC0000003, "err")
_REPORTED = re.compile(r"^[0-9a-f]+:fixme:advapi:ReportEventW \([^,]*,0x([0-9a-f]+),0x[0-9a-f]+,0x([0-9a-f]+),")
_STRING = re.compile(r'^[0-9a-f]+:(trace|warn|err):eventlog:ReportEventW L"(.*)"$')
DRIVER = "of the ZEPHRONIX force-feedback driver 1.3.11"
NO_LOG = "No log file was written."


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

    def assertOneEvent(self, reported, kind, text):
        event_type, number, channel = kind
        self.assertEqual(reported, [(event_type, number, [(channel, text)])])

    def test_each_install_and_uninstall_reports_one_event_that_says_it_all(self):
        done = f"{DRIVER} reached its end with exit code"
        failed = f"{DRIVER} did not complete: exit code 1603."
        refused = "C:\\windows\\zm"
        # (what, arguments, exit code, kind, the event's text)
        cases = [
            ("install", ["--install", "--path", self.base, "--logfile"], 0, INFORMATION,
             f"The install {done} 0. Log file: {self.log}"),
            ("again, no log file", ["--install", "--path", self.base], 0, INFORMATION, f"The install {done} 0. {NO_LOG}"),
            ("refused folder", ["--install", "--path", refused, "--logfile"], 1603, ERROR,
             f"The install {failed} The log says why. Log file: {self.log}"),
            ("refused folder, no log file", ["--install", "--path", refused], 1603, ERROR,
             f"The install {failed} No log file was written: run it again with --logfile to see why."),
        ]
        for what, args, code, kind, text in cases:
            with self.subTest(what):
                self.assertOneEvent(self.run_reported(args, code), kind, text)

        with self.subTest("uninstall of a DLL in use"), h.holding(PROBE_X64, "--hold"):
            reported = self.run_reported(["--uninstall", "--logfile"], 3010)
            self.assertOneEvent(reported, INFORMATION, f"The uninstall {done} 3010: restart the computer to finish "
                                                       f"removing files. Log file: {self.log}")

        with self.subTest("refused for the lock"), h.holding(HOLD_LOCK):
            for operation in ("install", "uninstall"):
                reported = self.run_reported(["--" + operation, "--logfile"], 1618)
                # The run that holds the lock keeps its log file: this run names none.
                self.assertOneEvent(reported, WARNING, f"The {operation} {DRIVER} ended with exit code 1618: another "
                                                       "install or uninstall of the driver is running on this machine. "
                                                       f"This run changed nothing; run it again later. {NO_LOG}")

        with self.subTest("uninstall"):
            self.assertOneEvent(self.run_reported(["--uninstall"], 0), INFORMATION, f"The uninstall {done} 0. {NO_LOG}")

    def test_the_uninstall_reports_its_event_while_the_source_stands(self):
        self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
        source = h.reg_values(h.EVENT_SOURCE)
        stops = h.exe_in(os.path.join(WORK, "stops"), STOPS)
        result = h.run(["--uninstall"], program=stops, env=dict(CHANNELS, ZM_STOP_AT="event-reported"))
        self.assertEqual(result.returncode, 99, h.out_text(result))
        self.assertOneEvent(events(result), INFORMATION, f"The uninstall {DRIVER} reached its end with exit code 0. "
                                                         f"{NO_LOG}")
        # Stopped right after the event: the entry and the kept copy are gone, the source stands.
        self.assertFalse(h.reg_exists(h.UNINSTALL_ENTRY))
        self.assertEqual(h.reg_values(h.EVENT_SOURCE), source)
        # It goes at the end of the next uninstall, once that has reported its own event.
        self.assertOneEvent(self.run_reported(["--uninstall"], 0), INFORMATION,
                            f"The uninstall {DRIVER} reached its end with exit code 0. {NO_LOG}")
        self.assertFalse(h.reg_exists(h.EVENT_SOURCE))

    def test_runs_that_change_nothing_report_none(self):
        self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
        for args, code in ((["--status"], 0), (["--verify"], 0), (["--help"], 0), (["--bogus"], -1), ([], 0)):
            with self.subTest(args=args):
                self.assertEqual(self.run_reported(args, code), [])

    def test_the_event_viewer_shows_the_text_whole_from_the_kept_copys_table(self):
        self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
        message_file = h.reg_values(h.EVENT_SOURCE)["EventMessageFile"]
        self.assertEqual(message_file, h.to_windows(os.path.join(WORK, "tools", "1_3_11", "zephronix_manager.exe")))
        # Each message shows the event's string as it stands: the same words as without the table.
        text = f"The uninstall {DRIVER} did not complete: exit code 1603. The log says why. Log file: C:\\x y.log"
        for kind in (INFORMATION, WARNING, ERROR):
            with self.subTest(hex(kind[1])):
                result = h.run(["message", message_file, str(kind[1]), text], program=h.RESOURCE_TOOL)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode("utf-8").rstrip("\r\n"), text)

if __name__ == "__main__":
    unittest.main()
