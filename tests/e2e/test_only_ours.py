"""The elevated utility runs and registers only what administrators control: planted DLLs are
never run, folders that others can change are refused, foreign class-key values are left alone.
A "planted" DLL writes planted-ran.txt next to itself whenever regsvr32 calls it."""
import os
import shutil
import unittest

import harness as h

WORK = h.work_dir("e2e-only-ours")
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"
PLANTED = {X64: os.path.join(h.HELPERS, "zm_planted_server_x64.dll"),
           X86: os.path.join(h.HELPERS_X86, "zm_planted_server_x86.dll")}
KEYS = {X64: h.CLASS_KEY_64, X86: h.CLASS_KEY_32}
HOLD_FILE = os.path.join(h.HELPERS, "hold_file.exe")
FAILED = "Error: Exit code 1603: the install did not complete."


def ran(folder):
    return os.path.exists(os.path.join(folder, "planted-ran.txt"))


class OnlyOurDll(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        self.folder = os.path.join(WORK, "tools", "1_3_11")

    def test_a_dll_replaced_after_the_install_is_not_run_by_the_uninstall(self):
        for name in (X64, X86):
            with self.subTest(name):
                self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
                dll = os.path.join(self.folder, name)
                shutil.copyfile(PLANTED[name], dll)

                code, out = h.run_code(["--uninstall"], program=self.exe)
                self.assertEqual(code, 0, out)
                self.assertFalse(ran(self.folder), "the planted DLL was run")
                shown = h.to_windows(dll)
                self.assertIn(f"Warning: Not the DLL that this utility carries, so it is not run: {shown}", out)
                self.assertIn(f"Info: Unregistered by removing its class key: {shown}", out)
                self.assertIn(f"Info: Deleted: {shown}", out)
                self.assertNotIn("Error", out)
                self.assertFalse(h.reg_exists(h.CLASS_KEY_64))
                self.assertFalse(h.reg_exists(h.CLASS_KEY_32))
                self.assertFalse(os.path.exists(self.folder))

    def test_a_planted_dll_that_cannot_be_replaced_is_not_registered(self):
        # Left in the version folder under the x64 DLL's name and held open, so that the install
        # cannot write its own DLL there.
        os.makedirs(self.folder)
        planted = shutil.copyfile(PLANTED[X64], os.path.join(self.folder, X64))
        with h.holding(HOLD_FILE, h.to_windows(planted), "--exclusive"):
            code, out = h.run_code(["--install"], program=self.exe)
        self.assertEqual(code, 1603, out)
        self.assertFalse(ran(self.folder), "the planted DLL was run")
        self.assertTrue(h.has_reason(out.split("\r\n"), f"Error: Could not replace: {h.to_windows(planted)}", 32), out)
        self.assertIn("Warning: Rolling back the install", out)
        self.assertIsNone(h.reg_get(h.CLASS_KEY_64))
        self.assertTrue(os.path.isfile(planted), "somebody's file was deleted")


class FoldersOthersCanChange(unittest.TestCase):
    """Under Wine a world-writable folder shows Everyone with delete-child rights, and a folder
    of another Unix user an anonymous owner."""

    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
        self.working = (h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32))

    def refused(self, path, unsafe):
        tree = h.folder_tree(WORK)
        code, out = h.run_code(["--install", "--path", h.to_windows(path)], program=self.exe)
        self.assertEqual(code, 1603, out)
        self.assertEqual(out.split("\r\n")[-4:], [
            f"Error: Users without administrator rights can change {h.to_windows(unsafe)}: choose a folder that "
            "only administrators can change, such as --path \"%ProgramFiles%\\ZEPHRONIX\".", FAILED, h.PROMPT, ""])
        self.assertNotIn("Starting uninstall", out)
        self.assertEqual((h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32)), self.working)
        self.assertEqual(h.folder_tree(WORK), tree, "files or folders changed")

    def test_world_writable_folder_and_everything_below_it(self):
        shared = os.path.join(WORK, "shared")
        os.makedirs(os.path.join(shared, "drivers"))
        os.chmod(shared, 0o777)
        self.refused(shared, shared)
        self.refused(os.path.join(shared, "drivers", "new"), shared)

    def test_folders_of_another_user(self):
        theirs = os.path.join(WORK, "theirs")
        os.makedirs(theirs)
        os.chown(theirs, 1234, 1234)
        self.refused(theirs, theirs)
        # A version folder that somebody else made is not reused.
        base = os.path.join(WORK, "base")
        os.makedirs(os.path.join(base, "1_3_11"))
        os.chown(os.path.join(base, "1_3_11"), 1234, 1234)
        self.refused(base, os.path.join(base, "1_3_11"))

    def test_a_folder_of_the_running_user_is_accepted(self):
        mine = os.path.join(WORK, "mine")
        os.makedirs(mine, mode=0o755)
        code, out = h.run_code(["--install", "--path", h.to_windows(mine)], program=self.exe)
        self.assertEqual(code, 0, out)
        self.assertEqual(h.reg_get(h.CLASS_KEY_64), h.to_windows(os.path.join(mine, "1_3_11", X64)))


class ForeignClassKeyValues(unittest.TestCase):
    def setUp(self):
        h.clear_registration()
        self.addCleanup(h.clear_registration)

    def test_shares_and_device_paths_are_not_ours(self):
        for value in ("\\\\server\\share\\" + X64, "\\\\?\\C:\\drivers\\" + X64, "\\\\.\\C:\\drivers\\" + X64,
                      "//server/share/" + X64):
            with self.subTest(value):
                h.reg_set(h.CLASS_KEY_64, value)
                code, out = h.run_code(["--uninstall"])
                self.assertEqual(code, 1603, out)
                self.assertIn(f"Warning: Not a path of ours: {value}", out)
                self.assertNotIn("Unregistered", out)
                self.assertEqual(h.reg_get(h.CLASS_KEY_64), value)


if __name__ == "__main__":
    unittest.main()
