import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness as h

HOLD_FILE = os.path.join(h.HELPERS, "hold_file.exe")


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

    def test_whatever_stands_at_the_log_name_the_run_logs_to_a_new_file_beside_it(self):
        """A user can put something at the default log's name in a temporary folder that everyone
        may write (SYSTEM's C:\\Windows\\Temp where Windows has no SystemTemp): it stays as it is,
        and the run logs into a new file of its own beside it, which a Warning names."""
        log = h.log_path()
        other = os.path.join(h.temp_dir(), "zm_precious.txt")

        def plain(path, mode=0o644):
            with open(path, "wb") as f:
                f.write(b"precious")
            os.chmod(path, mode)

        # (what stands at the name, how it is made, what the Warning says of it: words, Windows' code)
        cases = (
            ("a folder", lambda stack: os.makedirs(log), ("is not a plain file", None)),
            # Wine run by root opens a read-only file for writing, and shows the attribute; Windows
            # refuses the open.
            ("a read-only file", lambda stack: plain(log, 0o444), ("is read-only", None)),
            ("a second name of another file", lambda stack: (plain(other), os.link(other, log)),
             ("is not the file's only name (a hard link)", None)),
            ("a file held open without write sharing",
             lambda stack: (plain(log), stack.enter_context(h.holding(HOLD_FILE, h.to_windows(log), "--exclusive"))),
             ("cannot be opened", "32")),
            ("a link to another file", lambda stack: (plain(other), os.symlink(other, log)), ("is a link", None)),
        )
        for what, make, (clause, code) in cases:
            with self.subTest(what), contextlib.ExitStack() as stack:
                stack.callback(remove_new_logs)
                stack.callback(clear, other)
                stack.callback(clear, log)
                make(stack)
                before = snapshot(log, other)
                result = h.run(["--logfile"])
                self.assertEqual(result.returncode, 0)
                lines = h.out_text(result).split("\r\n")
                self.assertEqual(lines[-2:], [h.PROMPT, ""])
                new = h.windows_temp_dir() + "\\" + new_log_names()[0]
                created = lines.index(f"Info: Created log file: {new}")
                warning = f"Warning: The log is written to {new}: {h.windows_temp_dir()}\\zephronix_manager.log {clause}"
                if code is None:
                    self.assertEqual(lines[created + 1], warning)
                else:
                    self.assertTrue(h.has_reason([lines[created + 1]], warning, code), lines)
                with open(h.windows_to_unix(new), "rb") as f:
                    self.assertEqual(h.log_lines(f.read().decode("utf-8")), lines[created:created + 2])
                self.assertEqual(snapshot(log, other), before, "what stood at the log's name was changed")

    def test_the_warning_about_a_new_log_file_shows_at_a_console(self):
        other = os.path.join(h.temp_dir(), "zm_precious.txt")
        with open(other, "wb") as f:
            f.write(b"precious")
        self.addCleanup(os.remove, other)
        os.link(other, h.log_path())
        self.addCleanup(h.remove_log)
        self.addCleanup(remove_new_logs)
        code, lines = h.run_console(["--console", "--logfile"])
        self.assertEqual(code, 0)
        new = h.windows_temp_dir() + "\\" + new_log_names()[0]
        self.assertIn(f"Warning: The log is written to {new}: {h.windows_temp_dir()}\\zephronix_manager.log is not "
                      "the file's only name (a hard link)", lines)


def new_log_names():
    """The new log files that runs made beside the log's name in the temporary folder."""
    return [name for name in os.listdir(h.temp_dir())
            if re.fullmatch(r"zephronix_manager\.\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}\.log", name)]


def remove_new_logs():
    for name in new_log_names():
        os.remove(os.path.join(h.temp_dir(), name))


def clear(path):
    """Removes whatever is at PATH: a file, a link or a folder."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def snapshot(*paths):
    """What each path is: its kind, mode, owner, links and bytes (a link: where it leads)."""
    found = []
    for path in paths:
        if os.path.islink(path):
            found.append(("link", os.readlink(path)))
        elif os.path.isdir(path):
            found.append(("folder", os.listdir(path)))
        elif os.path.exists(path):
            st = os.stat(path)
            with open(path, "rb") as f:
                found.append(("file", st.st_mode, st.st_uid, st.st_nlink, f.read()))
        else:
            found.append(None)
    return found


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
                                   "-p, --path", "-s, --status", "-l, --logfile", "--verify", "-?, -h, --help"])
        self.assertIn("  -?, -h, --help   Show this help text.", lines)
        self.assertEqual(lines[-1], "Press any key to exit.")
        self.assertEqual(lines[-2], "")
        self.assertFalse(os.path.exists(h.log_path()))
        self.assertNotIn("Starting", "\n".join(lines))


if __name__ == "__main__":
    unittest.main()
