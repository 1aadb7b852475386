"""--uninstall --logfile as a user runs it, on real registrations made by regsvr32 or, where a
registration need not be undone successfully, written straight into the registry."""
import os
import unittest

import harness as h

START = ["Info: Starting uninstall", "Info: Initialize COM"]
END = ["Info: Uninitialize COM", "Info: Exiting uninstall"]
NOT_FOUND_32 = "Info: Found: ZEPHRONIX 32bit DLL not installed."
NOT_SAME_PARENT = ("Warning: RemoveParentFolder(): Not removing the parent folder because not all files have the "
                   "same parent. ")


def unregistered(dll):
    return "Info: Unregistered: " + h.to_windows(dll)


def deleted(dll):
    return "Info: Deleted: " + h.to_windows(dll)


class Uninstall(unittest.TestCase):
    def setUp(self):
        h.remove_log()
        h.clear_registration()
        self.addCleanup(h.clear_registration)

    def uninstall(self, code=0):
        """Runs the utility; returns the log's lines after the log file's own first line."""
        exit_code, out = h.run_code(["--uninstall", "--logfile"])
        self.assertEqual(exit_code, code)
        self.assertTrue(out.endswith(h.PROMPT + "\r\n"))
        lines = h.log_lines(h.read_log())
        self.assertTrue(lines[0].startswith("Info: Created log file: "), lines[0])
        return lines[1:]

    def register(self, dll, folder):
        """Places a driver DLL in the folder and registers it there with regsvr32."""
        copy = h.place(dll, folder)
        self.assertEqual(h.regsvr32(copy), 0)
        return copy

    def test_nothing_registered(self):
        self.assertEqual(self.uninstall(), START + [
            NOT_FOUND_32,
            "Info: Found: ZEPHRONIX 64bit DLL not installed.",
            "Info: RemoveParentFolder(): No files to check.",
        ] + END)

    def test_a_folder_that_holds_other_files_stays_without_a_warning(self):
        folder = h.scratch_folder(self)
        x86 = self.register(h.DLL_X86, folder)
        x64 = self.register(h.DLL_X64, folder)
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("not ours")
        self.assertEqual(self.uninstall(), START + [
            unregistered(x86), unregistered(x64), deleted(x86), deleted(x64),
            "Info: Kept folder, which holds other files: " + h.to_windows(folder),
        ] + END)
        self.assertEqual(os.listdir(folder), ["notes.txt"])

    def test_both_registered_in_one_folder_leave_nothing_behind(self):
        folder = h.scratch_folder(self)
        x86 = self.register(h.DLL_X86, folder)
        x64 = self.register(h.DLL_X64, folder)
        self.assertEqual(h.reg_get(h.CLASS_KEY_32), h.to_windows(x86))
        self.assertEqual(h.reg_get(h.CLASS_KEY_64), h.to_windows(x64))

        self.assertEqual(self.uninstall(), START + [
            unregistered(x86), unregistered(x64), deleted(x86), deleted(x64),
        ] + END)
        self.assertFalse(h.reg_exists(h.CLASS_KEY_32))
        self.assertFalse(h.reg_exists(h.CLASS_KEY_64))
        self.assertFalse(os.path.exists(folder))

    def test_only_64bit_registered(self):
        folder = h.scratch_folder(self)
        x64 = self.register(h.DLL_X64, folder)
        self.assertEqual(h.reg_get(h.CLASS_KEY_64), h.to_windows(x64))

        self.assertEqual(self.uninstall(), START + [NOT_FOUND_32, unregistered(x64), deleted(x64)] + END)
        self.assertFalse(h.reg_exists(h.CLASS_KEY_64))
        self.assertFalse(os.path.exists(folder))


    def test_dlls_registered_from_two_folders(self):
        folder_a, folder_b = h.scratch_folder(self), h.scratch_folder(self)
        x86 = self.register(h.DLL_X86, folder_a)
        x64 = self.register(h.DLL_X64, folder_b)

        self.assertEqual(self.uninstall(), START + [unregistered(x86), unregistered(x64), deleted(x86), deleted(x64),
            NOT_SAME_PARENT + h.to_windows(folder_a) + " != " + h.to_windows(folder_b),
        ] + END)
        self.assertFalse(h.reg_exists(h.CLASS_KEY_32))
        self.assertFalse(os.path.exists(x86))
        self.assertFalse(h.reg_exists(h.CLASS_KEY_64))
        self.assertFalse(os.path.exists(x64))
        self.assertTrue(os.path.isdir(folder_a))
        self.assertTrue(os.path.isdir(folder_b))  # empty, but not the common folder of the list

    def test_registered_file_that_is_not_our_dll_is_not_run(self):
        # A DLL that would refuse the call lies where ours is registered, under our DLL's name:
        # it is not run, its registration goes with the class key and the file with it.
        folder = h.scratch_folder(self)
        refusing = h.place(h.REFUSING_DLL, folder, os.path.basename(h.DLL_X86))
        h.reg_set(h.CLASS_KEY_32, h.to_windows(refusing))
        x64 = self.register(h.DLL_X64, folder)

        self.assertEqual(self.uninstall(), START + [
            "Warning: Not the DLL that this utility carries, so it is not run: " + h.to_windows(refusing),
            "Info: Unregistered by removing its class key: " + h.to_windows(refusing),
            unregistered(x64), deleted(refusing), deleted(x64),
        ] + END)
        self.assertFalse(h.reg_exists(h.CLASS_KEY_32))
        self.assertFalse(h.reg_exists(h.CLASS_KEY_64))
        self.assertFalse(os.path.exists(folder))

if __name__ == "__main__":
    unittest.main()
