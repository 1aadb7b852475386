"""What --verify and --status load: only what their answer uses. Wine names every module that a
process loads on its loaddll channel; a DLL that the exe imported would be loaded by every run
before WinMain, with everything it imports in turn."""
import os
import re
import unittest

import harness as h

WORK = h.work_dir("e2e-loaded-modules")
# The shell and COM, and the window manager's DLL: none of them answers a detection.
NOT_FOR_VERIFY = {"shell32.dll", "ole32.dll", "combase.dll", "user32.dll", "shlwapi.dll", "shcore.dll"}


def loaded(args, program):
    """Runs PROGRAM with ARGS, output redirected as a detection script has it; returns the exit
    code, the output's lines and the names of the modules the process loaded."""
    result = h.run(args, program=program, env={"WINEDEBUG": "+loaddll"})
    names = {os.path.basename(path.replace("\\\\", "\\").replace("\\", "/")).lower()
             for path in re.findall(r'Loaded L"([^"]*)"', result.stderr.decode("utf-8", "replace"))}
    return result.returncode, h.out_text(result).split("\r\n"), names


class LoadedModules(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)

    def test_verify_loads_neither_the_shell_nor_com_nor_the_window_manager(self):
        base = h.to_windows(os.path.join(WORK, "Program Files", "ZEPHRONIX"))
        code, lines, _ = loaded(["--install", "--path", base], self.exe)
        self.assertEqual(code, 0, lines)
        for args, answer in ((["--verify"], "Info: Installed and intact: "),
                             (["--verify", "--logfile"], "Info: Installed and intact: ")):
            with self.subTest(args=args):
                code, lines, names = loaded(args, self.exe)
                self.assertEqual(code, 0, lines)
                self.assertTrue(any(line.startswith(answer) for line in lines), lines)
                self.assertIn("zephronix_manager.exe", names)
                self.assertEqual(names & NOT_FOR_VERIFY, set())

        code, lines, names = loaded(["--uninstall"], self.exe)
        self.assertEqual(code, 0, lines)
        code, lines, names = loaded(["--verify"], self.exe)
        self.assertEqual(code, 1, lines)
        self.assertIn("Info: Not installed: zephronix_sdk_x64.dll is not registered; zephronix_sdk_x86.dll is not "
                      "registered.", lines)
        self.assertEqual(names & NOT_FOR_VERIFY, set())

    def test_status_asks_the_shell_for_its_folders_and_the_other_runs_do_not(self):
        code, lines, names = loaded(["--status"], self.exe)
        self.assertEqual(code, 0, lines)
        self.assertIn("shell32.dll", names)
        self.assertEqual([line for line in lines if line.startswith("Info: Id: ")],
                         [f"Info: Id: {token} == {folder}" for token, folder in h.system_folders()])
        for args in ([], ["--console"], ["--version"], ["--frobnicate"]):
            with self.subTest(args=args):
                _, lines, names = loaded(args, self.exe)
                self.assertEqual(names & NOT_FOR_VERIFY, set(), lines)


if __name__ == "__main__":
    unittest.main()
