"""Runs the built Windows programs under Wine the way a user or an administrator would."""
import atexit
import contextlib
import functools
import glob
import os
import re
import select
import shutil
import subprocess
import tempfile
import time
import uuid

BUILD = os.environ["ZM_BUILD_DIR"]
SOURCE = os.environ["ZM_SOURCE_DIR"]
# The prefix that the test run gave this test (tests/in_prefix.sh); the build tree's first one
# for a test that runs no Windows program.
PREFIX = os.environ.get("WINEPREFIX") or os.path.join(BUILD, "wineprefix")
WINE = os.path.join(SOURCE, "scripts", "wine.sh")
EXE = os.path.join(BUILD, "app", "zephronix_manager.exe")
HELPERS = os.path.join(BUILD, "tests", "helpers")
HELPERS_X86 = os.path.join(BUILD, "x86", "tests", "helpers")
PROMPT = "Press any key to exit."
# Tests that install work in the prefix's C: drive: the utility refuses folders that users
# without administrator rights can change, and Wine shows /tmp (where a clone may sit) as one.
DRIVE_C = os.path.join(PREFIX, "drive_c")
WORK_ROOT = os.path.join(DRIVE_C, "zm-tests")
# The folders of tempfile go into the run's own temporary folder, where the run checks that none
# is left (tests/footprint.py). Only Python's: Wine keeps its server's socket below TMPDIR.
if os.environ.get("ZM_TEST_TMP"):
    os.makedirs(os.environ["ZM_TEST_TMP"], exist_ok=True)
    tempfile.tempdir = os.environ["ZM_TEST_TMP"]


def work_dir(name):
    """A folder of a test's own on the C: drive (not made here)."""
    return os.path.join(WORK_ROOT, name)


def _remove_shared_leftovers():
    """What the tests of a module share goes when they have ended: the folder that holds their
    folders on the C: drive, once they have removed theirs, and the log file that runs with
    --logfile write into the user's temporary folder."""
    with contextlib.suppress(OSError):
        os.rmdir(WORK_ROOT)
    for log in glob.glob(os.path.join(glob.escape(DRIVE_C), "users", "*", "Temp", "zephronix_manager.log")):
        with contextlib.suppress(OSError):
            os.remove(log)


# Only a test that the run gave a prefix of its own cleans up after itself there. A test that
# runs no Windows program (the release builds) has none: its clean-up would delete the log of
# whatever test runs in that prefix at that moment.
if os.environ.get("ZM_GIVEN_PREFIX") == PREFIX:
    atexit.register(_remove_shared_leftovers)


def _program(program):
    """A program on the C: drive is started by its C: path, so that it sees itself there."""
    return to_windows(program) if os.path.isabs(program) and _on_drive_c(program) else program


def prefix_processes(containing=""):
    """The command lines of the running Wine processes of the test prefix (its server, its
    services, the programs that tests started, 32-bit ones under an emulator) that hold
    CONTAINING in any case, by process id."""
    ours = b"WINEPREFIX=" + os.fsencode(PREFIX)
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode("utf-8", "replace").rstrip()
            if containing.lower() not in command.lower():
                continue
            if not os.path.basename(os.readlink(f"/proc/{pid}/exe")).startswith(("wine", "qemu-")):
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if ours in f.read().split(b"\0"):
                    found[int(pid)] = command
        except OSError:
            continue  # ended meanwhile
    return found


def run(args, program=EXE, timeout=180, cwd=None, env=None):
    """Runs a program with stdout and stderr redirected, as a silent roll-out would. ENV adds
    variables to the environment. The registry helper's questions go to the one that keeps
    running (see _RegToolServer), which answers as a run of its own would."""
    if program == REG_TOOL and cwd is None and env is None and _RegToolServer.can_send(args):
        return _reg_tool_server.ask(args, timeout)
    return subprocess.run([WINE, _program(program), *args], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=timeout, cwd=cwd, env=dict(os.environ, **env) if env else None)


def out_text(result):
    return result.stdout.decode("utf-8", "replace")


def _on_drive_c(path):
    return os.path.abspath(path) == DRIVE_C or os.path.abspath(path).startswith(DRIVE_C + os.sep)


