"""deploy/install.cmd and deploy/uninstall.cmd, the install and uninstall commands of the
deployment tools' packages, run by Wine's cmd from a Windows parent, from the 64-bit shell and
from the 32-bit one that a 32-bit agent starts, with the log file as their parameter. Between them
runs the detection of deploy/detect.ps1, step by step as the script takes it (Wine has no
PowerShell): the entry's DisplayVersion, the kept copy in its InstallLocation, that copy's --verify.
And the README's recipes agree with the shipped scripts."""
import contextlib
import os
import re
import shutil
import unittest

import harness as h

SCRIPTS = {name: os.path.join(h.SOURCE, "deploy", name) for name in ("install.cmd", "uninstall.cmd")}
DETECT = os.path.join(h.SOURCE, "deploy", "detect.ps1")
README = os.path.join(h.SOURCE, "README.md")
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

    def log_lines(self, log=None):
        with open(h.windows_to_unix(log or self.log), "rb") as f:
            return h.log_lines(f.read().decode("utf-8"))

    def detect(self, shell):
        """What deploy/detect.ps1 finds, taken as it takes it: the line of the kept copy's --verify
        when the entry (64-bit view) is of the script's release, otherwise None."""
        with open(DETECT) as f:
            release = re.search(r"^\$release = '([^']+)'", f.read(), re.M)[1]
        entry = h.reg_values(h.UNINSTALL_ENTRY)
        if not entry or entry.get("DisplayVersion") != release or not entry.get("InstallLocation"):
            return None
        kept = entry["InstallLocation"] + "\\zephronix_manager.exe"
        if not os.path.isfile(h.windows_to_unix(kept)):
            return None
        code, out = h.run_line_code(f'{SHELLS[shell]} /c ""{kept}" --verify"')
        self.assertIn(code, (0, 1), out)
        said = [line for line in out.split("\r\n") if line.startswith("Info: Installed and intact:")]
        return said[0] if code == 0 and said else None

    def test_install_detect_uninstall_from_either_shell(self):
        for shell in SHELLS:
            with self.subTest(shell=shell):
                code, out = self.run_script("install.cmd", f'"{self.log}"', shell)
                self.assertEqual(code, 0, out)
                self.assertIn(f"Info: Registered: {FOLDER}\\zephronix_sdk_x86.dll", self.log_lines())
                self.assertEqual(h.reg_get(h.CLASS_KEY_32), FOLDER + "\\zephronix_sdk_x86.dll")
                self.assertEqual(h.reg_values(h.UNINSTALL_ENTRY)["InstallLocation"], FOLDER)
                # The detection of Intune and Configuration Manager runs the kept copy in that folder.
                self.assertEqual(self.detect(shell), f"Info: Installed and intact: {FOLDER}\\zephronix_sdk_x64.dll "
                                                     f"and {FOLDER}\\zephronix_sdk_x86.dll")

                code, out = self.run_script("uninstall.cmd", f'"{self.log}"', shell)
                self.assertEqual(code, 0, out)
                # The event source goes last, once the uninstall has reported its event under it.
                self.assertEqual(self.log_lines()[-4:], ["Info: Removed folder: " + BASE, "Info: Uninitialize COM",
                                                         "Info: Exiting uninstall",
                                                         "Info: Removed the event source: HKEY_LOCAL_MACHINE\\" +
                                                         h.EVENT_SOURCE])
                self.assertFalse(os.path.exists(h.windows_to_unix(BASE)))
                for key in (h.CLASS_KEY_64, h.CLASS_KEY_32, h.UNINSTALL_ENTRY, h.EVENT_SOURCE, h.VENDOR_KEY):
                    self.assertFalse(h.reg_exists(key), key)
                code, out = h.run_line_code(f'"{h.to_windows(os.path.join(self.package, "zephronix_manager.exe"))}" '
                                            "--verify")
                self.assertEqual(code, 1, out)

    def test_the_detection_finds_a_fallback_install(self):
        # Somebody's file in the version folder: the install goes into the --path folder itself,
        # and so do the kept copy and the entry's InstallLocation; the version folder has no copy.
        h.busy_base(h.windows_to_unix(BASE))
        code, out = self.run_script("install.cmd", f'"{self.log}"', "32-bit")
        self.assertEqual(code, 0, out)
        self.assertEqual(h.reg_values(h.UNINSTALL_ENTRY)["InstallLocation"], BASE)
        self.assertFalse(os.path.exists(h.windows_to_unix(KEPT)))
        for shell in SHELLS:
            with self.subTest(shell=shell):
                self.assertEqual(self.detect(shell), f"Info: Installed and intact: {BASE}\\zephronix_sdk_x64.dll "
                                                     f"and {BASE}\\zephronix_sdk_x86.dll")
        # Another release's entry is not this one, whatever its copy says.
        h.reg_set_named(h.UNINSTALL_ENTRY, "DisplayVersion", "1.3.10")
        self.assertIsNone(self.detect("64-bit"))
        h.reg_set_named(h.UNINSTALL_ENTRY, "DisplayVersion", "1.3.11")
        self.assertEqual(self.run_script("uninstall.cmd", f'"{self.log}"', "64-bit")[0], 0)
        self.assertIsNone(self.detect("64-bit"))

    def test_they_pass_the_exit_code_of_the_utility_on(self):
        with h.holding(HOLD_LOCK):
            for name in SCRIPTS:
                with self.subTest(name):
                    self.assertEqual(self.run_script(name, f'"{self.log}"', "32-bit")[0], 1618)
        self.assertFalse(os.path.exists(h.windows_to_unix(BASE)))
        # Without the log file parameter each writes a log of its own in the temporary folder: the
        # uninstall leaves the install's alone.
        logs = {name: os.path.join(h.temp_dir(), f"zephronix_manager_{name}.log") for name in ("install", "uninstall")}
        def remove(path):
            with contextlib.suppress(FileNotFoundError):
                os.remove(path)

        for log in logs.values():
            remove(log)
            self.addCleanup(remove, log)
        self.assertEqual(self.run_script("install.cmd", "", "64-bit")[0], 0)
        self.assertEqual(self.run_script("uninstall.cmd", "", "64-bit")[0], 0)
        self.assertEqual(self.log_lines(h.to_windows(logs["install"]))[-1], "Info: Exiting install")
        self.assertIn("Info: Exiting uninstall", self.log_lines(h.to_windows(logs["uninstall"])))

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



