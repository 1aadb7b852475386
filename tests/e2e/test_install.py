import os
import shutil
import unittest

import harness as h

WORK = h.work_dir("e2e-install")
HOLD_FILE = os.path.join(h.HELPERS, "hold_file.exe")
RESOLVE_PROBE = os.path.join(h.HELPERS, "resolve_probe.exe")
REFUSING_DLL = os.path.join(h.HELPERS, "zm_refusing.dll")
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"

def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def payload_bytes(name):
    return read_bytes(h.DLL_X64 if name == X64 else h.DLL_X86)


def win(path):
    return h.to_windows(path)


def held(path):
    """Keeps PATH open in another Windows process without write sharing."""
    return h.holding(HOLD_FILE, win(path))


class InstallTestCase(unittest.TestCase):
    def setUp(self):
        h.clear_registration()
        h.clear_product_keys()
        h.remove_log()
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)

    def tearDown(self):
        h.clear_registration()
        h.clear_product_keys()
        shutil.rmtree(WORK, ignore_errors=True)

    def install(self, exe, *args, code=0):
        self.assertEqual(h.run_code(["--install", "--logfile", *args], program=exe)[0], code)
        return h.log_lines(h.read_log())[1:]  # after "Created log file"

    def assertRegistered(self, x64_path, x86_path):
        self.assertEqual(h.reg_get(h.CLASS_KEY_64), win(x64_path) if x64_path else None)
        self.assertEqual(h.reg_get(h.CLASS_KEY_32), win(x86_path) if x86_path else None)


class FirstInstall(InstallTestCase):
    def test_first_install_then_status_com_and_uninstall(self):
        exe = h.exe_in(os.path.join(WORK, "tools"))
        folder = os.path.join(WORK, "tools", "1_3_11")
        lines = self.install(exe)
        expanding = win(os.path.join(WORK, "tools")) + "\\"
        self.assertEqual(h.guids_masked(lines), h.install_lines(folder, expanding))

        self.assertEqual(read_bytes(os.path.join(folder, X64)), payload_bytes(X64))
        self.assertEqual(read_bytes(os.path.join(folder, X86)), payload_bytes(X86))
        self.assertRegistered(os.path.join(folder, X64), os.path.join(folder, X86))
        self.assertEqual(sorted(os.listdir(folder)), ["zephronix_manager.exe", X64, X86])

        code, screen = h.run_console(["--status"], program=exe)
        self.assertEqual(code, 0)
        self.assertIn(f"Info: Status: ZEPHRONIX 64bit DLL: Installed at: {win(os.path.join(folder, X64))}", screen)
        self.assertIn(f"Info: Status: ZEPHRONIX 32bit DLL: Installed at: {win(os.path.join(folder, X86))}", screen)
        probe64 = h.run([], program=os.path.join(h.HELPERS, "com_probe_x64.exe"))
        self.assertEqual(probe64.returncode, 0, h.out_text(probe64))
        probe32 = h.run([], program=os.path.join(h.HELPERS_X86, "com_probe_x86.exe"))
        self.assertEqual(probe32.returncode, 0, h.out_text(probe32))

        self.assertEqual(h.run(["--uninstall"], program=exe).returncode, 0)
        self.assertRegistered(None, None)
        self.assertFalse(os.path.exists(folder))

    def test_second_install_replaces_the_first(self):
        exe = h.exe_in(os.path.join(WORK, "tools"))
        folder = os.path.join(WORK, "tools", "1_3_11")
        self.install(exe)
        lines = self.install(exe)
        x64 = win(os.path.join(folder, X64))
        # The copy in place holds the carried bytes: it is kept and registered again.
        self.assertIn(f"Info: Previous copy: {x64}", lines)
        self.assertIn(f"Info: Directory holds only DLLs of ours...reusing: {win(folder)}", lines)
        self.assertFalse(any(line.startswith(("Info: Written:", "Info: Deleted:")) for line in lines), lines)
        self.assertIn(f"Info: Registered: {x64}", lines)
        self.assertRegistered(os.path.join(folder, X64), os.path.join(folder, X86))
        self.assertEqual(read_bytes(os.path.join(folder, X64)), payload_bytes(X64))


