"""deploy/startup.cmd, the computer startup script, run by Wine's cmd from a Windows parent as a
startup script or a deployment agent runs it: it installs the driver that the utility beside it
carries unless --verify finds that driver installed and intact, and passes the utility's exit
code on."""
import os
import shutil
import unittest

import harness as h

SCRIPT = os.path.join(h.SOURCE, "deploy", "startup.cmd")
WORK = os.path.join(h.BUILD, "e2e-startup-script")
HOLD_LOCK = os.path.join(h.HELPERS, "hold_lock.exe")
# The 64-bit shell and the one that a 32-bit agent starts.
SHELLS = {"64-bit": "C:\\windows\\system32\\cmd.exe", "32-bit": "C:\\windows\\syswow64\\cmd.exe"}
FOLDER = "C:\\Program Files\\ZEPHRONIX test"
OTHER = "C:\\Program Files\\ZEPHRONIX t\u00e9st \u65e5\u672c"  # outside the OEM code page
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"
NOTHING_TO_DO = "startup.cmd: this release is installed and intact; nothing to do."


def unix(path):
    """The Unix path of a path on the prefix's C: drive."""
    assert path.startswith("C:\\"), path
    return os.path.join(h.PREFIX, "drive_c", *path[3:].split("\\"))


def registered():
    return h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32)


def in_folder(folder, version="1_3_11"):
    return f"{folder}\\{version}\\{X64}", f"{folder}\\{version}\\{X86}"


def startup_log_path():
    return os.path.join(h.temp_dir(), "zephronix_startup.log")


def startup_log():
    """The lines of the script's own log, written by the utility's --verify."""
    with open(startup_log_path(), "rb") as f:
        return h.log_lines(f.read().decode("utf-8"))


def remove_logs():
    h.remove_log()
    if os.path.lexists(startup_log_path()):
        os.remove(startup_log_path())


class StartupScript(unittest.TestCase):
    def setUp(self):
        # The share: the script with the utility beside it.
        tools = os.path.dirname(h.fresh_work(self, WORK))
        self.script = os.path.join(tools, "startup.cmd")
        shutil.copyfile(SCRIPT, self.script)
        for folder in (FOLDER, OTHER):
            shutil.rmtree(unix(folder), ignore_errors=True)
            self.addCleanup(shutil.rmtree, unix(folder), True)
        remove_logs()
        self.addCleanup(remove_logs)

    def run_script(self, arguments, shell="64-bit"):
        """Runs the script with the arguments as written; returns its whole exit code and output."""
        return h.run_line_code(f'{SHELLS[shell]} /c ""{h.to_windows(self.script)}" {arguments}"')

    def test_installs_then_leaves_this_release_alone_from_either_shell(self):
        for shell in SHELLS:
            for folder in (FOLDER, OTHER):
                with self.subTest(shell=shell, folder=folder):
                    h.clear_registration()
                    shutil.rmtree(unix(folder), ignore_errors=True)
                    remove_logs()
                    code, out = self.run_script(f'"{folder}"', shell=shell)
                    self.assertEqual(code, 0, out)
                    self.assertEqual(registered(), in_folder(folder))
                    self.assertIn(f"Info: Registered: {in_folder(folder)[1]}", h.log_lines(h.read_log()))
                    self.assertTrue(startup_log()[-1].startswith("Info: Not installed: "), startup_log())
                    self.assertIn('startup.cmd: installing into "C:\\Program Files\\ZEPHRONIX t', out)  # cmd's code page

                    tree = h.folder_tree(unix(folder))
                    h.remove_log()
                    code, out = self.run_script(f'"{folder}"', shell=shell)
                    self.assertEqual(code, 0, out)
                    self.assertIn(NOTHING_TO_DO, out)
                    self.assertFalse(os.path.exists(h.log_path()), "the install ran again")
                    self.assertEqual(startup_log()[-1],
                                     f"Info: Installed and intact: {in_folder(folder)[0]} and {in_folder(folder)[1]}")
                    self.assertEqual(registered(), in_folder(folder))
                    self.assertEqual(h.folder_tree(unix(folder)), tree)

    def test_upgrades_another_release_and_leaves_this_one_where_it_is(self):
        # Another release in its own version folder: other bytes, registered by the system's regsvr32.
        old = in_folder(FOLDER, "1_3_10")
        for dll, path in zip((h.DLL_X64, h.DLL_X86), old):
            os.makedirs(os.path.dirname(unix(path)), exist_ok=True)
            with open(dll, "rb") as source, open(unix(path), "wb") as target:
                target.write(source.read() + b"another release")
            self.assertEqual(h.regsvr32(unix(path)), 0)
        self.assertEqual(registered(), old)

        code, out = self.run_script(f'"{FOLDER}"')
        self.assertEqual(code, 0, out)
        self.assertEqual(registered(), in_folder(FOLDER))
        self.assertIn("not the DLL that this exe carries: " + old[0], startup_log()[-1])
        self.assertFalse(os.path.exists(unix(old[0])))

        # This release, installed in another folder by hand, is left there.
        exe = os.path.join(os.path.dirname(self.script), "zephronix_manager.exe")
        self.assertEqual(h.run_code(["--install", "--path", OTHER], program=exe)[0], 0)
        h.remove_log()
        code, out = self.run_script(f'"{FOLDER}"')
        self.assertEqual(code, 0, out)
        self.assertIn(NOTHING_TO_DO, out)
        self.assertEqual(registered(), in_folder(OTHER))
        self.assertFalse(os.path.exists(h.log_path()), "the install ran again")

    def test_passes_the_exit_code_of_the_utility_on(self):
        with h.holding(HOLD_LOCK):
            self.assertEqual(self.run_script(f'"{FOLDER}"')[0], 1618)
        self.assertEqual(registered(), (None, None))
        self.assertFalse(os.path.exists(unix(FOLDER)))

    def test_without_the_utility_or_a_folder_it_runs_nothing(self):
        os.remove(os.path.join(os.path.dirname(self.script), "zephronix_manager.exe"))
        for shell in SHELLS:
            with self.subTest(shell=shell):
                result = h.run([f'{SHELLS[shell]} /c ""{h.to_windows(self.script)}" "{FOLDER}""'],
                               program=h.EXIT_CODE)
                self.assertTrue(h.out_text(result).endswith("exit code: 1603\r\n"),
                                (result.returncode, h.out_text(result), result.stderr))
                self.assertEqual(result.stderr.decode("utf-8", "replace"),
                                 f'startup.cmd: "{h.to_windows(os.path.dirname(self.script))}\\zephronix_manager.exe"'
                                 " is missing; nothing was installed. \r\n")
        self.assertEqual(self.run_script("")[0], -1)
        self.assertEqual(registered(), (None, None))
        self.assertFalse(os.path.exists(h.log_path()))
        self.assertFalse(os.path.exists(startup_log_path()))


if __name__ == "__main__":
    unittest.main()
