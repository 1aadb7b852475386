"""The files that the elevated install keeps and that --verify vouches for: the copy of the utility
is the program that runs, whatever a user puts at the exe's path after the start, and a DLL or
the kept copy that somebody else owns, or may change, is neither kept as it is nor vouched for.
Under Wine another Unix owner (chown 1234) is another user's file, and mode 0666 a file that
everyone may write."""
import os
import shutil
import unittest

import harness as h

WORK = h.work_dir("e2e-kept-files")
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"
KEPT = "zephronix_manager.exe"
STOPS = os.path.join(h.HELPERS, "zephronix_manager_stops.exe")
THEIRS = os.path.join(h.HELPERS, "zm_planted.exe")  # a user's own program


def read(path):
    with open(path, "rb") as f:
        return f.read()


class KeptFiles(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        self.base = os.path.join(WORK, "Program Files", "ZEPHRONIX")
        self.folder = os.path.join(self.base, "1_3_11")
        h.reg_delete(h.VENDOR_KEY)
        self.addCleanup(h.reg_delete, h.VENDOR_KEY)
        h.remove_log()

    def install_paused(self, step):
        """Runs an install by the test build from a folder that its user may change (as their
        download folder), and while it waits at STEP renames the running exe away and puts a program
        of the user's under its name. Returns the exit code (its low 8 bits) and the log's lines."""
        download = os.path.join(WORK, "download")
        running = h.exe_in(download, STOPS)

        def swap():
            os.rename(running, running + ".away")
            shutil.copyfile(THEIRS, running)

        code = h.run_paused(self, running, ["--install", "--path", h.to_windows(self.base)], step, WORK, swap)
        return code, h.log_lines(h.read_log()), running

    def test_a_program_swapped_in_before_the_file_is_held_stops_the_install_before_it_changes_anything(self):
        code, lines, running = self.install_paused("started")
        self.assertEqual(code, 1603 & 0xFF, lines)
        self.assertIn("Error: The file at the running utility's path is not the program that runs, so it is not "
                      f"kept: {h.to_windows(running)}", lines)
        for key in (h.CLASS_KEY_64, h.CLASS_KEY_32, h.UNINSTALL_ENTRY, h.EVENT_SOURCE):
            self.assertFalse(h.reg_exists(key), key)
        self.assertFalse(os.path.exists(self.base), h.folder_tree(WORK))
        self.assertFalse(os.path.exists(running + ".ran"), "the user's program ran")

    def test_a_program_swapped_in_after_the_start_is_not_what_the_install_keeps(self):
        code, lines, running = self.install_paused("image-held")
        self.assertEqual(code, 0, lines)
        kept = os.path.join(self.folder, KEPT)
        self.assertEqual(read(kept), read(STOPS))
        self.assertNotEqual(read(kept), read(running))
        self.assertEqual(h.reg_values(h.UNINSTALL_ENTRY)["QuietUninstallString"],
                         f'"{h.to_windows(kept)}" --uninstall --logfile')

    def test_a_file_that_somebody_else_owns_or_may_change_is_not_vouched_for_and_is_written_anew(self):
        def run(*args, code=0):
            result, out = h.run_code(list(args), program=self.exe)
            self.assertEqual(result, code, out)
            return out.split("\r\n")

        run("--install", "--path", h.to_windows(self.base))
        x64, x86, kept = (os.path.join(self.folder, name) for name in (X64, X86, KEPT))
        os.chown(x64, 1234, 1234)  # another user's file
        os.chmod(x86, 0o666)  # everyone may write it
        os.chown(kept, 1234, 1234)
        self.assertIn(f"Info: Not installed: owned by somebody else: {h.to_windows(x64)}; users without administrator "
                      f"rights can change it: {h.to_windows(x86)}.", run("--verify", code=1))

        # The same release again: each of them is written anew, as the install's own.
        lines = run("--install", "--path", h.to_windows(self.base))
        for path in (x64, x86, kept):
            self.assertTrue(any(line.startswith(f"Info: Written: {h.to_windows(path)} bytes: ") for line in lines),
                            lines)
            info = os.stat(path)
            self.assertEqual(info.st_uid, os.getuid(), path)
            self.assertEqual(info.st_mode & 0o022, 0, path)
        self.assertEqual(read(kept), read(self.exe))
        self.assertTrue(any(line.startswith("Info: Installed and intact: ") for line in run("--verify")))
        # Nothing of theirs stays beside them.
        self.assertEqual(sorted(os.listdir(self.folder)), [KEPT, X64, X86])


if __name__ == "__main__":
    unittest.main()
