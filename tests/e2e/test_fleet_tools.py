"""What deployment tools build on: the log where --logfile PATH puts it, a refusal when the
default install folder lies in a folder that the tool which put the exe there deletes, and
--verify as the detection of this release."""
import os
import shutil
import unittest
import uuid

import harness as h

WORK = h.work_dir("e2e-fleet-tools")
RECOMMENDED = '--path "C:\\Program Files\\ZEPHRONIX"'


def win(path):
    return h.to_windows(path)


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8")


class LogFileAtPath(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        self.addCleanup(shutil.rmtree, WORK, True)
        h.remove_log()

    def test_the_log_goes_to_the_path_given_and_is_cut_on_each_run(self):
        folder = os.path.join(WORK, "log folder \u00e9")
        os.makedirs(folder)
        log = os.path.join(folder, "zephronix install.log")
        with open(log, "wb") as f:
            f.write(b"x" * 5000)
        # (arguments, working folder): the path before or after the operation, or relative to
        # the working folder.
        for args, cwd in ((["--logfile", win(log), "--status"], None), (["--status", "-l", win(log)], None),
                          (["-s", "--logfile", os.path.basename(log)], folder)):
            with self.subTest(args=args):
                result = h.run(args, cwd=cwd)
                self.assertEqual(result.returncode, 0)
                lines = h.log_lines(read_text(log))
                self.assertEqual(lines[0], f"Info: Created log file: {win(log)}")
                self.assertEqual(lines[-1], "Info: Status: ZEPHRONIX 64bit DLL: Not installed")
                self.assertIn(f"Info: Created log file: {win(log)}", h.out_text(result))
                self.assertFalse(os.path.exists(h.log_path()), "a log in the temporary folder as well")

    def test_a_missing_folder_is_an_error_and_the_run_goes_on(self):
        log = os.path.join(WORK, "no such folder", "zm.log")
        error = f"Error: Failed to open {win(log)}"
        result = h.run(["--status", "--logfile", win(log)])
        self.assertEqual(result.returncode, 0)
        lines = h.out_text(result).split("\r\n")
        self.assertTrue(h.has_reason(lines, error), lines)
        self.assertIn("Info: Status: ZEPHRONIX 64bit DLL: Not installed", lines)
        self.assertFalse(os.path.exists(os.path.dirname(log)))

        code, screen = h.run_console(["--console", "--logfile", win(log)])
        self.assertEqual(code, 0)
        self.assertTrue(any(line.startswith(error) for line in screen), screen)
        self.assertFalse(os.path.exists(os.path.dirname(log)))

    def test_a_path_linked_to_another_file_is_left_alone_and_the_log_goes_beside_it(self):
        other = os.path.join(WORK, "precious.txt")
        with open(other, "wb") as f:
            f.write(b"precious")
        log = os.path.join(WORK, "zm.log")
        os.link(other, log)  # a second name of the other file, at the log's path
        result = h.run(["--logfile", win(log)])
        self.assertEqual(result.returncode, 0)
        new = [name for name in os.listdir(WORK) if name not in ("precious.txt", "zm.log")]
        self.assertEqual(len(new), 1, new)
        self.assertRegex(new[0], r"^zm\.\{[0-9A-F-]{36}\}\.log$")
        self.assertIn(f"Warning: The log is written to {win(os.path.join(WORK, new[0]))}: {win(log)} is not the file's "
                      "only name (a hard link)", h.out_text(result).split("\r\n"))
        with open(other, "rb") as f:
            self.assertEqual(f.read(), b"precious")


class TransientDefaultFolder(unittest.TestCase):
    """An agent runs the exe from a cache that it deletes afterwards: without --path the DLLs
    would be registered there."""

    def setUp(self):
        h.clear_registration()
        h.remove_log()
        self.addCleanup(h.clear_registration)

    def folder(self, parent):
        """A new folder of the test's own below PARENT (a Unix path), removed afterwards, and
        PARENT with it when the test is what makes it."""
        if not os.path.exists(parent):
            self.addCleanup(shutil.rmtree, parent, True)
        folder = os.path.join(parent, "zm-agent-" + uuid.uuid4().hex[:8])
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def test_a_refusal_when_the_default_folder_lies_in_a_temporary_folder_or_a_tool_cache(self):
        windows = os.path.join(h.DRIVE_C, "windows")
        ime_cache = os.path.join(windows, "IMECache")
        if not os.path.exists(ime_cache):
            self.addCleanup(shutil.rmtree, ime_cache, True)
        chocolatey_lib = os.path.join(h.DRIVE_C, "ProgramData", "chocolatey", "lib")
        if not os.path.exists(os.path.dirname(chocolatey_lib)):
            self.addCleanup(shutil.rmtree, os.path.dirname(chocolatey_lib), True)
        temp = os.path.realpath(h.temp_dir())  # on the C: drive, where the exe then sees itself
        # (folder of the exe, arguments, the folder that the refusal names, or None)
        cases = [
            (self.folder(temp), [], h.windows_temp_dir()),
            (self.folder(ime_cache), [], "C:\\windows\\IMECache"),
            (self.folder(chocolatey_lib), [], "C:\\ProgramData\\chocolatey\\lib"),
            (self.folder(temp), ["--path", win(self.folder(WORK))], None),
            (self.folder(WORK), [], None),
        ]
        for folder, args, named in cases:
            with self.subTest(folder=folder, args=args):
                exe = h.exe_in(folder)
                code = h.run_code(["--install", "--logfile", *args], program=exe)[0]
                lines = h.log_lines(h.read_log())
                if named is None:
                    self.assertEqual(code, 0, lines)
                    self.assertEqual([line for line in lines if line.startswith(("Warning: ", "Error: "))], [])
                    self.assertIsNotNone(h.reg_get(h.CLASS_KEY_64))
                    self.assertEqual(h.run(["--uninstall"], program=exe).returncode, 0)
                    continue
                # Refused before anything changes: the registration would outlive the folder.
                self.assertEqual(code, 1603, lines)
                expected = (f"Error: The default install folder lies in {named}, which the tool that put the "
                            f"exe there deletes: choose a lasting folder with --path, such as {RECOMMENDED}.")
                self.assertEqual([line.lower() for line in lines[1:]],
                                 [expected.lower(), "error: exit code 1603: the install did not complete."])
                self.assertIsNone(h.reg_get(h.CLASS_KEY_64))
                self.assertEqual(sorted(os.listdir(folder)), ["zephronix_manager.exe"])


class RefusedFolder(unittest.TestCase):
    def test_the_refusal_names_the_64_bit_program_files_folder_whatever_the_parent(self):
        exe = h.fresh_work(self, WORK)
        shared = os.path.join(WORK, "shared")
        os.makedirs(shared)
        os.chmod(shared, 0o777)
        program_files = h.system_folders()[2][1]  # as a 64-bit program sees it
        for shell in ("system32", "syswow64"):
            with self.subTest(shell=shell):
                code, out = h.run_line_code(f'C:\\windows\\{shell}\\cmd.exe /c ""{win(exe)}" --install --path '
                                            f'"{win(shared)}""')
                self.assertEqual(code, 1603, out)
                self.assertIn(f"such as --path \"{program_files}\\ZEPHRONIX\".\r\n", out)
        self.assertNotIn("(x86)", program_files)


VERIFY_WORK = h.work_dir("e2e-verify")
HOLD_LOCK = os.path.join(h.HELPERS, "hold_lock.exe")
PROBE_X64 = os.path.join(h.HELPERS, "com_probe_x64.exe")
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"
NOTHING = "Info: Not installed: zephronix_sdk_x64.dll is not registered; zephronix_sdk_x86.dll is not registered."


class Verify(unittest.TestCase):
    """--verify as a detection: 0 only when the driver that this exe carries is what COM loads,
    byte for byte, and stays so after the next restart."""

    def setUp(self):
        self.exe = h.fresh_work(self, VERIFY_WORK)
        self.folder = os.path.join(VERIFY_WORK, "tools", "1_3_11")

    def verify(self, parent=None):
        """Runs --verify with its output redirected, from PARENT (a cmd.exe) or directly; returns
        the exit code and the one line that says which."""
        if parent:
            code, out = h.run_line_code(f'{parent} /c ""{win(self.exe)}" --verify"')
        else:
            code, out = h.run_code(["--verify"], program=self.exe)
        said = [line for line in out.split("\r\n") if line.startswith(("Info: Installed", "Info: Not installed"))]
        self.assertEqual(len(said), 1, out)
        return code, said[0]

    def intact(self, folder):
        x64, x86 = (win(os.path.join(folder, name)) for name in (X64, X86))
        return f"Info: Installed and intact: {x64} and {x86}"

    def test_nothing_installed_then_installed_then_one_dll_changed(self):
        self.assertEqual(self.verify(), (1, NOTHING))
        code, screen = h.run_console(["--verify"], program=self.exe)  # at a desktop: a console, as --status
        self.assertEqual((code, screen[-2:]), (1, [NOTHING, h.PROMPT]))

        self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
        tree = h.folder_tree(VERIFY_WORK)
        keys = (h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32))
        for parent in (None, "C:\\windows\\syswow64\\cmd.exe"):
            with self.subTest(parent=parent):
                self.assertEqual(self.verify(parent), (0, self.intact(self.folder)))
        with h.holding(HOLD_LOCK):  # needs no lock: a detection may run beside an install
            self.assertEqual(self.verify(), (0, self.intact(self.folder)))
        self.assertEqual(h.folder_tree(VERIFY_WORK), tree, "--verify changed files")
        self.assertEqual((h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32)), keys)

        x64, x86 = os.path.join(self.folder, X64), os.path.join(self.folder, X86)
        server = h.CLASS_KEY_64 + "\\InprocServer32"
        with open(x86, "ab") as f:
            f.write(b"\0")
        self.assertEqual(self.verify(), (1, f"Info: Not installed: not the DLL that this exe carries: {win(x86)}."))
        os.remove(x86)
        h.reg_set(server, win(os.path.join(VERIFY_WORK, X64)))
        self.assertEqual(self.verify(), (1, f"Info: Not installed: InprocServer32 of {X64} does not name {win(x64)}; "
                                            f"missing: {win(x86)}."))
        h.reg_set(server, win(x64).upper())  # the same file, as Windows opens it
        self.assertEqual(self.verify()[1], f"Info: Not installed: missing: {win(x86)}.")

    def test_a_fallback_install_counts(self):
        base = h.busy_base(os.path.join(VERIFY_WORK, "busy"))
        self.assertEqual(h.run_code(["--install", "--path", win(base)], program=self.exe)[0], 0)
        self.assertEqual(self.verify(), (0, self.intact(base)))

    def test_a_dll_deleted_at_the_next_restart_does_not_count(self):
        self.assertEqual(h.run_code(["--install"], program=self.exe)[0], 0)
        x64 = os.path.join(self.folder, X64)
        with h.holding(PROBE_X64, "--hold"):
            self.assertEqual(h.run_code(["--uninstall"], program=self.exe)[0], 3010)
        self.addCleanup(h.run, ["-r"], program="wineboot.exe")  # carries the deletion out
        # Registered again where it lies; the deletion at the restart stays pending.
        self.assertEqual(h.regsvr32(x64), 0)
        self.assertEqual(h.regsvr32(h.place(h.DLL_X86, self.folder)), 0)
        self.assertEqual(self.verify(),
                         (1, f"Info: Not installed: deleted or replaced at the next restart: {win(x64)}."))


if __name__ == "__main__":
    unittest.main()
