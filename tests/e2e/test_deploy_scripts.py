"""deploy/install.cmd and deploy/uninstall.cmd, the install and uninstall commands of the
deployment tools' packages, run by Wine's cmd from a Windows parent, from the 64-bit shell and
from the 32-bit one that a 32-bit agent starts, with the log file as their parameter. Between them
runs the detection that the README gives: the kept copy's --verify."""
import os
import shutil
import unittest

import harness as h

SCRIPTS = {name: os.path.join(h.SOURCE, "deploy", name) for name in ("install.cmd", "uninstall.cmd")}
WORK = h.work_dir("e2e-deploy-scripts")
HOLD_LOCK = os.path.join(h.HELPERS, "hold_lock.exe")
SHELLS = {"64-bit": "C:\\windows\\system32\\cmd.exe", "32-bit": "C:\\windows\\syswow64\\cmd.exe"}
BASE = "C:\\Program Files\\ZEPHRONIX"  # where install.cmd installs
FOLDER = BASE + "\\1_3_11"
KEPT = FOLDER + "\\zephronix_manager.exe"


class DeployScripts(unittest.TestCase):
    def setUp(self):
        # The package: both scripts with the utility beside them.
        self.package = os.path.dirname(h.fresh_work(self, WORK))
        for name, script in SCRIPTS.items():
            shutil.copyfile(script, os.path.join(self.package, name))
        shutil.rmtree(h.windows_to_unix(BASE), ignore_errors=True)
        self.addCleanup(shutil.rmtree, h.windows_to_unix(BASE), True)
        h.reg_delete(h.VENDOR_KEY)
        self.addCleanup(h.reg_delete, h.VENDOR_KEY)
        os.makedirs(os.path.join(WORK, "logs"))
        self.log = h.to_windows(os.path.join(WORK, "logs", "zephronix manager.log"))

    def run_script(self, name, arguments, shell):
        """Runs a script as a tool's command line names it; returns its whole exit code and output."""
        return h.run_line_code(f'{SHELLS[shell]} /c ""{h.to_windows(os.path.join(self.package, name))}" {arguments}"')

    def log_lines(self):
        with open(h.windows_to_unix(self.log), "rb") as f:
            return h.log_lines(f.read().decode("utf-8"))

    def test_install_detect_uninstall_from_either_shell(self):
        for shell in SHELLS:
            with self.subTest(shell=shell):
                code, out = self.run_script("install.cmd", f'"{self.log}"', shell)
                self.assertEqual(code, 0, out)
                self.assertIn(f"Info: Registered: {FOLDER}\\zephronix_sdk_x86.dll", self.log_lines())
                self.assertEqual(h.reg_get(h.CLASS_KEY_32), FOLDER + "\\zephronix_sdk_x86.dll")
                self.assertEqual(h.reg_values(h.UNINSTALL_ENTRY)["InstallLocation"], FOLDER)
                # The detection of Intune and Configuration Manager: the kept copy's --verify.
                code, out = h.run_line_code(f'{SHELLS[shell]} /c ""{KEPT}" --verify"')
                self.assertEqual(code, 0, out)

                code, out = self.run_script("uninstall.cmd", f'"{self.log}"', shell)
                self.assertEqual(code, 0, out)
                self.assertEqual(self.log_lines()[-3:], ["Info: Removed folder: " + BASE, "Info: Uninitialize COM",
                                                         "Info: Exiting uninstall"])
                self.assertFalse(os.path.exists(h.windows_to_unix(BASE)))
                for key in (h.CLASS_KEY_64, h.CLASS_KEY_32, h.UNINSTALL_ENTRY, h.EVENT_SOURCE, h.VENDOR_KEY):
                    self.assertFalse(h.reg_exists(key), key)
                code, out = h.run_line_code(f'"{h.to_windows(os.path.join(self.package, "zephronix_manager.exe"))}" '
                                            "--verify")
                self.assertEqual(code, 1, out)

    def test_they_pass_the_exit_code_of_the_utility_on(self):
        with h.holding(HOLD_LOCK):
            for name in SCRIPTS:
                with self.subTest(name):
                    self.assertEqual(self.run_script(name, f'"{self.log}"', "32-bit")[0], 1618)
        self.assertFalse(os.path.exists(h.windows_to_unix(BASE)))
        # Without the log file parameter the utility writes its own in the temporary folder.
        h.remove_log()
        self.addCleanup(h.remove_log)
        self.assertEqual(self.run_script("install.cmd", "", "64-bit")[0], 0)
        self.assertIn("Info: Exiting install", h.read_log())

    def test_without_the_utility_they_run_nothing(self):
        os.remove(os.path.join(self.package, "zephronix_manager.exe"))
        for name in SCRIPTS:
            for shell in SHELLS:
                with self.subTest(name=name, shell=shell):
                    result = h.run([f'{SHELLS[shell]} /c ""{h.to_windows(os.path.join(self.package, name))}" '
                                    f'"{self.log}""'], program=h.EXIT_CODE)
                    self.assertTrue(h.out_text(result).endswith("exit code: 1603\r\n"), h.out_text(result))
                    self.assertIn("zephronix_manager.exe\" is missing", result.stderr.decode("utf-8", "replace"))
        self.assertFalse(os.path.exists(h.windows_to_unix(self.log)))


if __name__ == "__main__":
    unittest.main()
