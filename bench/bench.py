"""Measures the utility against the work it cannot avoid, in one run on this machine.

  install+uninstall cycle  vs  regsvr32 register+unregister of the same two DLLs, started
                               from one Windows program (regsvr32_cycle.exe), as the
                               utility starts it, and
                               vs  the same four regsvr32 runs, each started from Unix (a Wine
                               start each)
  --status                 vs  starting a Windows program that does nothing, and
                               vs  one that opens a console the same way and prints a line

Prints the median time of each, the ratios, and the utility's peak memory (the peak
resident size of its Wine process)."""
import os
import shutil
import statistics
import subprocess
import sys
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


def run(program, *args):
    """Runs one Windows program, which must succeed; returns (seconds, peak resident KiB)."""
    start = time.perf_counter()
    process = subprocess.Popen([WINE, program, *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        # A failing 32-bit half would make every figure meaningless.
        sys.exit(f"{os.path.basename(program)} {' '.join(args)} exited with {process.returncode}")
    return time.perf_counter() - start, usage.ru_maxrss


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

    cycle, anchor, bare, status, noop, console_noop, peak = [], [], [], [], [], [], 0
    for _ in range(n):
        t1, m1 = run(exe, "--install")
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
    show("regsvr32 from one Windows program", anchor)
    show("regsvr32 started from Unix (bare)", bare)
    show("--status (utility)", status)
    show("do-nothing program", noop)
    show("console-opening do-nothing program", console_noop)
    ratio("install+uninstall / regsvr32 from one Windows program:", cycle, anchor)
    ratio("install+uninstall / bare regsvr32 started from Unix:", cycle, bare)
    ratio("--status / do-nothing program:", status, noop)
    ratio("--status / console-opening program:", status, console_noop)
    print(f"{'peak memory of the utility:':61s} {peak / 1024:.1f} MiB (resident, Wine process)")

if __name__ == "__main__":
    main()
