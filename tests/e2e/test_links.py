"""The elevated run writes, runs and registers only in the folder it checked: links on the way
(a Unix symbolic link shows as a junction under Wine, one made by another Unix user as a
user's junction), spellings that skip the check or change meaning, relative paths, the Windows
folder, short names and registry links."""
import os
import shutil
import subprocess
import unittest

import harness as h

WORK = h.work_dir("e2e-links")
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"
SYSTEM32 = os.path.join(h.DRIVE_C, "windows", "system32")
SYSWOW64 = os.path.join(h.DRIVE_C, "windows", "syswow64")
PROBE_X64 = os.path.join(h.HELPERS, "com_probe_x64.exe")
PLANTED_X64 = os.path.join(h.HELPERS, "zm_planted_server_x64.dll")  # leaves planted-ran.txt beside itself
PLANTED_X86 = os.path.join(h.HELPERS_X86, "zm_planted_server_x86.dll")
LINK_ERROR = "Error: The install path passes through a link (a junction, symbolic link or mount point): "
DRIVE_ERROR = "Error: The install folder must be on a drive letter, not a share or device path: "
NAME_ERROR = "Error: A folder name in the install path ends with a space or a dot, which Windows drops: "
WINDOWS_ERROR = "Error: The install folder is inside the Windows folder: "


def registered():
    return h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32)


def folder(*parts):
    """A folder of the test's own, made with mode 0755 (only the running user may change it)."""
    path = os.path.join(WORK, *parts)
    os.makedirs(path, exist_ok=True)
    for at in [WORK, *(os.path.join(WORK, *parts[:i + 1]) for i in range(len(parts)))]:
        os.chmod(at, 0o755)
    return path