class RecipesAgree(unittest.TestCase):
    """The README shows what the shipped scripts are and do."""

    def setUp(self):
        with open(README) as f:
            self.readme = f.read()

    def test_the_readme_shows_the_detection_script_of_this_release(self):
        with open(DETECT) as f:
            script = f.read()
        shown = "\n".join("    " + line if line else "" for line in script.splitlines())
        self.assertIn("\n" + shown + "\n", self.readme)
        release = next(line.split()[1] for line in h.version_lines(h.EXE) if line.startswith("FileVersion "))
        self.assertIn(f"$release = '{release.rsplit('.', 1)[0]}'", script)

    def test_install_and_uninstall_logs_have_names_of_their_own(self):
        # The tools' command lines for the two scripts, and Chocolatey's two install scripts.
        for operation in ("install", "uninstall"):
            with self.subTest(operation):
                logs = re.findall(rf"`{operation}\.cmd \"([^\"]+)\"`", self.readme)
                self.assertEqual(len(logs), 2, logs)  # Intune, Configuration Manager
                chocolatey = re.findall(rf"'logs\\(zephronix_manager[^']*)'\s+Start-ChocolateyProcessAsAdmin[^\n]*\n"
                                        rf"\s+-Statements \"--{operation} ", self.readme)
                self.assertEqual(len(chocolatey), 1)
                for log in logs + chocolatey:
                    self.assertTrue(log.endswith(f"\\zephronix_manager_{operation}.log") or
                                    log == f"zephronix_manager_{operation}.log", log)
        for script in SCRIPTS.values():
            with open(script) as f:
                self.assertIn(f"zephronix_manager_{os.path.basename(script)[:-4]}.log", f.read())


if __name__ == "__main__":
    unittest.main()
