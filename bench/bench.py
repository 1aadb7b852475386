"""Measures the utility against the work it cannot avoid, in one run on this machine.

  install+uninstall cycle  vs  regsvr32 register+unregister of the same two DLLs, started
                               from one Windows program (regsvr32_cycle.exe), as the
                               utility starts it, and
                               vs  the same four regsvr32 runs, each started from Unix (a Wine
                               start each)
  the install's two halves    files: from the start until the last file is written (the kept
                               copy); registrations: from then until the second registration is
                               read back; read from the times at which the log file's lines appear
  --status                 vs  starting a Windows program that does nothing, and
                               vs  one that opens a console the same way and prints a line
  --verify                 vs  the program that does nothing, both with their output redirected
                               to a file, as a detection script runs it, after an install

Prints the median time of each, the ratios, and the utility's peak memory (the peak
resident size of its Wine process)."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
WINE = os.path.join(ROOT, "scripts", "wine.sh")
# What ships: the release tree's exe and DLLs, without the test tree's run-time checks.
RELEASE = os.path.join(BUILD, "release")
EXE = os.path.join(RELEASE, "app", "zephronix_manager.exe")
NOOP = os.path.join(BUILD, "tests", "helpers", "noop.exe")
CONSOLE_NOOP = os.path.join(BUILD, "tests", "helpers", "console_noop.exe")
REGSVR32_CYCLE = os.path.join(BUILD, "tests", "helpers", "regsvr32_cycle.exe")
DLLS = [os.path.join(RELEASE, "payload", "zephronix_sdk_x64.dll"),
        os.path.join(RELEASE, "x86", "payload", "zephronix_sdk_x86.dll")]
# On the prefix's C: drive: the utility refuses to install below a folder that users without
# administrator rights can change, and Wine shows /tmp, where a clone may sit, as one.
DRIVE_C = os.path.join(BUILD, "wineprefix", "drive_c")
WORK = os.path.join(DRIVE_C, "zm-bench")


def win(path):
    if path.startswith(DRIVE_C + os.sep):
        return "C:" + path[len(DRIVE_C):].replace("/", "\\")
    return "Z:" + path.replace("/", "\\")


def run(program, *args, output=subprocess.DEVNULL, watch=None):
    """Runs one Windows program, which must succeed; returns (seconds, peak resident KiB). OUTPUT
    receives its standard output. With WATCH, a log file that the run writes, also returns when
    each of its lines first appeared, in seconds from the start."""
    start = time.perf_counter()
    process = subprocess.Popen([WINE, program, *args], stdin=subprocess.DEVNULL, stdout=output,
                               stderr=subprocess.DEVNULL)
    seen = {}
    if watch is not None:
        # The utility writes each line of its log file before its next step; a look every two
        # milliseconds dates each line to within that.
        while os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
            note_lines(watch, seen, time.perf_counter() - start)
            time.sleep(0.002)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        # A failing 32-bit half would make every figure meaningless.
        sys.exit(f"{os.path.basename(program)} {' '.join(args)} exited with {process.returncode}")
    elapsed = time.perf_counter() - start
    if watch is not None:
        note_lines(watch, seen, elapsed)
        return elapsed, usage.ru_maxrss, seen
    return elapsed, usage.ru_maxrss


def note_lines(path, seen, now):
    """Adds to SEEN each whole line of the file at PATH that it does not hold yet, at NOW."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError:
        return
    for line in text.split("\n")[:-1]:
        seen.setdefault(line.rstrip("\r"), now)


def halves(seen):
    """The install's files and registrations halves, in seconds, from the times of its log lines."""
    def at(prefix, name):
        times = [t for line, t in seen.items() if line.startswith(prefix) and f"\\{name} " in line + " "]
        if not times:
            sys.exit(f"the install's log has no line {prefix}...{name}: {sorted(seen)}")
        return times[0]
    written = at("Info: Written: ", "zephronix_manager.exe")  # "Written: FILE bytes: N"
    registered = at("Info: Registered: ", "zephronix_sdk_x86.dll")
    return written, registered - written


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    os.environ["WINEPREFIX"] = os.path.join(BUILD, "wineprefix")
    subprocess.run([WINE, "--prepare"], check=True)
    os.environ["ZM_WINE_READY"] = "1"
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    shutil.copy(EXE, os.path.join(WORK, "zephronix_manager.exe"))
    exe = win(os.path.join(WORK, "zephronix_manager.exe"))  # started as C:\..., so it installs there
    copies = []
    for dll in DLLS:
        shutil.copy(dll, WORK)
        copies.append(win(os.path.join(WORK, os.path.basename(dll))))

    log = os.path.join(WORK, "install.log")
    cycle, anchor, bare, status, noop, console_noop, peak = [], [], [], [], [], [], 0
    files, registrations, verify, quiet_noop = [], [], [], []
    for _ in range(n):
        if os.path.exists(log):
            os.remove(log)  # the last install's lines would date from this one's start
        t1, m1, seen = run(exe, "--install", "--logfile", win(log), watch=log)
        written, registering = halves(seen)
        files.append(written)
        registrations.append(registering)
        # Detection runs --verify on an installed machine with its output captured.
        with tempfile.TemporaryFile() as output:
            t, m = run(exe, "--verify", output=output)
        verify.append(t)
        peak = max(peak, m)
        with tempfile.TemporaryFile() as output:
            quiet_noop.append(run(NOOP, output=output)[0])
        t2, m2 = run(exe, "--uninstall")
        cycle.append(t1 + t2)
        peak = max(peak, m1, m2)
        total = 0.0
        for dll in copies:
            total += run("regsvr32.exe", "/s", dll)[0]
            total += run("regsvr32.exe", "/s", "/u", dll)[0]
        bare.append(total)
        anchor.append(run(REGSVR32_CYCLE, *copies)[0])
        t, m = run(exe, "--status")
        status.append(t)
        peak = max(peak, m)
        noop.append(run(NOOP)[0])
        console_noop.append(run(CONSOLE_NOOP)[0])
    shutil.rmtree(WORK, ignore_errors=True)

    def show(name, values):
        print(f"{name:40s} median {statistics.median(values) * 1000:8.1f} ms")

    def ratio(name, values, anchor_values):
        print(f"ratio {name:55s} {statistics.median(values) / statistics.median(anchor_values):.2f}")

    print(f"{n} runs each")
    show("install+uninstall (utility)", cycle)
    show("  install: files", files)
    show("  install: registrations", registrations)
    show("regsvr32 from one Windows program", anchor)
    show("regsvr32 started from Unix (bare)", bare)
    show("--status (utility)", status)
    show("do-nothing program", noop)
    show("console-opening do-nothing program", console_noop)
    show("--verify, output to a file (utility)", verify)
    show("do-nothing program, output to a file", quiet_noop)
    ratio("install+uninstall / regsvr32 from one Windows program:", cycle, anchor)
    ratio("install+uninstall / bare regsvr32 started from Unix:", cycle, bare)
    ratio("--status / do-nothing program:", status, noop)
    ratio("--status / console-opening program:", status, console_noop)
    ratio("--verify / do-nothing program:", verify, quiet_noop)
    print(f"{'peak memory of the utility:':61s} {peak / 1024:.1f} MiB (resident, Wine process)")

if __name__ == "__main__":
    main()