def link(target, *parts, owner=None):
    """A symbolic link in the test's folder that names TARGET; OWNER: the Unix uid that made it."""
    path = os.path.join(WORK, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    os.symlink(target, path)
    if owner is not None:
        os.lchown(path, owner, owner)
    return path


def reg_tool(*args):
    result = h.run(list(args), program=h.REG_TOOL)
    assert result.returncode == 0, (args, result.stderr)


class InstallRefusals(unittest.TestCase):
    """Each refused install changes nothing: the installed driver stays registered and in place."""

    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        os.chmod(WORK, 0o755)
        self.good = folder("good")
        code, out = h.run_code(["--install", "--path", h.to_windows(self.good)], program=self.exe)
        self.assertEqual(code, 0, out)
        self.installed = registered()
        self.assertEqual(self.installed, (h.to_windows(os.path.join(self.good, "1_3_11", X64)),
                                          h.to_windows(os.path.join(self.good, "1_3_11", X86))))
        self.tree = h.folder_tree(WORK)

    def refused(self, path, line, cwd=None):
        code, out = h.run_code(["--install", "--path", path], program=self.exe, cwd=cwd)
        self.assertEqual(code, 1603, out)
        self.assertIn(line, out.split("\r\n"))
        self.assertNotIn("Starting uninstall", out, "something was changed")
        self.assertEqual(registered(), self.installed)
        self.assertEqual(h.folder_tree(WORK), self.tree)

    def test_links_on_the_way_to_the_install_folder(self):
        target = folder("target")  # a folder that only the running user may change
        win = h.to_windows
        link(target, "links", "link")
        link(target, "links", "users_link", owner=1234)
        base = folder("base")
        link(folder("empty"), "base", "1_3_11")  # the version folder, "reused"
        self.tree = h.folder_tree(WORK)
        for path, found in ((win(os.path.join(WORK, "links", "link", "ZEPH")), os.path.join(WORK, "links", "link")),
                            (win(os.path.join(WORK, "links", "users_link")), os.path.join(WORK, "links", "users_link")),
                            (win(base), os.path.join(base, "1_3_11"))):
            with self.subTest(path=path):
                self.refused(path, LINK_ERROR + win(found))
        self.assertEqual(os.listdir(target), [])

    def test_spellings_that_skip_the_check_or_change_meaning(self):
        good = h.to_windows(self.good)
        cases = [
            ("\\\\?\\" + good + "\\other", DRIVE_ERROR),
            ("//?/" + good.replace("\\", "/") + "/other", DRIVE_ERROR),
            ("\\\\.\\" + good + "\\other", DRIVE_ERROR),
            ("\\\\?\\UNC\\localhost\\C$\\zm-tests\\other", DRIVE_ERROR),
            ("\\\\localhost\\C$\\zm-tests\\other", DRIVE_ERROR),
            ("//localhost/C$/zm-tests/other", DRIVE_ERROR),
            (good + "\\pf \\ZEPH", NAME_ERROR),
            (good + "\\pf.\\ZEPH", NAME_ERROR),
            (good + "\\ZEPH ", NAME_ERROR),
        ]
        for path, error in cases:
            with self.subTest(path=path):
                self.refused(path, error + path)

    def test_folders_inside_the_windows_folder(self):
        for path in ("C:\\windows\\system32\\zm_e2e_links", "c:\\WINDOWS\\SysWOW64\\zm_e2e_links", "C:\\windows",
                     "%ProgramFiles%\\..\\windows\\zm_e2e_links"):
            with self.subTest(path=path):
                code, out = h.run_code(["--install", "--path", path], program=self.exe)
                self.assertEqual(code, 1603, out)
                self.assertTrue(any(line.startswith(WINDOWS_ERROR) for line in out.split("\r\n")), out)
                self.assertEqual(registered(), self.installed)
        self.assertFalse(os.path.exists(os.path.join(SYSTEM32, "zm_e2e_links")))
        self.assertFalse(os.path.exists(os.path.join(SYSWOW64, "zm_e2e_links")))


class RelativePath(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        os.chmod(WORK, 0o755)
        # A DLL planted where a relative --path would lead in the system folders, in which
        # regsvr32 runs.
        self.planted = []
        for system, dll, name in ((SYSTEM32, PLANTED_X64, X64), (SYSWOW64, PLANTED_X86, X86)):
            planted = os.path.join(system, "zm_e2e_relative", "1_3_11")
            os.makedirs(planted, exist_ok=True)
            shutil.copyfile(dll, os.path.join(planted, name))
            self.addCleanup(shutil.rmtree, os.path.dirname(planted), True)
            self.planted.append(planted)

    def test_a_relative_path_is_the_folder_below_the_current_one(self):
        cwd = folder("current")
        code, out = h.run_code(["--install", "--path", "zm_e2e_relative"], program=self.exe, cwd=cwd)
        self.assertEqual(code, 0, out)
        installed = os.path.join(cwd, "zm_e2e_relative", "1_3_11")
        self.assertIn(f"Info: Expanded: {h.to_windows(os.path.join(cwd, 'zm_e2e_relative'))}", out.split("\r\n"))
        self.assertEqual(registered(), (h.to_windows(os.path.join(installed, X64)),
                                        h.to_windows(os.path.join(installed, X86))))
        for planted in self.planted:
            self.assertFalse(os.path.exists(os.path.join(planted, "planted-ran.txt")), "a planted DLL ran")


class UninstallThroughALink(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        os.chmod(WORK, 0o755)

    def test_a_registered_dll_behind_a_link_is_not_run_and_its_class_key_goes(self):
        target = folder("target", "1_3_11")
        for dll in (h.DLL_X64, h.DLL_X86):
            self.assertEqual(h.regsvr32(h.place(dll, target)), 0)
        link(os.path.dirname(target), "link", owner=1234)
        through = os.path.join(WORK, "link", "1_3_11")
        h.reg_set(h.CLASS_KEY_64, h.to_windows(os.path.join(through, X64)))
        h.reg_set(h.CLASS_KEY_32, h.to_windows(os.path.join(through, X86)))

        code, out = h.run_code(["--uninstall"], program=self.exe)
        lines = out.split("\r\n")
        for name in (X86, X64):
            self.assertIn(f"Warning: A folder above it is a link, so it is not run: "
                          f"{h.to_windows(os.path.join(through, name))} (link: {h.to_windows(os.path.join(WORK, 'link'))})",
                          lines)
        self.assertNotIn("Unregistered: ", out)
        self.assertEqual(registered(), (None, None))
        self.assertEqual(sorted(os.listdir(target)), [X64, X86], "a file behind the link was deleted")
        self.assertEqual(code, 0, out)


class ShortNames(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        os.chmod(WORK, 0o755)

    def short_name(self, path):
        """The 8.3 form of an existing Windows path."""
        result = h.run(["short-name", path], program=h.REG_TOOL)
        self.assertEqual(result.returncode, 0)
        return h.out_text(result)

    def test_a_deletion_at_restart_spelled_with_a_short_name_is_cancelled_by_an_install_under_the_long_one(self):
        base = folder("Long Folder Name")
        code, out = h.run_code(["--install", "--path", h.to_windows(base)], program=self.exe)
        self.assertEqual(code, 0, out)
        dll = h.to_windows(os.path.join(base, "1_3_11", X64))
        short = self.short_name(dll)
        self.assertNotEqual(short.lower(), dll.lower())
        self.assertEqual(h.run(["schedule-delete", short], program=h.REG_TOOL).returncode, 0)

        # Loaded by a program, the DLL stays where it is through the uninstall step, and the
        # install registers it again: its deletion at the restart must go.
        with h.holding(PROBE_X64, "--hold"):
            code, out = h.run_code(["--install", "--path", h.to_windows(base)], program=self.exe)
        self.assertEqual(code, 0, out)
        self.assertIn(f"Info: Cancelled delete at restart: {short}", out.split("\r\n"))
        pending = h.run(["query", "HKLM\\System\\CurrentControlSet\\Control\\Session Manager", "/v",
                         "PendingFileRenameOperations"], program="reg.exe")
        self.assertNotIn(short.lower(), h.out_text(pending).lower())


class RegistryLinks(unittest.TestCase):
    """A class key that is a registry link names a tree that is not the driver's."""

    TARGET = "SOFTWARE\\zm_e2e_link_target"

    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        os.chmod(WORK, 0o755)
        # The value names a file of the driver's name that is gone: an uninstall that followed
        # the link would delete the class key, that is the whole tree that the link names.
        self.gone = h.to_windows(os.path.join(WORK, "gone", X64))
        h.reg_set(self.TARGET, self.gone)
        h.reg_set(self.TARGET + "\\InprocServer32", self.gone)
        self.addCleanup(h.reg_delete, self.TARGET)
        self.assertEqual(h.run(["link", h.CLASS_KEY_64, self.TARGET], program=h.REG_TOOL).returncode, 0)
        self.addCleanup(h.run, ["unlink", h.CLASS_KEY_64], program=h.REG_TOOL)

    def test_a_class_key_that_is_a_registry_link_is_neither_followed_nor_deleted(self):
        line = ("The class key is a registry link, which is not followed: SOFTWARE\\Classes\\CLSID\\"
                + h.CLSID)
        code, out = h.run_code(["--uninstall"], program=self.exe)
        self.assertEqual(code, 1603, out)
        self.assertIn("Warning: " + line, out.split("\r\n"))

        code, out = h.run_code(["--install", "--path", h.to_windows(folder("installed"))], program=self.exe)
        self.assertEqual(code, 1603, out)
        self.assertIn("Error: " + line, out.split("\r\n"))
        self.assertNotIn("Starting uninstall", out, "something was changed")
        self.assertEqual(h.reg_get(self.TARGET), self.gone)
        self.assertEqual(h.reg_get(self.TARGET + "\\InprocServer32"), self.gone)
        self.assertFalse(os.path.exists(os.path.join(WORK, "installed", "1_3_11")))


class KeysOfTheRun(unittest.TestCase):
    """The keys that the run writes into or deletes (its record, the Apps & features entry, the
    event source) are never followed as registry links: where a user may make keys (below the
    vendor's key, say), a link there would make the elevated run delete or write what it names."""

    TARGET = "SOFTWARE\\zm_e2e_key_link_target"  # stands for any key, such as ...\CurrentVersion
    RECORD = "SOFTWARE\\Vexa\\ZEPHRONIX"

    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        os.chmod(WORK, 0o755)
        self.addCleanup(h.reg_delete, self.TARGET)
        self.addCleanup(h.reg_delete, self.RECORD)

    def test_a_link_at_a_key_of_the_run_goes_as_a_link_and_what_it_names_stays(self):
        keys = (self.RECORD, self.RECORD + "\\Run", h.UNINSTALL_ENTRY, h.EVENT_SOURCE)
        for key in keys:
            for operation in ("--uninstall", "--install"):
                with self.subTest(key=key, operation=operation):
                    # The vendor's key is made first as a lasting key (one that a volatile link's
                    # creation made would be volatile, and nothing lasting could be made below it),
                    # with the record's key when the link is below that.
                    reg_tool("set-named", self.RECORD, "Kept", "x")
                    if key != self.RECORD + "\\Run":
                        h.reg_delete(self.RECORD)
                    h.reg_set(self.TARGET, "the target's own")
                    h.reg_set(self.TARGET + "\\Run", "every autostart")
                    before = (h.reg_values(self.TARGET), h.reg_values(self.TARGET + "\\Run"))
                    if key == self.RECORD + "\\Run":
                        reg_tool("set-sddl", self.RECORD, "O:BAD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)")
                    reg_tool("link", key, self.TARGET)
                    self.addCleanup(h.run, ["unlink", key], program=h.REG_TOOL)
                    args = [operation] + (["--path", h.to_windows(folder("ok"))] if operation == "--install" else [])
                    code, out = h.run_code(args, program=self.exe)
                    self.assertEqual(code, 0, out)
                    self.assertIn("Warning: Removed a registry link, which is not followed: HKEY_LOCAL_MACHINE\\" + key,
                                  out.split("\r\n"))
                    self.assertEqual((h.reg_values(self.TARGET), h.reg_values(self.TARGET + "\\Run")), before)
                    self.assertNotEqual(h.run(["is-link", key], program=h.REG_TOOL).returncode, 0, "the link is left")
                    if operation == "--install":
                        self.assertEqual(h.run_code(["--uninstall"], program=self.exe)[0], 0)


if __name__ == "__main__":
    unittest.main()
