import contextlib
import os
import subprocess
import tempfile
import unittest

import harness as h


def run_redirected(args, out, err):
    """Runs the utility with standard output and standard error each sent to a "pipe", a "file"
    or the "null" device; returns the exit code and what reached each of the two."""
    with tempfile.TemporaryDirectory() as folder, contextlib.ExitStack() as stack:
        streams = {}
        for name, kind in (("stdout", out), ("stderr", err)):
            if kind == "file":
                streams[name] = stack.enter_context(open(os.path.join(folder, name), "w+b"))
            else:
                streams[name] = subprocess.PIPE if kind == "pipe" else subprocess.DEVNULL
        result = subprocess.run([h.WINE, h.EXE, *args], stdin=subprocess.DEVNULL, timeout=60, **streams)
        written = []
        for name in ("stdout", "stderr"):
            if hasattr(streams[name], "seek"):
                streams[name].seek(0)
                written.append(streams[name].read())
            else:
                written.append(getattr(result, name) or b"")
        return result.returncode, tuple(written)


class BadCommandLines(unittest.TestCase):
    """A command line the parser refuses ends the run with -1 before it does anything; the
    parser's message goes, as one line, where a deployment tool that captures output reads it."""

    def setUp(self):
        h.remove_log()

    def test_refused_command_lines_say_why_on_redirected_standard_error(self):
        for args, message in ((["--frobnicate"], "Unknown argument: --frobnicate"),
                              (["--logfile", "--INSTALL"], "Unknown argument: --INSTALL"),
                              (["-i", "--install", "-l"], "Duplicate argument --install"),
                              (["--path", "--logfile"], "Too few arguments for '--path'."),
                              (["--install", "/S"], "Zero positional arguments expected")):
            with self.subTest(args=args):
                result = h.run(args)
                self.assertEqual(result.returncode, 255)
                self.assertEqual(result.stdout, b"")
                text = result.stderr.decode("utf-8")
                self.assertTrue(text.startswith("Error: " + message), text)
                self.assertTrue(text.endswith("\r\n") and text.count("\n") == 1, repr(text))
                self.assertFalse(os.path.exists(h.log_path()))

    def test_message_goes_to_standard_error_if_redirected_else_to_standard_output(self):
        line = b"Error: Unknown argument: --frobnicate\r\n"
        # A file and a pipe are redirections; the null device is not.
        for out, err, expected in (("pipe", "pipe", (b"", line)), ("null", "file", (b"", line)),
                                   ("file", "pipe", (b"", line)), ("file", "null", (line, b"")),
                                   ("pipe", "null", (line, b"")), ("null", "null", (b"", b""))):
            with self.subTest(stdout=out, stderr=err):
                code, written = run_redirected(["--frobnicate"], out, err)
                self.assertEqual(code, 255)
                self.assertEqual(written, expected)

    def test_nothing_is_shown_at_a_terminal(self):
        with h.Console(["--frobnicate"]) as console:
            self.assertEqual(console.exit_code(), 255)
            self.assertEqual(console.lines(), [""])


class SilentRuns(unittest.TestCase):
    def setUp(self):
        h.remove_log()

    def test_version_option_prints_parser_version(self):
        result = h.run(["--version"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(h.out_text(result), "1.0\r\n")

    def test_no_options_prints_version_and_prompt_without_waiting(self):
        result = h.run([], timeout=60)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(h.out_text(result), "Info: v1.3.11\r\nInfo: \r\nPress any key to exit.\r\n")

    def test_logfile_holds_only_what_follows_its_creation(self):
        result = h.run(["--logfile"])
        self.assertEqual(result.returncode, 0)
        windows_log = h.out_text(result).split("Info: Created log file: ")[1].split("\r\n")[0]
        self.assertTrue(windows_log.endswith("\\zephronix_manager.log"), windows_log)
        self.assertEqual(h.read_log(), f"Info: Created log file: {windows_log}\r\n")

    def test_second_logfile_run_truncates_the_first(self):
        with open(h.log_path(), "wb") as f:
            f.write(b"x" * 5000)
        h.run(["-l"])
        self.assertTrue(h.read_log().startswith("Info: Created log file: "))
        self.assertEqual(len(h.log_lines(h.read_log())), 1)

    def test_unwritable_log_path_is_reported_and_run_goes_on(self):
        os.makedirs(h.log_path())  # a folder where the log file should be
        try:
            result = h.run(["--logfile"])
        finally:
            os.rmdir(h.log_path())
        self.assertEqual(result.returncode, 0)
        lines = h.out_text(result).split("\r\n")
        self.assertEqual(lines[-2:], [h.PROMPT, ""])
        # A folder where the file should be: Windows refuses to open it, and says so.
        self.assertTrue(h.has_reason(lines[-3:-2], f"Error: Failed to open {h.windows_temp_dir()}\\zephronix_manager.log"),
                        lines)
        self.assertNotIn("Created log file", "\n".join(lines))

    def test_log_path_linked_to_another_file_is_refused_and_that_file_left_alone(self):
        other = os.path.join(h.temp_dir(), "zm_precious.txt")
        with open(other, "wb") as f:
            f.write(b"precious")
        self.addCleanup(os.remove, other)
        os.link(other, h.log_path())  # a second name of the other file, at the log's path
        self.addCleanup(h.remove_log)
        result = h.run(["--logfile"])
        self.assertEqual(result.returncode, 0)
        lines = h.out_text(result).split("\r\n")
        self.assertEqual(lines[-3:], [f"Error: Failed to open {h.windows_temp_dir()}\\zephronix_manager.log",
                                      h.PROMPT, ""])
        with open(other, "rb") as f:
            self.assertEqual(f.read(), b"precious")


class ConsoleRuns(unittest.TestCase):
    def setUp(self):
        h.remove_log()

    def test_console_shows_messages_and_waits_for_a_key(self):
        code, lines = h.run_console(["--console"])
        self.assertEqual(code, 0)
        self.assertEqual(lines[-4:], ["Info: Console logging enabled.", "Info: v1.3.11", "Info:",
                                      "Press any key to exit."])

    def test_help_shows_help_text_and_runs_nothing_else(self):
        code, lines = h.run_console(["--help", "--install", "--logfile"])
        self.assertEqual(code, 0)
        start = lines.index("Info: Console logging enabled.")
        self.assertEqual(lines[start:start + 4], ["Info: Console logging enabled.", "Info: v1.3.11", "Info:",
                                                  "Info:"])
        self.assertTrue(lines[start + 4].startswith("Usage: zephronix_manager"), lines[start + 4])
        # One entry per option: "  NAMES  help text", the help names together, --version once.
        entries = [line.split("  ")[1] for line in lines if line.startswith("  -")]
        self.assertEqual(entries, ["-v, --version", "-i, --install", "-u, --uninstall", "-c, --console",
                                   "-p, --path", "-s, --status", "-l, --logfile", "-?, -h, --help"])
        self.assertIn("  -?, -h, --help   Show this help text.", lines)
        self.assertEqual(lines[-1], "Press any key to exit.")
        self.assertEqual(lines[-2], "")
        self.assertFalse(os.path.exists(h.log_path()))
        self.assertNotIn("Starting", "\n".join(lines))


if __name__ == "__main__":
    unittest.main()
