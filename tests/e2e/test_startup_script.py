"""deploy/startup.cmd, the computer startup script, run by Wine's cmd and reg from a Windows parent
as a startup script or a deployment agent runs it: it installs the driver into the folder given
unless both class keys already name existing DLLs there, and passes the utility's exit code on."""
import os
import shutil
import unittest

import harness as h

SCRIPT = os.path.join(h.SOURCE, "deploy", "startup.cmd")
WORK = os.path.join(h.BUILD, "e2e-startup-script")
HOLD_LOCK = os.path.join(h.HELPERS, "hold_lock.exe")
# The script reads the 64-bit registry view whichever shell runs it; a 32-bit agent uses the other.
SHELLS = {"64-bit": "C:\\windows\\system32\\cmd.exe", "32-bit": "C:\\windows\\syswow64\\cmd.exe"}
FOLDER = "C:\\Program Files\\ZEPHRONIX test"
VERSION_FOLDER = FOLDER + "\\1_3_11"
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"


def unix(path):
    """The Unix path of a path on the prefix's C: drive."""
    assert path.startswith("C:\\"), path
    return os.path.join(h.PREFIX, "drive_c", *path[3:].split("\\"))


def registered():
    return h.reg_get(h.CLASS_KEY_64), h.reg_get(h.CLASS_KEY_32)


class StartupScript(unittest.TestCase):
    def setUp(self):
        # The agent's cache: the script with the utility beside it.
        tools = os.path.dirname(h.fresh_work(self, WORK))
        self.script = os.path.join(tools, "startup.cmd")
        shutil.copyfile(SCRIPT, self.script)
        for folder in (FOLDER, FOLDER + "2"):
            shutil.rmtree(unix(folder), ignore_errors=True)
            self.addCleanup(shutil.rmtree, unix(folder), True)
        h.remove_log()
        self.addCleanup(h.remove_log)

    def run_script(self, arguments, shell="64-bit"):
        """Runs the script with the arguments as written; returns its whole exit code."""
        return h.run_line_code(f'{SHELLS[shell]} /c ""{h.to_windows(self.script)}" {arguments}"')[0]

    def test_installs_then_leaves_the_install_alone(self):
        installed = (f"{VERSION_FOLDER}\\{X64}", f"{VERSION_FOLDER}\\{X86}")
        for shell in SHELLS:
            with self.subTest(shell=shell):
                h.clear_registration()
                shutil.rmtree(unix(FOLDER), ignore_errors=True)
                h.remove_log()
                self.assertEqual(self.run_script(f'"{FOLDER}"', shell=shell), 0)
                self.assertEqual(registered(), installed)
                self.assertIn(f"Info: Registered: {installed[1]}", h.log_lines(h.read_log()))

                tree = h.folder_tree(unix(FOLDER))
                h.remove_log()
                self.assertEqual(self.run_script(f'"{FOLDER}"', shell=shell), 0)
                self.assertFalse(os.path.exists(h.log_path()), "the utility ran again")
                self.assertEqual(registered(), installed)
                self.assertEqual(h.folder_tree(unix(FOLDER)), tree)

    def test_installs_unless_both_keys_name_existing_dlls_in_the_folder(self):
        version = (f"{VERSION_FOLDER}\\{X64}", f"{VERSION_FOLDER}\\{X86}")
        top = (f"{FOLDER}\\{X64}", f"{FOLDER}\\{X86}")
        alike = (f"{FOLDER}2\\1_3_11\\{X64}", f"{FOLDER}2\\1_3_11\\{X86}")
        quoted = f'"{FOLDER}"'
        # (registered x64 and x86 DLL, which of them exist as files, the script's arguments, installs)
        cases = [
            (version, version, quoted, False),
            (top, top, quoted, False),  # the utility's choice when the version folder is taken
            (version, version, f'"{FOLDER.lower()}\\"', False),
            (version, version, FOLDER, False),  # without quotes, as a policy's parameter may be
            ((version[0], None), version[:1], quoted, True),
            ((version[0], alike[1]), (version[0], alike[1]), quoted, True),
            (version, (), FOLDER, True),
            (alike, alike, quoted, True),
        ]
        for keys, files, given, installs in cases:
            with self.subTest(keys=keys, files=files, arguments=given):
                h.clear_registration()
                for folder in (FOLDER, FOLDER + "2"):
                    shutil.rmtree(unix(folder), ignore_errors=True)
                for path in files:
                    os.makedirs(os.path.dirname(unix(path)), exist_ok=True)
                    h.place(h.DLL_X64 if path.endswith(X64) else h.DLL_X86, os.path.dirname(unix(path)))
                for key, value in zip((h.CLASS_KEY_64, h.CLASS_KEY_32), keys):
                    if value is not None:
                        h.reg_set(key, value)
                h.remove_log()

                self.assertEqual(self.run_script(given), 0)
                self.assertEqual(os.path.exists(h.log_path()), installs)
                self.assertEqual(registered(), version if installs else keys)

    def test_passes_the_exit_code_of_the_utility_on(self):
        with h.holding(HOLD_LOCK):
            self.assertEqual(self.run_script(f'"{FOLDER}"'), 1618)
        self.assertEqual(registered(), (None, None))
        self.assertFalse(os.path.exists(unix(FOLDER)))

    def test_without_a_folder_it_runs_nothing(self):
        self.assertEqual(self.run_script(""), -1)
        self.assertFalse(os.path.exists(h.log_path()))


if __name__ == "__main__":
    unittest.main()