def to_windows(path):
    """The Windows form of a Unix path: the prefix's drive_c is C:, drive Z: is the Unix root."""
    path = os.path.abspath(path)
    if _on_drive_c(path):
        return "C:" + (path[len(DRIVE_C):] or "/").replace("/", "\\")
    return "Z:" + path.replace("/", "\\")


def windows_to_unix(path):
    """The Unix form of a Windows path on the prefix's C: drive or on drive Z: (the Unix root)."""
    drive, rest = path[:2].upper(), path[2:].replace("\\", "/").lstrip("/")
    assert drive in ("C:", "Z:"), f"not on drive C: or Z:: {path!r}"
    return os.path.join(DRIVE_C if drive == "C:" else "/", rest)


def _answer(args, program):
    """What a program that only answers a question printed; it must end with 0 and print
    something. A failure names its exit code, what it wrote on stderr and what else ran."""
    result = run(args, program=program)
    answer = out_text(result).strip()
    assert result.returncode == 0 and answer, (
        f"{program} {' '.join(args)} ended with {result.returncode} and printed {result.stdout!r}; "
        f"errors {result.stderr!r}; running {prefix_processes()}")
    return answer


@functools.lru_cache(maxsize=None)
def windows_temp_dir():
    """The Windows user's temporary folder in the test prefix, as Windows names it."""
    return _answer(["/c", "echo %TEMP%"], "cmd.exe")


def temp_dir():
    """The Unix path of the Windows user's temporary folder in the test prefix."""
    return windows_to_unix(windows_temp_dir())


def log_path():
    return os.path.join(temp_dir(), "zephronix_manager.log")


def remove_log():
    if os.path.lexists(log_path()):
        os.remove(log_path())


def read_log():
    with open(log_path(), "rb") as f:
        return f.read().decode("utf-8")


# A line about a Windows call that failed ends with Windows' text for the error and its number.
_REASON = re.compile(r"^(?P<words>.*) \((?P<text>[^()]*\S) (?P<code>\d+|0x[0-9A-F]{8})\)$")


def split_reason(line):
    """(the line's own words, the Windows error number at its end or None)."""
    found = _REASON.match(line)
    return (found["words"], found["code"]) if found else (line, None)


def has_reason(lines, words, code=None):
    """Whether one of LINES is WORDS followed by Windows' reason (with the error number CODE,
    when given)."""
    return any(split_reason(line)[0] == words and split_reason(line)[1] is not None and
               (code is None or split_reason(line)[1] == str(code)) for line in lines)


def log_lines(text):
    """The lines of a log text: CRLF line ends, the last line ended too."""
    assert text.endswith("\r\n"), repr(text[-40:])
    return text[:-2].split("\r\n")


class Console:
    """Runs the utility inside a pseudo-terminal (tmux), where Wine shows its console. With
    STDOUT, the run's standard output goes to that file instead; its input stays the terminal."""

    def __init__(self, args, program=EXE, cwd=None, stdout=None):
        self.socket = "zm-" + uuid.uuid4().hex[:12]
        shell_cmd = " ".join(_quote(a) for a in [WINE, _program(program), *args])
        if stdout is not None:
            shell_cmd += " > " + _quote(stdout)
        shell_cmd += "; echo __ZM_EXIT__=$?; sleep 600"
        env = dict(os.environ, TERM="xterm")
        env.setdefault("LANG", "C.UTF-8")  # tmux shows the console's characters only under a UTF-8 locale
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-x", "200",
                        "-y", "100", "-c", cwd or os.getcwd(), shell_cmd], check=True, env=env)

    def screen(self):
        result = subprocess.run(["tmux", "-L", self.socket, "capture-pane", "-p", "-J", "-S", "-2000"],
                                capture_output=True, check=True)
        return result.stdout.decode("utf-8", "replace")

    def wait_for(self, text, timeout=120):
        deadline = time.time() + timeout
        while time.time() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            if "__ZM_EXIT__=" in screen:
                break  # the run has ended: the text will not come
            time.sleep(0.2)
        raise AssertionError(f"{text!r} did not appear; screen:\n{self.screen()}")

    def send_key(self, key="x"):
        subprocess.run(["tmux", "-L", self.socket, "send-keys", key], check=True)

    def exit_code(self, timeout=60):
        screen = self.wait_for("__ZM_EXIT__=", timeout)
        return int(re.search(r"__ZM_EXIT__=(\d+)", screen).group(1))

    def lines(self):
        """The screen's lines up to the exit marker, trailing blanks removed."""
        text = self.screen().split("__ZM_EXIT__=")[0]
        return [line.rstrip() for line in text.rstrip().split("\n")]

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run_console(args, key="x", program=EXE, cwd=None):
    """Runs in a terminal, waits for the prompt, checks that the run waits, sends a key.
    Returns (exit code, screen lines before the exit marker)."""
    with Console(args, program=program, cwd=cwd) as console:
        console.wait_for(PROMPT)
        time.sleep(0.5)
        assert "__ZM_EXIT__" not in console.screen(), "the run did not wait for a key"
        console.send_key(key)
        code = console.exit_code()
        return code, console.lines()


