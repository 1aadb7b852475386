"""A line about a Windows call that failed ends with Windows' own text for the error and its
number, after the message's own words: the failures an administrator meets most, each provoked
for real with the utility run as a deployment tool runs it."""
import os
import re
import shutil
import unittest

import harness as h

HOLD_LOCK = os.path.join(h.HELPERS, "hold_lock.exe")
HOLD_FILE = os.path.join(h.HELPERS, "hold_file.exe")
STOPS = os.path.join(h.HELPERS, "zephronix_manager_stops.exe")

# "Level: words (Windows' text NUMBER)"
ENDING = re.compile(r"^(?P<level>Info|Warning|Error): (?P<words>.*) \((?P<text>[^()]*\S) (?P<code>\d+)\)$")

ERROR_PATH_NOT_FOUND = 3
ERROR_ACCESS_DENIED = 5
ERROR_SHARING_VIOLATION = 32
ERROR_DISK_FULL = 112


class FailureLines(unittest.TestCase):
    def setUp(self):
        self.work = h.work_dir("failure_lines")
        self.exe = h.fresh_work(self, self.work)
        self.version_folder = os.path.join(self.work, "base", "1_3_11")

    def line_with(self, output, words):
        lines = [line for line in output.splitlines() if ENDING.match(line) and ENDING.match(line)["words"] == words]
        self.assertEqual(len(lines), 1, f"one line with the words {words!r} and an ending in:\n{output}")
        return ENDING.match(lines[0])

    def install(self):
        """Runs an install into the version folder's base; returns (exit code, output)."""
        return h.run_code(["--install", "--path", h.to_windows(os.path.dirname(self.version_folder))],
                          program=self.exe)

    def target(self):
        return os.path.join(self.version_folder, "zephronix_sdk_x64.dll")

    def access_denied(self):
        # A lock made by a program without administrator rights: ours may not open it.
        with h.holding(HOLD_LOCK, "foreign"):
            result = self.install()
        return result, "The lock Global\\zephronix_manager is held by a program without administrator rights."

    def sharing_violation(self):
        # Another build of the DLL that a program holds open and lets nobody delete or move.
        os.makedirs(self.version_folder)
        shutil.copyfile(h.DLL_X64, self.target())
        with open(self.target(), "ab") as f:
            f.write(b"another build")
        with h.holding(HOLD_FILE, h.to_windows(self.target()), "--exclusive"):
            result = self.install()
        return result, f"Could not replace: {h.to_windows(self.target())}"

    def path_not_found(self):
        # The log file's folder does not exist: the temporary folder is set to a missing one.
        missing = "C:\\zm-tests\\no_such_folder"
        line = f"cmd.exe /c set TMP={missing}& set TEMP={missing}& {h.to_windows(self.exe)} --status --logfile"
        return h.run_line_code(line), f"Failed to open {missing}\\zephronix_manager.log"

    def disc_full(self):
        # A small disc of its own, reached as drive W:, which somebody else fills after the
        # install's check of the free space. A test build holds the run after that check.
        with h.tmpfs_drive(self, "size=16m,mode=0755", "W", self.work) as mount:
            h.remove_log()
            code = h.run_paused(self, STOPS, ["--install", "--path", "W:\\base"], "found", self.work,
                                lambda: h.fill(mount))
            target = "W:\\base\\1_3_11\\zephronix_sdk_x64.dll"
            return (code, "\n".join(h.log_lines(h.read_log()))), f"Could not write: {target} unable to extract the mini-driver"

    def roll_back_held(self):
        # A run stopped once its new files stood under their final names is undone by the next
        # run, while a program holds the new 64-bit DLL open and lets nobody delete it.
        stopped = h.run(["--install", "--path", h.to_windows(os.path.dirname(self.version_folder))], program=STOPS,
                        env={"ZM_STOP_AT": "switched"})
        self.assertEqual(stopped.returncode, 99, h.out_text(stopped))
        with h.holding(HOLD_FILE, h.to_windows(self.target()), "--exclusive"):
            result = h.run_code(["--uninstall"], program=self.exe)
        return result, f"Could not roll back: {h.to_windows(self.target())} is left"

    def held_unreadable(self):
        # The driver's own DLL, registered, and held open by a program that lets nobody else even
        # read it: what it holds cannot be told.
        self.assertEqual(self.install()[0], 0)
        with h.holding(HOLD_FILE, h.to_windows(self.target()), "--no-sharing"):
            result = h.run_code(["--uninstall"], program=self.exe)
        return result, f"could not be read: {h.to_windows(self.target())}"

    def test_each_failure_line_ends_with_windows_text_and_number(self):
        cases = [
            ("access denied", self.access_denied, "Error", ERROR_ACCESS_DENIED, 1603),
            ("sharing violation", self.sharing_violation, "Error", ERROR_SHARING_VIOLATION, 1603),
            ("path not found", self.path_not_found, "Error", ERROR_PATH_NOT_FOUND, 0),
            ("disc full", self.disc_full, "Error", ERROR_DISK_FULL, 1603 & 0xFF),  # from a Unix parent
            ("a roll back held off", self.roll_back_held, "Error", ERROR_SHARING_VIOLATION, 1603),
            ("a held DLL of ours", self.held_unreadable, "Warning", ERROR_SHARING_VIOLATION, 3010),
        ]
        for what, provoke, level, code, exit_code in cases:
            with self.subTest(what):
                h.clear_registration()
                shutil.rmtree(os.path.dirname(self.version_folder), ignore_errors=True)
                (run_exit_code, output), words = provoke()
                found = self.line_with(output, words)
                self.assertEqual(found["level"], level, output)
                self.assertEqual(int(found["code"]), code, output)
                self.assertNotRegex(found["text"], r"^\d+$", "Windows' text, not a number")
                if exit_code is not None:
                    self.assertEqual(run_exit_code, exit_code, output)
                h.run(["--uninstall"], program=self.exe)


if __name__ == "__main__":
    unittest.main()
