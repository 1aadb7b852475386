"""Programs and DLLs that a user without administrator rights can put into the current folder or
beside the exe are never run by the elevated utility: regsvr32 is the system's, started by its full
path, and the exe loads no DLL from its own folder."""
import os
import shutil
import unittest

import harness as h

DRIVE_C = os.path.join(h.PREFIX, "drive_c")
WORK = os.path.join(DRIVE_C, "zm_e2e_planted")  # installs must not go below /tmp: the prefix's C:
PLANTED_PROGRAM = os.path.join(h.HELPERS, "zm_planted.exe")  # leaves "<its path>.ran" when run
PLANTED_DLL = os.path.join(h.HELPERS, "zm_planted.dll")  # leaves "<its path>.ran" when loaded


def on_c(path):
    """The Windows path of a file in the prefix's C: drive."""
    return "C:\\" + os.path.relpath(path, DRIVE_C).replace("/", "\\")


def plant(source, folder, name):
    """Puts a planted program or DLL into FOLDER under NAME."""
    shutil.copyfile(source, os.path.join(folder, name))


def marks(folder, name):
    """The marks that the program or DLL planted in FOLDER as NAME left. The mark is named after
    the module's path as Windows gives it, whose letter case may be that of an import."""
    return [entry for entry in os.listdir(folder) if entry.lower() == name.lower() + ".ran"]


class PlantedRegsvr32(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        self.cwd = os.path.join(WORK, "current")
        os.makedirs(self.cwd)
        self.folders = (self.cwd, os.path.dirname(self.exe))
        for folder in self.folders:
            plant(PLANTED_PROGRAM, folder, "regsvr32.exe")

    def marks(self):
        return [mark for folder in self.folders for mark in marks(folder, "regsvr32.exe")]

    def test_install_and_uninstall_started_from_a_folder_with_a_planted_regsvr32_run_the_system_tool(self):
        # Started by its bare name from that folder, the planted tool is the one that runs.
        h.run(["/c", "regsvr32 /s planted.dll"], program="cmd.exe", cwd=self.cwd)
        self.assertEqual(self.marks(), ["regsvr32.exe.ran"], "the planted regsvr32 did not run")
        os.remove(os.path.join(self.cwd, "regsvr32.exe.ran"))

        folder = os.path.join(WORK, "installed", "1_3_11")
        code, out = h.run_code(["--install", "--path", on_c(os.path.dirname(folder))], program=self.exe,
                               cwd=self.cwd)
        self.assertEqual(code, 0, out)
        self.assertEqual(self.marks(), [], out)
        # The class keys are written by the DLLs' own registration, which only the real tool runs.
        self.assertEqual((h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32)),
                         (on_c(os.path.join(folder, "zephronix_sdk_x64.dll")),
                          on_c(os.path.join(folder, "zephronix_sdk_x86.dll"))))

        code, out = h.run_code(["--uninstall"], program=self.exe, cwd=self.cwd)
        self.assertEqual(code, 0, out)
        self.assertEqual(self.marks(), [], out)
        self.assertEqual((h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32)), (None, None))
        self.assertFalse(os.path.exists(folder))


class PlantedVersionDll(unittest.TestCase):
    """Windows loads the DLLs that a program imports from the program's folder first, unless they
    are KnownDLLs, whose own imports come from System32 as well. Wine has no KnownDLLs, and its
    own user32.dll imports version.dll: so under Wine, with Windows' search order, the planted DLL
    is loaded into every program that uses user32. The planted DLL therefore lists who imports
    it, and the exe must not be among them."""

    def importers(self, folder):
        """The modules whose imports made the planted version.dll load (see planted_dll.cpp), or
        None when it was not loaded; the mark is removed."""
        found = marks(folder, "version.dll")
        if not found:
            return None
        path = os.path.join(folder, found[0])
        with open(path) as f:
            names = f.read().split()
        os.remove(path)
        return names

    def test_a_version_dll_beside_the_exe_is_not_loaded_for_the_exe(self):
        shutil.rmtree(WORK, ignore_errors=True)
        self.addCleanup(shutil.rmtree, WORK, True)
        exe = h.exe_in(os.path.join(WORK, "tools"))
        folder = os.path.dirname(exe)
        plant(PLANTED_DLL, folder, "version.dll")
        windows_order = {"WINEDLLOVERRIDES": "version=n,b"}  # beside the exe first, as on Windows

        # A program that imports version.dll loads the planted one from its own folder.
        tool = shutil.copy(h.RESOURCE_TOOL, folder)
        h.run(["version", on_c(exe)], program=tool, env=windows_order)
        self.assertIn("resource_tool.exe", self.importers(folder) or [])

        result = h.run([], program=exe, env=windows_order)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(h.out_text(result), "Info: v1.3.11\r\nInfo: \r\n" + h.PROMPT + "\r\n")
        importers = self.importers(folder) or []
        self.assertNotIn("zephronix_manager.exe", [name.lower() for name in importers])
        self.assertEqual([name for name in importers if name.lower() not in h.system_dll_names()], [])


if __name__ == "__main__":
    unittest.main()