def _quote(word):
    return "'" + word.replace("'", "'\\''") + "'"


def which(name):
    return shutil.which(name)


# --- the driver's registration -------------------------------------------------------------

CLSID = "{4c7a2e91-5b3d-4f08-9e6a-d21b7c4f3a85}"
CLASS_KEY_64 = "SOFTWARE\\Classes\\CLSID\\" + CLSID
CLASS_KEY_32 = "SOFTWARE\\Classes\\WOW6432Node\\CLSID\\" + CLSID
REG_TOOL = os.path.join(HELPERS, "reg_tool.exe")
DLL_X64 = os.path.join(BUILD, "payload", "zephronix_sdk_x64.dll")
DLL_X86 = os.path.join(BUILD, "x86", "payload", "zephronix_sdk_x86.dll")


class _RegToolServer:
    """One reg_tool that answers the tests' questions about the registry through a pipe (its
    serve command): a Wine program started for each of them costs a tenth of a second, and the
    tests ask thousands. It is started at the first question and ends with the test's process
    (its input closes); one that has ended meanwhile is started again."""

    def __init__(self):
        self.process = None

    @staticmethod
    def can_send(args):
        return all("\t" not in arg and "\n" not in arg for arg in args)

    def ask(self, args, timeout):
        for attempt in (1, 2):
            if self.process is None or self.process.poll() is not None:
                self.close()
                self.process = subprocess.Popen([WINE, REG_TOOL, "serve"], stdin=subprocess.PIPE,
                                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            try:
                self.process.stdin.write(("\t".join(args) + "\n").encode("utf-8"))
                self.process.stdin.flush()
                code, out, err = self._answer(timeout)
                return subprocess.CompletedProcess([REG_TOOL, *args], code, out, err)
            except (BrokenPipeError, EOFError):
                self.close()
                if attempt == 2:
                    raise

    def _answer(self, timeout):
        """Reads one answer: the line "CODE OUT ERR", then OUT and ERR bytes."""
        data = b""
        deadline = time.time() + timeout
        while True:
            header, newline, rest = data.partition(b"\n")
            if newline:
                code, out, err = map(int, header.split())
                if len(rest) >= out + err:
                    return code, rest[:out], rest[out:out + err]
            if not select.select([self.process.stdout], [], [], max(0.0, deadline - time.time()))[0]:
                raise subprocess.TimeoutExpired([REG_TOOL, "serve"], timeout)
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise EOFError("reg_tool serve ended")
            data += chunk

    def close(self):
        if self.process is None:
            return
        process, self.process = self.process, None
        with contextlib.suppress(OSError):
            process.stdin.close()
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        process.stdout.close()


_reg_tool_server = _RegToolServer()
atexit.register(_reg_tool_server.close)


def reg_get(key):
    """The REG_SZ default value of an HKLM key (64-bit view), or None."""
    result = run(["get", key], program=REG_TOOL)
    return result.stdout.decode("utf-8") if result.returncode == 0 else None


def _reg_tool(*args):
    """Runs reg_tool, which must succeed; a failure names its exit code, what it said and what
    else ran in the prefix."""
    result = run(list(args), program=REG_TOOL)
    assert result.returncode == 0, (f"reg_tool {' '.join(args)} ended with {result.returncode}; "
                                    f"errors {result.stderr!r}; running {prefix_processes()}")


def reg_set(key, value):
    _reg_tool("set", key, value)


def reg_set_named(key, name, value):
    """Writes VALUE as the REG_SZ value NAME of KEY (64-bit view), making the key when it is missing."""
    _reg_tool("set-named", key, name, value)


def reg_delete(key):
    _reg_tool("delete", key)


def reg_exists(key):
    return run(["exists", key], program=REG_TOOL).returncode == 0


def clear_registration():
    """Removes both class keys, as if the driver had never been registered."""
    reg_delete(CLASS_KEY_64)
    reg_delete(CLASS_KEY_32)


def regsvr32(dll, unregister=False):
    """Runs the system's regsvr32 silently on a Unix path; returns its exit code."""
    args = ["/s", "/u"] if unregister else ["/s"]
    return run([*args, to_windows(dll)], program="regsvr32.exe").returncode


def restart():
    """Wine's simulated restart (wineboot -r), which carries out the deletions and renames pending
    for the next restart."""
    run(["-r"], program="wineboot.exe")


# --- a first install --------------------------------------------------------------------

def exe_in(folder, exe=EXE):
    """A copy of the utility in a folder of the test's own, so its folder is the default."""
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, "zephronix_manager.exe")
    shutil.copy(exe, copy)
    return copy


