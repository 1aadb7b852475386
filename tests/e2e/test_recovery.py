"""Whatever an earlier run left behind, the next install and uninstall end clean and lose
nothing: runs killed half-way, deletions pending for the next restart (carried out by Wine's
simulated restart, `wineboot -r`), files of users in the way, registered paths in other forms."""
import contextlib
import itertools
import os
import shutil
import signal
import stat
import subprocess
import threading
import time
import unittest

import harness as h

WORK = h.work_dir("e2e-recovery")
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"
PROBE_X64 = os.path.join(h.HELPERS, "com_probe_x64.exe")
STOPS = os.path.join(h.HELPERS, "zephronix_manager_stops.exe")


class Recovery(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        self.folder = os.path.join(WORK, "tools", "1_3_11")
        self.x64, self.x86 = os.path.join(self.folder, X64), os.path.join(self.folder, X86)

    def run_ok(self, *args, code=0):
        result, out = h.run_code(list(args), program=self.exe)
        self.assertEqual(result, code, out)
        return out

    def assertInstalledHere(self):
        self.assertEqual(h.reg_get(h.CLASS_KEY_64), h.to_windows(self.x64))
        self.assertEqual(h.reg_get(h.CLASS_KEY_32), h.to_windows(self.x86))
        with open(self.x64, "rb") as f, open(h.DLL_X64, "rb") as built:
            self.assertEqual(f.read(), built.read())
        probe = h.run([], program=PROBE_X64)
        self.assertEqual(probe.returncode, 0, h.out_text(probe))

    def assertNothingLeft(self):
        self.assertFalse(h.reg_exists(h.CLASS_KEY_64))
        self.assertFalse(h.reg_exists(h.CLASS_KEY_32))
        self.assertFalse(os.path.exists(self.folder), os.listdir(self.folder) if os.path.isdir(self.folder) else "")

    def test_install_after_an_uninstall_that_waits_for_the_restart(self):
        self.run_ok("--install")
        with h.holding(PROBE_X64, "--hold"):
            out = self.run_ok("--uninstall", code=3010)
        # Handled, so no error line for a log scanner to flag.
        self.assertIn("Warning: Delete at restart: " + h.to_windows(self.x64), out)
        self.assertNotIn("Error", out)

        out = self.run_ok("--install")
        self.assertIn("Info: Cancelled delete at restart: " + h.to_windows(self.x64), out)
        self.assertIn("Info: Cancelled delete at restart: " + h.to_windows(self.folder), out)
        h.restart()
        self.assertInstalledHere()
        self.run_ok("--uninstall")
        self.assertNothingLeft()

    def test_what_killed_runs_leave(self):
        with self.subTest("copies written but not registered"):
            os.makedirs(self.folder)
            h.place(h.DLL_X64, self.folder)
            h.place(h.DLL_X86, self.folder)
            out = self.run_ok("--install")
            self.assertIn("Info: Registered: " + h.to_windows(self.x64), out)
            self.assertEqual(sorted(os.listdir(self.folder)), ["zephronix_manager.exe", X64, X86])
            self.assertInstalledHere()
            self.run_ok("--uninstall")
            self.assertNothingLeft()

        with self.subTest("only the 64-bit class key left, both files present"):
            os.makedirs(self.folder)
            h.place(h.DLL_X64, self.folder)
            h.place(h.DLL_X86, self.folder)
            self.assertEqual(h.regsvr32(self.x64), 0)
            self.run_ok("--uninstall")
            self.assertNothingLeft()

        with self.subTest("the target pending deletion at the restart"):
            self.run_ok("--install")
            for path in (self.x64, self.folder):
                self.assertEqual(h.run(["schedule-delete", h.to_windows(path)], program=h.REG_TOOL).returncode, 0)
            out = self.run_ok("--install")
            self.assertIn("Info: Cancelled delete at restart: " + h.to_windows(self.x64), out)
            h.restart()
            self.assertInstalledHere()
            self.run_ok("--uninstall")
            self.assertNothingLeft()

    def test_a_users_file_in_the_fallback_folder_stops_the_install(self):
        # The version folder holds somebody's file, so the install would fall back to the base
        # folder, where a user's read-only file has the 64-bit DLL's name.
        base = h.busy_base(os.path.join(WORK, "base"))
        users = os.path.join(base, X64)
        with open(users, "w") as f:
            f.write("a user's text")
        os.chmod(users, stat.S_IREAD)
        tree = h.folder_tree(WORK)

        out = self.run_ok("--install", "--path", h.to_windows(base), code=1603)
        self.assertIn("Error: A file that this utility did not write is in the way: " + h.to_windows(users), out)
        self.assertNotIn("Starting uninstall", out)
        self.assertEqual(h.folder_tree(WORK), tree)
        with open(users) as f:
            self.assertEqual(f.read(), "a user's text")
        self.assertIsNone(h.reg_get(h.CLASS_KEY_64))

    def test_registered_paths_are_read_as_windows_opens_them(self):
        self.run_ok("--install")
        h.reg_set(h.CLASS_KEY_64, h.to_windows(self.x64) + " ")
        h.reg_set(h.CLASS_KEY_32, h.to_windows(os.path.join(WORK, "tools", "other")) + "\\..\\1_3_11\\" + X86)
        out = self.run_ok("--uninstall")
        self.assertIn("Info: Unregistered: " + h.to_windows(self.x64), out)
        self.assertIn("Info: Unregistered: " + h.to_windows(self.x86), out)
        self.assertNotIn("Not a path of ours", out)
        self.assertNotIn("RemoveParentFolder()", out)
        self.assertNothingLeft()

    def test_no_regsvr32_outlives_a_run_stopped_as_it_starts_one(self):
        # The test build ends its own process, as a kill would, the moment it has started
        # regsvr32 (suspended): the first of an install (the 64-bit one) and of an uninstall (the
        # 32-bit one, whose start under the emulator is long); and once it has started both, which
        # run side by side. The job that each regsvr32 belongs to from its start ends it with the run.
        stops = h.exe_in(os.path.join(WORK, "stops"), STOPS)
        for operation, step in itertools.product(("--install", "--uninstall"), ("regsvr32-started", "regsvr32-running")):
            with self.subTest(operation=operation, step=step):
                if operation == "--uninstall":
                    self.run_ok("--install")
                # Not read through pipes: a regsvr32 that outlived the run would hold them open.
                code = subprocess.run([h.WINE, h.to_windows(stops), operation, "--path",
                                       h.to_windows(os.path.join(WORK, "tools"))], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180,
                                      env=dict(os.environ, ZM_STOP_AT=step)).returncode
                deadline = time.time() + 60
                while h.prefix_processes("regsvr32") and time.time() < deadline:
                    time.sleep(0.5)
                left = h.prefix_processes("regsvr32")
                for pid in left:  # suspended for good: ended here, so that nothing outlives the test
                    with contextlib.suppress(ProcessLookupError):
                        os.kill(pid, signal.SIGKILL)
                self.assertEqual(code, 99)
                self.assertEqual(left, {})
                self.run_ok("--uninstall")
                self.assertNothingLeft()

    def test_both_builds_regsvr32_run_side_by_side(self):
        # The run is held once the first build's result has been taken (the 64-bit registration of
        # an install, the 32-bit unregistration of an uninstall): the other build's regsvr32, which
        # ran beside it, ends meanwhile and has done its part.
        stops = h.exe_in(os.path.join(WORK, "stops"), STOPS)
        cases = [
            ("--install", "registered-one", lambda: h.reg_get(h.CLASS_KEY_32) == h.to_windows(self.x86)),
            ("--uninstall", "unregistered-one", lambda: not h.reg_exists(h.CLASS_KEY_64)),
        ]
        for operation, step, other_done in cases:
            with self.subTest(operation):
                if operation == "--uninstall":
                    self.run_ok("--install")
                seen = []

                def look():
                    deadline = time.time() + 120
                    while h.prefix_processes("regsvr32") and time.time() < deadline:
                        time.sleep(0.2)
                    seen.append(other_done())

                code = h.run_paused(self, stops, [operation, "--path", h.to_windows(os.path.join(WORK, "tools"))],
                                    step, WORK, look)
                self.assertEqual(code, 0)
                self.assertEqual(seen, [True])
        self.run_ok("--uninstall")
        self.assertNothingLeft()

    def test_a_killed_regsvr32_is_not_taken_for_a_registration(self):
        # Wine hands a parent the exit code 0 of a process killed from Unix. regsvr32 is killed
        # as soon as it appears, which is before it has loaded the DLL, unless the kill comes too
        # late; such a try shows nothing and is made again.
        for _ in range(5):
            h.clear_registration()
            shutil.rmtree(self.folder, ignore_errors=True)
            killed = []
            done = threading.Event()

            def killer():
                while not done.is_set() and not killed:
                    for pid in h.prefix_processes("regsvr32"):  # not another prefix's
                        try:
                            os.kill(pid, signal.SIGKILL)
                        except ProcessLookupError:
                            continue  # ended meanwhile
                        killed.append(pid)
                        return
                    time.sleep(0.002)

            thread = threading.Thread(target=killer)
            thread.start()
            try:
                code, out = h.run_code(["--install"], program=self.exe)
            finally:
                done.set()
                thread.join()
            self.assertTrue(killed, "regsvr32 was never seen")
            if h.reg_exists(h.CLASS_KEY_64):
                continue  # killed after it had registered: no evidence either way
            self.assertEqual(code, 1603, out)
            self.assertIn("Error: Unable to register: " + h.to_windows(self.x64), out)
            self.assertNotIn("Info: Registered: " + h.to_windows(self.x64), out)
            return
        self.fail("every try killed regsvr32 too late")


if __name__ == "__main__":
    unittest.main()
