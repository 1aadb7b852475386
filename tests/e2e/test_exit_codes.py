"""The exit codes that deployment tools read, seen whole from a Windows parent, and the lock that
lets one install or uninstall run at a time."""
import os
import unittest

import harness as h

WORK = h.work_dir("e2e-exit-codes")
HOLD_LOCK = os.path.join(h.HELPERS, "hold_lock.exe")
STOPS = os.path.join(h.HELPERS, "zephronix_manager_stops.exe")


class ExitCodes(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        self.folder = os.path.join(WORK, "tools", "1_3_11")

    def test_codes_of_runs_that_need_no_lock(self):
        for args, code in ((["--bogus"], -1), (["--path"], 0), (["--logfile"], 0), (["--status"], 0),
                           (["--help", "--install"], 0), (["--uninstall"], 0)):
            with self.subTest(args=args):
                self.assertEqual(h.run_code(args, program=self.exe)[0], code)

    def test_an_exception_thrown_out_of_the_run_is_an_error_line_and_1603(self):
        # A test build throws at a step, as a fault in the utility would: before the run has a log,
        # and half-way through an install, whose log file then says so. The next run undoes what
        # the thrown one began.
        install = ["--install", "--path", h.to_windows(os.path.dirname(self.folder)), "--logfile"]
        for step, logged in (("started", False), ("switched", True)):
            with self.subTest(step=step):
                h.remove_log()
                thrown = h.run(install, program=STOPS, env={"ZM_THROW_AT": step})
                line = f"Error: Stopped by an unexpected failure: thrown at {step}"
                self.assertEqual(thrown.returncode, 1603 & 0xFF, h.out_text(thrown))
                self.assertIn(line, h.out_text(thrown).splitlines())
                if logged:  # with the event and the exit-code line of a run that holds the lock
                    self.assertIn(line, h.log_lines(h.read_log()))
                    self.assertIn("Error: Exit code 1603: the install did not complete.", h.out_text(thrown).splitlines())
        code, out = h.run_code(["--uninstall"], program=self.exe)
        self.assertEqual(code, 0, out)
        self.assertIn("Warning: Undoing a run that was stopped: install", out.splitlines())
        self.assertFalse(os.path.exists(self.folder))

    def test_a_second_run_while_one_holds_the_lock_changes_nothing(self):
        self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
        registered = (h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32))
        self.assertEqual(registered, (h.to_windows(os.path.join(self.folder, "zephronix_sdk_x64.dll")),
                                      h.to_windows(os.path.join(self.folder, "zephronix_sdk_x86.dll"))))
        tree = h.folder_tree(WORK)

        h.remove_log()
        h.run_code(["--logfile"], program=self.exe)
        log = h.read_log()  # stands for the log of the run that holds the lock

        with h.holding(HOLD_LOCK):
            for operation in ("--install", "--uninstall"):
                with self.subTest(operation=operation):
                    code, out = h.run_code([operation, "--logfile"], program=self.exe)
                    self.assertEqual(code, 1618)
                    lines = out.split("\r\n")
                    self.assertEqual(lines[-3:], ["Error: Exit code 1618: another install or uninstall is running.",
                                                  h.PROMPT, ""])
                    self.assertNotIn("Starting", out, "an operation ran")
                    self.assertEqual((h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32)), registered)
                    self.assertEqual(h.folder_tree(WORK), tree)
                    self.assertEqual(h.read_log(), log, "the log of the run that holds the lock was cut")
            self.assertEqual(h.run_code(["--status"], program=self.exe)[0], 0, "status takes no lock")

        # Given back by its holder, the lock is free again.
        self.assertEqual(h.run_code(["--uninstall"], program=self.exe)[0], 0)
        self.assertFalse(os.path.exists(self.folder))

    def test_a_lock_made_first_by_a_program_without_administrator_rights_fails_the_run(self):
        tree = h.folder_tree(WORK)

        # The object of the lock's name exists, made by a program without administrator rights:
        # with a DACL that denies everyone (no run of ours can open it: access denied), or owned
        # by that program's user with the utility's own DACL (it opens, but no run of ours made
        # it, and no Windows call failed). Neither is another install that runs.
        for holder, reason in (("foreign", "5"), ("user", None)):
            with h.holding(HOLD_LOCK, holder):
                for operation, name in (("--install", "install"), ("--uninstall", "uninstall")):
                    with self.subTest(holder=holder, operation=operation):
                        h.remove_log()
                        code, out = h.run_code([operation, "--logfile"], program=self.exe)
                        self.assertEqual(code, 1603)
                        lock = ("Error: The lock Global\\zephronix_manager is held by a program without "
                                "administrator rights.")
                        ending = [f"Error: Exit code 1603: the {name} did not complete.", h.PROMPT, ""]
                        lines = out.split("\r\n")
                        self.assertEqual(lines[-3:], ending)
                        self.assertEqual(h.split_reason(lines[-4]), (lock, reason))
                        self.assertEqual(h.log_lines(h.read_log())[1:], lines[-4:-2])
                        self.assertNotIn("Starting", out, "an operation ran")
                        self.assertEqual((h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32)), (None, None))
                        self.assertEqual(h.folder_tree(WORK), tree)


if __name__ == "__main__":
    unittest.main()