def guids_masked(lines):
    """LINES with each GUID of a name of the run's own ("{...}") written as {GUID}."""
    return [re.sub(r"\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\}", "{GUID}", line) for line in lines]


def install_lines(folder, expanding, dlls=(DLL_X64, DLL_X86), exe=EXE):
    """The install's own log lines for a first install into FOLDER (the version folder) by a copy
    of EXE that embeds DLLS (the built x64 and x86 DLL); compare them with guids_masked lines."""
    x64, x86 = (to_windows(os.path.join(folder, os.path.basename(dll))) for dll in dlls)
    x64_size, x86_size = (os.path.getsize(dll) for dll in dlls)
    kept = to_windows(os.path.join(folder, "zephronix_manager.exe"))
    return [
        "Info: Starting install",
        "Info: Initialize COM",
        "Info: Found: ZEPHRONIX 64bit DLL not installed.",
        "Info: Found: ZEPHRONIX 32bit DLL not installed.",
        f"Info: Expanding: {expanding}",
        f"Info: Expanded: {expanding}",
        f"Info: Install path: {to_windows(folder)}",
        f"Info: Created: {to_windows(folder)}",
        f"Info: Staged: {x64}.{{GUID}}.new bytes: {x64_size}",
        f"Info: Staged: {x86}.{{GUID}}.new bytes: {x86_size}",
        f"Info: Staged: {kept}.{{GUID}}.new bytes: {os.path.getsize(exe)}",
        f"Info: Written: {x64} bytes: {x64_size}",
        f"Info: Written: {x86} bytes: {x86_size}",
        f"Info: Written: {kept} bytes: {os.path.getsize(exe)}",
        f"Info: Registered: {x64}",
        f"Info: Registered: {x86}",
        "Info: Listed in Apps & features: HKEY_LOCAL_MACHINE\\" + UNINSTALL_ENTRY,
        "Info: Registered the event source: HKEY_LOCAL_MACHINE\\" + EVENT_SOURCE,
        "Info: Uninitialize COM",
        "Info: Exiting install",
    ]


# --- uninstall: scratch folders for driver files, a DLL that refuses -----------------------

REFUSING_DLL = os.path.join(HELPERS, "zm_refusing.dll")  # DllRegisterServer/DllUnregisterServer fail


def scratch_folder(test):
    """A new folder (its name holds a space) on the C: drive, which only the running user can
    change, removed with whatever is left in it when the test ends. The uninstall runs no DLL in
    a folder that others can change, and Wine shows /tmp as one."""
    os.makedirs(WORK_ROOT, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="zm uninstall ", dir=WORK_ROOT)
    os.chmod(folder, 0o755)
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


def place(dll, folder, name=None):
    """Copies a DLL into a folder, under its own name unless another is given; returns the copy."""
    target = os.path.join(folder, name or os.path.basename(dll))
    shutil.copyfile(dll, target)
    return target


# --- images, resources and the status report -----------------------------------------------

RESOURCE_TOOL = os.path.join(HELPERS, "resource_tool.exe")


def resource_bytes(image, res_type, name):
    """The bytes of resource RES_TYPE/NAME (language 1033) of a built image, or None."""
    result = run(["raw", to_windows(image), str(res_type), str(name)], program=RESOURCE_TOOL)
    return result.stdout if result.returncode == 0 else None


