"""The uninstall leaves nothing behind: registrations whose files are gone, and DLLs that a
running program keeps loaded (removed at the next restart, simulated by `wineboot -r`)."""
import os
import shutil
import tempfile
import unittest

import harness as h

WORK = h.work_dir("e2e-leftovers")
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"
PROBE_X64 = os.path.join(h.HELPERS, "com_probe_x64.exe")
SESSION_MANAGER = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"


def pending_removals():
    """What PendingFileRenameOperations holds, as text."""
    result = h.run(["query", SESSION_MANAGER, "/v", "PendingFileRenameOperations"], program="reg.exe")
    return h.out_text(result)


class Leftovers(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        h.reg_delete(h.VENDOR_KEY)
        self.addCleanup(h.reg_delete, h.VENDOR_KEY)

    def test_registration_whose_folder_was_deleted(self):
        for dll, key in ((h.DLL_X64, h.CLASS_KEY_64), (h.DLL_X86, h.CLASS_KEY_32)):
            with self.subTest(os.path.basename(dll)):
                folder = tempfile.mkdtemp(prefix="zm orphan ", dir=WORK)
                copy = h.place(dll, folder)
                self.assertEqual(h.regsvr32(copy), 0)
                shutil.rmtree(folder)
                temp_before = sorted(os.listdir(h.temp_dir()))

                code, out = h.run_code(["--uninstall"], program=self.exe)
                self.assertEqual(code, 0, out)
                # Nothing can be run for it, and nothing is written anywhere: the class key goes.
                self.assertIn("Info: Unregistered by removing its class key: " + h.to_windows(copy), out)
                self.assertNotIn("Error", out)
                self.assertFalse(h.reg_exists(key))
                self.assertEqual(sorted(os.listdir(h.temp_dir())), temp_before, "something was left in TEMP")
        code, screen = h.run_console(["--status"], program=self.exe)
        self.assertIn("Info: Status: ZEPHRONIX 32bit DLL: Not installed", screen)
        self.assertIn("Info: Status: ZEPHRONIX 64bit DLL: Not installed", screen)

    def test_uninstall_while_a_program_has_the_64bit_dll_loaded(self):
        self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
        folder = os.path.join(WORK, "tools", "1_3_11")
        x64, x86 = os.path.join(folder, X64), os.path.join(folder, X86)

        with h.holding(PROBE_X64, "--hold"):
            code, out = h.run_code(["--uninstall"], program=self.exe)
            self.assertEqual(code, 3010, out)
            self.assertIn("Warning: Delete at restart: " + h.to_windows(x64), out)
            # The folder holds only what goes at the restart: nobody else's files are kept in it.
            self.assertNotIn("Kept folder", out)
            self.assertEqual(out.split("\r\n")[-3:], [
                "Warning: Exit code 3010: restart the computer to finish removing files.", h.PROMPT, ""])
            self.assertFalse(h.reg_exists(h.CLASS_KEY_64))
            self.assertFalse(h.reg_exists(h.CLASS_KEY_32))
            self.assertFalse(os.path.exists(x86))
            self.assertTrue(os.path.exists(x64))
            self.assertIn(h.to_windows(x64), pending_removals())
        h.restart()
        self.assertFalse(os.path.exists(x64))
        self.assertFalse(os.path.exists(folder))
        self.assertFalse(h.reg_exists(h.VENDOR_KEY))

    def test_after_the_restart_nothing_is_left_of_an_uninstall_that_waited_for_it(self):
        # The uninstall that Apps & features starts (the kept copy's), while a program has the
        # 64-bit DLL loaded: the folders that the install made, the --path folder among them, go
        # at the restart after the DLL, and no key of the vendor is kept for them.
        base = os.path.join(WORK, "Program Files", "ZEPHRONIX")
        os.makedirs(os.path.dirname(base))
        self.assertEqual(h.run_code(["--install", "--path", h.to_windows(base)], program=self.exe)[0], 0)
        with h.holding(PROBE_X64, "--hold"):
            code, out = h.run_line_code(h.reg_values(h.UNINSTALL_ENTRY)["QuietUninstallString"])
            self.assertEqual(code, 3010, out)
        log = h.read_log()
        self.assertIn("Warning: Delete at restart: " + h.to_windows(os.path.join(base, "1_3_11", X64)), log)
        self.assertIn("Info: Removed folder at restart: " + h.to_windows(base), log)
        self.assertNotIn("Kept folder", log)
        self.assertFalse(h.reg_exists(h.VENDOR_KEY))
        h.restart()
        self.assertEqual(os.listdir(os.path.dirname(base)), [])

    def test_install_over_a_loaded_dll_never_schedules_the_one_it_registers(self):
        # The version folder is busy, so both installs put the DLLs straight into TARGET; the
        # second one finds the 64-bit DLL loaded and registers it where it is.
        target = h.busy_base(os.path.join(WORK, "target"))
        x64 = os.path.join(target, X64)
        self.assertEqual(h.run_code(["--install", "--path", h.to_windows(target)], program=self.exe)[0], 0)

        with h.holding(PROBE_X64, "--hold"):
            code, out = h.run_code(["--install", "--path", h.to_windows(target)], program=self.exe)
        self.assertEqual(code, 0, out)
        self.assertNotIn("Could not", out)  # it holds the carried bytes: kept and registered where it is
        self.assertIn(f"Info: Registered: {h.to_windows(x64)}", out)
        self.assertNotIn("Delete at restart", out)
        self.assertNotIn(h.to_windows(x64), pending_removals())
        h.restart()
        self.assertTrue(os.path.isfile(x64))
        self.assertEqual(h.reg_get(h.CLASS_KEY_64), h.to_windows(x64))


if __name__ == "__main__":
    unittest.main()
