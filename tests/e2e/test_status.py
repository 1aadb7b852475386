import os
import shutil
import tempfile
import unittest

import harness as h

LEGEND = ["Info: Installed: Entry found in the registry and file found on disc.",
          "Info: Not installed: No entry found in the registry.",
          "Info: Not found: Entry found in the registry but file not found on disc."]


def report(status_32, status_64):
    """The report's lines, as the log holds them, for the two status texts given."""
    return ([f"Info: Id: {token} == {folder}" for token, folder in h.system_folders()] +
            ["Info: ", *LEGEND, "Info: ",
             f"Info: Status: ZEPHRONIX 32bit DLL: {status_32}",
             f"Info: Status: ZEPHRONIX 64bit DLL: {status_64}"])


def on_console(lines):
    """The same lines as the console shows them: every character as in the log, the screen
    without trailing blanks."""
    return [line.rstrip() for line in lines]


class StatusReport(unittest.TestCase):
    """--status in a terminal, as a user runs it, against class keys written by the test."""

    def setUp(self):
        h.clear_registration()
        self.addCleanup(h.clear_registration)
        h.remove_log()
        self.folder = tempfile.mkdtemp(prefix="zm_status_")
        self.addCleanup(shutil.rmtree, self.folder)

    def dll_file(self, folder, name):
        """A small file standing in for a driver DLL, in a new sub-folder of the test's folder."""
        path = os.path.join(self.folder, folder, name)
        os.makedirs(os.path.dirname(path))
        with open(path, "wb") as f:
            f.write(b"MZ")
        return path

    def register(self, key, path):
        if path is not None:
            h.reg_set(key, h.to_windows(path))

    def registry(self):
        return [(key, h.reg_exists(key), h.reg_get(key)) for key in (h.CLASS_KEY_32, h.CLASS_KEY_64)]

    def run_status(self):
        """Runs --status; returns the lines that follow the console's opening, prompt included."""
        code, lines = h.run_console(["--status"])
        self.assertEqual(code, 0)
        start = lines.index("Info: Console logging enabled.")
        self.assertEqual(lines[start + 1:start + 3], ["Info: v1.3.11", "Info:"])
        self.assertEqual(lines[-1], h.PROMPT)
        return lines[start + 3:-1]

    def test_each_dll_is_reported_from_its_class_key_and_the_disc(self):
        existing = self.dll_file("Z\u00e9phronix \u65e5\u672c", "zephronix_sdk_x86.dll")
        missing_file = os.path.join(self.folder, "zephronix_sdk_x64.dll")
        missing_folder = os.path.join(self.folder, "gone", "zephronix_sdk_x86.dll")
        cases = [
            ("nothing registered", None, None, "Not installed", "Not installed"),
            ("32-bit present, 64-bit not registered", existing, None,
             "Installed at: " + h.to_windows(existing), "Not installed"),
            ("registered files missing", missing_folder, missing_file,
             "Not found at: " + h.to_windows(missing_folder), "Not found at: " + h.to_windows(missing_file)),
            ("registered path is a folder", None, self.folder,
             "Not installed", "Installed at: " + h.to_windows(self.folder)),
        ]
        for what, path_32, path_64, status_32, status_64 in cases:
            with self.subTest(what):
                h.clear_registration()
                self.register(h.CLASS_KEY_32, path_32)
                self.register(h.CLASS_KEY_64, path_64)
                registry = self.registry()
                disc = h.folder_tree(self.folder)
                self.assertEqual(self.run_status(), on_console(report(status_32, status_64)))
                self.assertEqual(self.registry(), registry, "the report changed a class key")
                self.assertEqual(h.folder_tree(self.folder), disc)

    def test_second_run_prints_the_same_and_changes_nothing(self):
        present = self.dll_file("\u00c5ngstr\u00f6m", "zephronix_sdk_x86.dll")
        self.register(h.CLASS_KEY_32, present)
        registry = self.registry()
        watched = (self.folder, os.path.dirname(h.EXE), h.temp_dir())
        disc = [h.folder_tree(folder) for folder in watched]
        expected = on_console(report("Installed at: " + h.to_windows(present), "Not installed"))
        self.assertEqual(self.run_status(), expected)
        self.assertEqual(self.run_status(), expected)
        self.assertEqual(self.registry(), registry)
        self.assertEqual([h.folder_tree(folder) for folder in watched], disc)

    def test_log_file_holds_the_report_in_utf8(self):
        present = self.dll_file("Z\u00e9phronix \u65e5\u672c", "zephronix_sdk_x64.dll")
        self.register(h.CLASS_KEY_64, present)
        self.addCleanup(h.remove_log)
        code, _ = h.run_console(["--status", "--logfile"])
        self.assertEqual(code, 0)
        lines = h.log_lines(h.read_log())
        self.assertTrue(lines[0].startswith("Info: Created log file: "), lines[0])
        self.assertEqual(lines[1:], report("Not installed", "Installed at: " + h.to_windows(present)))


    def test_redirected_output_holds_the_report_and_the_prompt_without_a_key(self):
        present = self.dll_file("Z\u00e9phronix \u20ac \u65e5\u672c", "zephronix_sdk_x64.dll")
        self.register(h.CLASS_KEY_64, present)
        output = os.path.join(self.folder, "status.txt")
        # Input stays on the terminal, where a key wait would block: the run must end by itself.
        with h.Console(["--status"], stdout=output) as console:
            self.assertEqual(console.exit_code(), 0)
            self.assertEqual(console.lines(), [""], "a console was shown over the redirection")
        with open(output, "rb") as f:
            text = f.read().decode("utf-8")
        expected = ["Info: Console logging enabled.", "Info: v1.3.11", "Info: ",
                    *report("Not installed", "Installed at: " + h.to_windows(present)), h.PROMPT]
        self.assertEqual(text, "".join(line + "\r\n" for line in expected))


if __name__ == "__main__":
    unittest.main()