def version_lines(image):
    """What the system's version API reads from an image, one "name value" line each."""
    result = run(["version", to_windows(image)], program=RESOURCE_TOOL)
    return out_text(result).split("\r\n")[:-1]


def version_blocks(data):
    """Walks a raw VS_VERSIONINFO resource: yields (key path, value bytes) for every block."""
    import struct

    def align(offset):
        return (offset + 3) & ~3

    def walk(offset, end, path):
        while offset + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", data, offset)
            if length == 0:
                return
            key_end = offset + 6
            while data[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = data[offset + 6:key_end].decode("utf-16-le")
            value_start = align(key_end + 2)
            value_size = value_length * 2 if kind == 1 else value_length
            yield path + [key], data[value_start:value_start + value_size]
            yield from walk(align(value_start + value_size), offset + length, path + [key])
            offset = align(offset + length)

    yield from walk(0, len(data), [])


def imported_dlls(image, objdump="x86_64-w64-mingw32-objdump"):
    """The names of the DLLs an image imports, as objdump lists them."""
    text = subprocess.run([objdump, "-p", image], capture_output=True, check=True).stdout.decode()
    return re.findall(r"DLL Name: (\S+)", text)


def system_dll_names():
    """Lower-case names of the system's DLLs: those that Wine puts into the prefix's system32."""
    return {name.lower() for name in os.listdir(os.path.join(PREFIX, "drive_c", "windows", "system32"))}


def folder_tree(root):
    """Every file and folder below ROOT with its size and modification time, to see changes."""
    tree = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            tree[os.path.relpath(path, root)] = (info.st_size, info.st_mtime_ns)
    return tree


def system_folders():
    """The three folders that the utility's tokens stand for, as the Windows environment
    variables of the prefix name them, in the order the status report lists them."""
    result = run(["/c", "echo %ProgramData%^|%LOCALAPPDATA%^|%ProgramFiles%"], program="cmd.exe")
    program_data, local_app_data, program_files = out_text(result).strip().split("|")
    return [("%ProgramData%", program_data), ("%LocalAppData%", local_app_data),
            ("%ProgramFiles%", program_files)]


# --- exit codes, read whole -----------------------------------------------------------------

EXIT_CODE = os.path.join(HELPERS, "exit_code.exe")


def run_code(args, program=EXE, command_line=None, cwd=None):
    """Runs a program from a Windows parent, which sees its whole exit code (a Unix parent of
    Wine gets only the low 8 bits). COMMAND_LINE, when given, follows the program's path as it
    stands, quoting slips included. Returns (exit code, standard output before the code line)."""
    line = subprocess.list2cmdline([to_windows(program)])
    line += " " + (command_line if command_line is not None else subprocess.list2cmdline(args))
    return run_line_code(line, cwd=cwd)


def run_line_code(line, cwd=None):
    """Runs a whole Windows command line from a Windows parent; returns (exit code, standard
    output before the code line)."""
    result = run([line], program=EXIT_CODE, cwd=cwd)
    text = out_text(result)
    found = re.search(r"exit code: (-?\d+)\r\n$", text)
    assert found, (f"exit_code.exe ended with {result.returncode}; output {text!r}; errors {result.stderr!r}; "
                   f"running {prefix_processes()}")
    return int(found.group(1)), text[:found.start()]


@contextlib.contextmanager
def holding(program, *args):
    """Runs a helper that prints "holding" once it holds something (a file, the lock, the
    loaded driver) and keeps holding it until its standard input ends."""
    holder = subprocess.Popen([WINE, program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        lines = []
        for line in holder.stdout:
            lines.append(line)
            if line.strip() == b"holding":
                break
        assert lines and lines[-1].strip() == b"holding", lines
        yield
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
        holder.stdout.close()


def busy_base(base):
    """A folder BASE whose version folder holds somebody's file, so that an install into BASE
    falls back to BASE itself; returns BASE."""
    os.makedirs(os.path.join(base, "1_3_11"))
    with open(os.path.join(base, "1_3_11", "busy.txt"), "w") as f:
        f.write("in use")
    return base


def fresh_work(test, work):
    """A test starts with no registration and an empty folder WORK holding a copy of the utility
    (returned); both, and what an install tells Windows, are cleaned up when it ends."""
    clear_registration()
    clear_product_keys()
    shutil.rmtree(work, ignore_errors=True)
    test.addCleanup(shutil.rmtree, work, True)
    test.addCleanup(clear_registration)
    test.addCleanup(clear_product_keys)
    return exe_in(os.path.join(work, "tools"))


@contextlib.contextmanager
def tmpfs_drive(test, options, letter, below):
    """A tmpfs mounted in a new folder below BELOW and shown to Wine as drive LETTER (a volume
    mounted into a folder is a mount point on the way, which the install refuses). Yields the
    Unix folder it is mounted on."""
    mount = tempfile.mkdtemp(prefix="zm-mount-", dir=below)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", mount], capture_output=True)
    if mounted.returncode != 0:
        test.fail("mounting a tmpfs needs root here: " + mounted.stderr.decode().strip())
    drive = os.path.join(PREFIX, "dosdevices", letter.lower() + ":")
    if os.path.lexists(drive):
        os.remove(drive)
    os.symlink(mount, drive)
    try:
        yield mount
    finally:
        os.remove(drive)
        subprocess.run(["umount", "-l", mount], capture_output=True)
        with contextlib.suppress(OSError):
            os.rmdir(mount)


def run_paused(test, program, args, step, below, while_paused, log=("--logfile",), stdout=subprocess.DEVNULL):
    """Runs PROGRAM, a test build of the utility, with ARGS and its log on (LOG: the words that ask
    for it), holds it at STEP while WHILE_PAUSED() runs, then lets it go on; its output goes to
    STDOUT. Returns its exit code (cut to its low 8 bits)."""
    pause = tempfile.mkdtemp(prefix="zm-pause-", dir=below)
    run = subprocess.Popen([WINE, to_windows(program), *args, *log], stdin=subprocess.DEVNULL,
                           stdout=stdout, stderr=subprocess.DEVNULL,
                           env=dict(os.environ, ZM_PAUSE_AT=step, ZM_PAUSE_DIR=to_windows(pause)))
    try:
        deadline = time.time() + 120
        while not os.path.exists(os.path.join(pause, "paused")) and time.time() < deadline:
            time.sleep(0.1)
        test.assertTrue(os.path.exists(os.path.join(pause, "paused")), "the run never reached the step")
        while_paused()
    finally:
        # Let the run go on whatever happened meanwhile, so that it ends before its folder goes.
        open(os.path.join(pause, "go"), "w").close()
        try:
            code = run.wait(timeout=180)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
            shutil.rmtree(pause, ignore_errors=True)
    return code


def fill(folder):
    """Writes a file into FOLDER until its disc is full."""
    with open(os.path.join(folder, "filler"), "wb") as f:
        with contextlib.suppress(OSError):
            while True:
                f.write(b"\0" * 65536)
                f.flush()


# --- what Windows knows of the install: the Apps & features entry, the event source ----------

UNINSTALL_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
UNINSTALL_ENTRY = UNINSTALL_KEY + "\\ZEPHRONIX"
EVENT_SOURCE = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ZEPHRONIX"
VENDOR_KEY = "SOFTWARE\\Vexa\\ZEPHRONIX"


def reg_values(key):
    """The values of an HKLM key (64-bit view) by name: text as stored, DWORDs as ints, lists of
    texts as lists; None when the key is missing."""
    result = run(["values", key], program=REG_TOOL)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.decode("utf-8").split("\n")[:-1]:
        name, _, typed = line.partition("=")
        kind, _, data = typed.partition(":")
        values[name] = int(data) if kind == "dword" else data.split("\t") if kind == "multi_sz" else data
    return values


def entries_named(text):
    """The Apps & features entries (keys under Uninstall) whose DisplayName holds TEXT."""
    result = run(["subkeys", UNINSTALL_KEY], program=REG_TOOL)
    names = result.stdout.decode("utf-8").split("\n")[:-1]
    return [name for name in names if text in (reg_values(UNINSTALL_KEY + "\\" + name) or {}).get("DisplayName", "")]


def clear_product_keys():
    """Removes the Apps & features entry and the event source, as if nothing had been installed."""
    reg_delete(UNINSTALL_ENTRY)
    reg_delete(EVENT_SOURCE)