class InstallPaths(InstallTestCase):
    def test_program_files_token(self):
        exe = h.exe_in(os.path.join(WORK, "tools"))
        program_files = os.path.join(h.PREFIX, "drive_c", "Program Files", "Zephronix")
        try:
            lines = self.install(exe, "--path", "%ProgramFiles%\\Zephronix")
            self.assertIn("Info: Expanding: %ProgramFiles%\\Zephronix", lines)
            self.assertIn("Info: Expanded: C:\\Program Files\\Zephronix", lines)
            self.assertEqual(h.reg_get(h.CLASS_KEY_64), "C:\\Program Files\\Zephronix\\1_3_11\\" + X64)
            self.assertTrue(os.path.isfile(os.path.join(program_files, "1_3_11", X64)))
            h.run(["--uninstall"], program=exe)
            self.assertFalse(os.path.exists(os.path.join(program_files, "1_3_11")))
        finally:
            shutil.rmtree(program_files, ignore_errors=True)

    def test_paths_with_spaces_and_other_scripts(self):
        # The terminal shows every character as typed; the log file and redirected output hold
        # the same text as UTF-8.
        for name in ("with space", "Z\u00e9phyr \u20ac \u65e5\u672c"):
            with self.subTest(name=name):
                h.clear_registration()  # whatever an earlier case left behind
                h.clear_product_keys()
                exe = h.exe_in(os.path.join(WORK, name + " exe"))
                target = os.path.join(WORK, name)
                x64, x86 = (os.path.join(target, "1_3_11", dll) for dll in (X64, X86))
                expected = h.install_lines(os.path.join(target, "1_3_11"), win(target))
                args = ["--install", "--console", "--path", win(target)]

                code, screen = h.run_console([*args, "--logfile"], program=exe)
                self.assertEqual(code, 0)
                self.assertEqual(h.guids_masked(screen[screen.index("Info: Starting install"):]), expected + [h.PROMPT])
                self.assertEqual(h.guids_masked(h.log_lines(h.read_log())[1:]), expected)
                self.assertRegistered(x64, x86)
                code, screen = h.run_console(["--status"], program=exe)
                self.assertEqual(code, 0)
                self.assertIn(f"Info: Status: ZEPHRONIX 64bit DLL: Installed at: {win(x64)}", screen)

                self.assertEqual(h.run(["--uninstall"], program=exe).returncode, 0)
                result = h.run(args, program=exe)
                self.assertEqual(result.returncode, 0)
                lines = result.stdout.decode("utf-8").split("\r\n")
                self.assertEqual(h.guids_masked(lines[lines.index("Info: Starting install"):]), expected + [h.PROMPT, ""])
                self.assertRegistered(x64, x86)

                h.run(["--uninstall"], program=exe)
                self.assertRegistered(None, None)
                self.assertFalse(os.path.exists(os.path.join(target, "1_3_11")))

    def test_utility_in_a_folder_path_longer_than_1023_characters(self):
        # The running exe's path is read whole however long it is: the install keeps a copy of it,
        # and the uninstall finds the copy it runs from.
        tools = os.path.join(WORK, *(f"tools {i} " + "t" * 200 for i in range(6)))
        self.assertGreater(len(win(tools)), 1100)
        exe = h.exe_in(tools)
        target = os.path.join(WORK, "target")
        folder = os.path.join(target, "1_3_11")
        # Started by the loader as a user would from Explorer: CreateProcessW under Wine 8 starts no
        # program at so long a path, the long-path form included (ERROR_INVALID_NAME).
        result = h.run(["--install", "--logfile", "--path", win(target)], program=exe)
        self.assertEqual(result.returncode, 0, h.out_text(result))
        lines = h.log_lines(h.read_log())[1:]
        self.assertEqual(h.guids_masked(lines), h.install_lines(folder, win(target)))
        self.assertEqual(read_bytes(os.path.join(folder, "zephronix_manager.exe")), read_bytes(exe))
        self.assertRegistered(os.path.join(folder, X64), os.path.join(folder, X86))

        self.assertEqual(h.run(["--uninstall"], program=exe).returncode, 0)
        self.assertRegistered(None, None)
        self.assertFalse(os.path.exists(folder))


    def test_without_version_only_the_warning(self):
        target = os.path.join(WORK, "no version")
        result = h.run([win(target)], program=RESOLVE_PROBE)
        self.assertEqual(h.out_text(result).split("\r\n"), [
            f"Info: Expanding: {win(target)}",
            f"Info: Expanded: {win(target)}",
            "Warning: Unable to find version information. (Resource data not found. 1812)",
            f"Info: Created: {win(target)}",
            f"Result: {win(target)}",
            "",
        ])
        self.assertTrue(os.path.isdir(target))


class FilesInTheWay(InstallTestCase):
    def prepare_blocked_target(self, dll_source):
        """The version folder is busy, so the install falls back to TARGET, where DLL_SOURCE
        already lies under the 64-bit DLL's name."""
        target = h.busy_base(os.path.join(WORK, "target"))
        shutil.copy(dll_source, os.path.join(target, X64))
        return target, os.path.join(target, X64)

    def test_locked_dll_is_registered_as_it_is_and_kept(self):
        target, x64 = self.prepare_blocked_target(h.DLL_X64)
        exe = h.exe_in(os.path.join(WORK, "tools"))
        with held(x64):
            lines = self.install(exe, "--path", win(target))
        # It holds the carried bytes: nothing is written, it is registered where it is.
        self.assertFalse(any("Could not" in line for line in lines), lines)
        self.assertIn(f"Info: Registered: {win(x64)}", lines)
        self.assertNotIn(f"Info: Deleted: {win(x64)}", lines)
        self.assertTrue(os.path.isfile(x64))
        self.assertEqual(h.reg_get(h.CLASS_KEY_64), win(x64))

    def test_somebody_elses_dll_in_the_way_is_neither_run_nor_deleted(self):
        target, x64 = self.prepare_blocked_target(REFUSING_DLL)
        exe = h.exe_in(os.path.join(WORK, "tools"))
        with held(x64):
            code, out = h.run_code(["--install", "--path", win(target)], program=exe)
        self.assertEqual(code, 1603, out)
        self.assertEqual(out.split("\r\n")[-4:], [
            f"Error: A file that this utility did not write is in the way: {win(x64)}",
            "Error: Exit code 1603: the install did not complete.", h.PROMPT, ""])
        self.assertNotIn("Starting", out)
        self.assertEqual(read_bytes(x64), read_bytes(REFUSING_DLL))
        self.assertIsNone(h.reg_get(h.CLASS_KEY_64))

if __name__ == "__main__":
    unittest.main()
