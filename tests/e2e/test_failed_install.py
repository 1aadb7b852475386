"""An install that cannot succeed changes nothing, and the uninstall touches only files of its
own: the real exe under Wine, with a working install in place first."""
import os
import shutil
import unittest

import harness as h

WORK = h.work_dir("e2e-failed-install")
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"
FAILED = "Error: Exit code 1603: the install did not complete."


def snapshot():
    """Every file below WORK with its size and time, and every folder (a folder's own time
    changes when something is made in it and taken away again)."""
    return {path: None if os.path.isdir(os.path.join(WORK, path)) else stamp
            for path, stamp in h.folder_tree(WORK).items()}


class FailedInstall(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
        folder = os.path.join(WORK, "tools", "1_3_11")
        self.working = (h.to_windows(os.path.join(folder, X64)), h.to_windows(os.path.join(folder, X86)))
        self.assertEqual(self.registered(), self.working)

    def registered(self):
        return h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32)

    def assertFailsAndChangesNothing(self, command_line, reason, exe=None):
        tree = snapshot()
        code, out = h.run_code(None, program=exe or self.exe, command_line=command_line)
        self.assertEqual(code, 1603, out)
        lines = out.split("\r\n")
        self.assertEqual(lines[-3:], [FAILED, h.PROMPT, ""])
        words, code = h.split_reason(lines[-4])
        self.assertEqual(words, reason)
        # A folder that Windows would not make says why; the checks of the plan need no reason.
        failed_call = "Failed to create folder" in reason or "Unable to find resource" in reason
        self.assertEqual(code is not None, failed_call, lines[-4])
        self.assertNotIn("Starting uninstall", out)
        self.assertEqual(self.registered(), self.working)
        self.assertEqual(snapshot(), tree, "files or folders changed")

    def test_each_cause_leaves_the_working_install_as_it_was(self):
        with open(os.path.join(WORK, "file.txt"), "w") as f:
            f.write("x")
        below_file = h.to_windows(os.path.join(WORK, "file.txt", "sub"))
        long_path = h.to_windows(os.path.join(WORK, "missing", "x" * 200, "y" * 40))
        drv = h.to_windows(os.path.join(WORK, "my drv"))
        cases = [
            ("a folder below a file", f'--install --path "{below_file}"',
             f"Error: Failed to create folder: {below_file}\\1_3_11"),
            ("a drive that does not exist", "--install --path Q:\\drivers",
             "Error: Failed to create folder: Q:\\drivers\\1_3_11"),
            # The trailing \" is a quote in the text, so the rest of the line joins the path.
            ("a quoting slip", f'--install --path "{drv}\\" --logfile',
             f'Error: Failed to create folder: {drv}" --logfile\\1_3_11'),
            ("a DLL path over 259 characters", f'--install --path "{long_path}"',
             f"Error: Install path too long: {long_path}\\1_3_11\\{X64}"),
        ]
        for what, command_line, reason in cases:
            with self.subTest(what):
                self.assertFailsAndChangesNothing(command_line, reason)

    def test_read_only_volume(self):
        with h.tmpfs_drive(self, "ro,size=1m,mode=0755", "Y", WORK):
            drive = "Y:"
            target = drive + "\\drivers"
            self.assertFailsAndChangesNothing(f'--install --path "{target}"',
                                              f"Error: Failed to create folder: {target}\\1_3_11")

    def test_full_volume_and_the_folders_made_for_it_go_again(self):
        # Room for less than the two DLLs; the check makes the missing parents, then takes them
        # away again.
        with h.tmpfs_drive(self, "size=256k,mode=0755", "Y", WORK) as mount:
            drive = "Y:"
            target = drive + "\\new\\sub"
            self.assertFailsAndChangesNothing(f'--install --path "{target}"', f"Error: Not enough free space: {target}")
            self.assertEqual(os.listdir(mount), [])

    def test_missing_resource(self):
        # A copy of the exe whose x86 DLL resource has another name in the resource directory.
        broken = h.exe_in(os.path.join(WORK, "broken"))
        with open(broken, "rb") as f:
            image = f.read()
        name = X86.upper().encode("utf-16-le")
        self.assertEqual(image.count(name), 1)
        with open(broken, "wb") as f:
            f.write(image.replace(name, X86.upper()[:-1].encode("utf-16-le") + "_".encode("utf-16-le")))
        self.assertFailsAndChangesNothing("--install", f"Error: Unable to find resource: {X86} of type dll",
                                          exe=broken)


class ForeignRegistrations(unittest.TestCase):
    """Class keys that name files the utility did not install: it must leave them alone."""

    def setUp(self):
        h.clear_registration()
        self.addCleanup(h.clear_registration)

    def test_relative_and_foreign_paths_are_not_touched(self):
        folder = h.scratch_folder(self)
        foreign = h.place(h.DLL_X86, folder, "somebody_elses.dll")
        relative = h.place(h.DLL_X64, folder)  # a user's own copy in the current folder
        for key, value in ((h.CLASS_KEY_32, h.to_windows(foreign)), (h.CLASS_KEY_64, X64)):
            h.reg_set(key, value)
        code, out = h.run_code(["--uninstall"], cwd=folder)
        self.assertEqual(code, 1603, out)
        self.assertIn(f"Warning: Not a path of ours: {h.to_windows(foreign)}", out)
        self.assertIn(f"Warning: Not a path of ours: {X64}", out)
        self.assertIn("Error: Exit code 1603: the uninstall did not complete.", out)
        self.assertNotIn("Unregistered", out)
        self.assertTrue(os.path.isfile(foreign))
        self.assertTrue(os.path.isfile(relative))
        self.assertEqual(h.reg_get(h.CLASS_KEY_64), X64)

    def test_expandable_registration_is_reported_and_removed(self):
        folder = os.path.join(h.temp_dir(), "zm expand")
        os.makedirs(folder, exist_ok=True)
        self.addCleanup(shutil.rmtree, folder, True)
        dll = h.place(h.DLL_X64, folder)
        self.assertEqual(h.regsvr32(dll), 0)
        h.run(["set-expand", h.CLASS_KEY_64, "%TEMP%\\zm expand\\" + X64], program=h.REG_TOOL)
        self.assertIsNone(h.reg_get(h.CLASS_KEY_64))  # no longer REG_SZ
        expanded = h.windows_temp_dir() + "\\zm expand\\" + X64
        code, out = h.run_code(["--status"])
        self.assertIn(f"Info: Status: ZEPHRONIX 64bit DLL: Installed at: {expanded}", out)

        code, out = h.run_code(["--uninstall"])
        self.assertEqual(code, 0, out)
        self.assertIn(f"Info: Unregistered: {expanded}", out)
        self.assertIn(f"Info: Deleted: {expanded}", out)
        self.assertFalse(h.reg_exists(h.CLASS_KEY_64))
        self.assertFalse(os.path.exists(folder))


if __name__ == "__main__":
    unittest.main()
