"""What Windows knows of an install: the copy of the utility that the install keeps beside the
DLLs, the one Apps & features entry that runs it, and the uninstall that an administrator or a
fleet tool starts from that entry, which removes everything, its own file included (that one at
the restart, carried out by Wine's simulated restart, `wineboot -r`)."""
import math
import os
import shutil
import struct
import time
import unittest

import harness as h

WORK = h.work_dir("e2e-apps-entry")
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"
KEPT = "zephronix_manager.exe"
PROBE_X64 = os.path.join(h.HELPERS, "com_probe_x64.exe")
PROBE_X86 = os.path.join(h.HELPERS_X86, "com_probe_x86.exe")
SESSION_MANAGER = "SYSTEM\\CurrentControlSet\\Control\\Session Manager"
# Windows parents that start the entry's uninstall string and wait for it: a program (as Apps &
# features and winget do), and the 32-bit shell of a 32-bit agent.
PARENTS = {"program": "{}", "32-bit cmd": 'C:\\windows\\syswow64\\cmd.exe /c "{}"'}


def pending_deletions():
    """The files that Windows deletes at the next restart, as Windows paths."""
    texts = (h.reg_values(SESSION_MANAGER) or {}).get("PendingFileRenameOperations", [])
    return [text[len("\\??\\"):] for text in texts if text.startswith("\\??\\")]


class AppsEntry(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        self.base = os.path.join(WORK, "Program Files", "ZEPHRONIX")
        self.other_base = os.path.join(WORK, "Other", "ZEPHRONIX")
        h.reg_delete(h.VENDOR_KEY)
        self.addCleanup(h.reg_delete, h.VENDOR_KEY)
        self.started = time.strftime("%Y%m%d")  # the local date, as Wine's local time is the host's

    def folder(self, base=None):
        return os.path.join(base or self.base, "1_3_11")

    def install(self, base=None, program=None, code=0):
        result, out = h.run_code(["--install", "--path", h.to_windows(base or self.base)], program=program or self.exe)
        self.assertEqual(result, code, out)
        return out

    def assertEntryFor(self, base):
        """One entry, for this release installed below BASE, whose uninstall runs the kept copy."""
        folder = self.folder(base)
        kept = os.path.join(folder, KEPT)
        self.assertEqual(h.entries_named("ZEPHRONIX"), ["ZEPHRONIX"])
        with open(kept, "rb") as f, open(self.exe, "rb") as running:
            self.assertEqual(f.read(), running.read())
        size = sum(os.path.getsize(os.path.join(folder, name)) for name in (X64, X86, KEPT))
        command = f'"{h.to_windows(kept)}" --uninstall --logfile'
        values = h.reg_values(h.UNINSTALL_ENTRY)
        # The day of the install, YYYYMMDD in local time (the day the test started, or the next).
        self.assertIn(values.pop("InstallDate"), {self.started, time.strftime("%Y%m%d")})
        # VersionMajor and VersionMinor: the first two numbers of the exe's file version.
        version = next(line.split()[1] for line in h.version_lines(self.exe) if line.startswith("FileVersion "))
        self.assertEqual(version, "1.3.11.0")
        major, minor = (int(number) for number in version.split(".")[:2])
        self.assertEqual(values, {
            "DisplayName": "ZEPHRONIX Force Feedback Driver",
            "DisplayVersion": "1.3.11",
            "VersionMajor": major,
            "VersionMinor": minor,
            "Publisher": "Vexa Systems",
            "InstallLocation": h.to_windows(folder),
            "DisplayIcon": h.to_windows(kept) + ",0",
            "EstimatedSize": math.ceil(size / 1024),
            "NoModify": 1,
            "NoRepair": 1,
            "UninstallString": command,
            "QuietUninstallString": command,
        })
        self.assertEqual(h.reg_values(h.EVENT_SOURCE), {
            "EventMessageFile": h.to_windows(kept),
            "TypesSupported": 7,
        })
        self.assertEqual(sorted(os.listdir(folder)), [KEPT, X64, X86])
        self.assertEqual(h.reg_get(h.CLASS_KEY_64), h.to_windows(os.path.join(folder, X64)))
        self.assertEqual(h.reg_get(h.CLASS_KEY_32), h.to_windows(os.path.join(folder, X86)))

    def assertNothingLeft(self):
        for key in (h.CLASS_KEY_64, h.CLASS_KEY_32, h.UNINSTALL_ENTRY, h.EVENT_SOURCE, h.VENDOR_KEY):
            self.assertFalse(h.reg_exists(key), key)
        self.assertEqual(h.entries_named("ZEPHRONIX"), [])
        for base in (self.base, self.other_base):
            self.assertFalse(os.path.exists(base), h.folder_tree(os.path.dirname(base)))

    def test_one_entry_whatever_is_installed_where(self):
        # (what happens, the folder that the entry names afterwards)
        self.install()
        self.assertEntryFor(self.base)
        first = h.folder_tree(self.folder())

        # The same release again: nothing to write, the kept copy included.
        out = self.install()
        self.assertNotIn("Info: Written: " + h.to_windows(os.path.join(self.folder(), KEPT)), out)
        self.assertEntryFor(self.base)
        self.assertEqual(h.folder_tree(self.folder()), first)

        # Run from the kept copy itself: it is already where it would be copied to.
        kept = os.path.join(self.folder(), KEPT)
        out = self.install(program=kept)
        self.assertEntryFor(self.base)

        # The kept copy without --path, as a repair by hand runs it: its own folder is the install
        # folder, the same release in place, and nothing is written.
        code, out = h.run_code(["--install"], program=kept)
        self.assertEqual(code, 0, out)
        self.assertIn("Info: Install path: " + h.to_windows(self.folder()), out)
        self.assertEntryFor(self.base)
        self.assertEqual(h.folder_tree(self.folder()), first)

        # Moved to another folder: one entry, for the new folder; the old copy and its folders go.
        out = self.install(self.other_base)
        self.assertIn("Info: Previous copy: " + h.to_windows(kept), out)
        self.assertEntryFor(self.other_base)
        self.assertFalse(os.path.exists(self.folder()))
        for probe in (PROBE_X64, PROBE_X86):
            result = h.run([], program=probe)
            self.assertEqual(result.returncode, 0, h.out_text(result))

    def test_the_entry_shows_the_exes_own_icon(self):
        # Sizes for every view of Settings, Programs and Features and Explorer: 16 to 48 pixels as
        # bitmaps, 256 as PNG.
        group = h.resource_bytes(self.exe, 14, 1)  # RT_GROUP_ICON 1, the exe's first icon
        self.assertIsNotNone(group)
        count = struct.unpack_from("<HHH", group)[2]
        sizes = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)[0] or 256 for i in range(count)]
        self.assertEqual(sizes, [16, 24, 32, 48, 256])
        self.install()
        # What the shell takes from the entry's DisplayIcon: the kept copy's first icon, large and small.
        result = h.run(["icon", h.reg_values(h.UNINSTALL_ENTRY)["DisplayIcon"]], program=h.RESOURCE_TOOL)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(h.out_text(result).split("\r\n")[:3], ["icons 1", "large 32x32", "small 16x16"])

    def test_the_uninstall_string_removes_everything_from_either_parent(self):
        h.restart()  # whatever other runs left for the restart goes first
        for parent, line in PARENTS.items():
            with self.subTest(parent):
                self.install()
                command = h.reg_values(h.UNINSTALL_ENTRY)["QuietUninstallString"]
                code, out = h.run_line_code(line.format(command))
                self.assertEqual(code, 0, out)
                log = h.read_log()
                self.assertIn("Info: Removed the Apps & features entry: HKEY_LOCAL_MACHINE\\" + h.UNINSTALL_ENTRY, log)
                self.assertNothingLeft()
                # The running copy left its folder for the Windows folder's Temp, and goes from there at
                # the restart; nothing else of ours waits for it.
                moved = [path for path in pending_deletions() if KEPT in path]
                self.assertEqual(len(moved), 1, pending_deletions())
                folder, name = moved[0].rsplit("\\", 1)
                self.assertEqual(folder.lower(), "c:\\windows\\temp")
                self.assertTrue(name.startswith(KEPT + ".{"), name)
                in_temp = os.path.join(h.DRIVE_C, "windows", "temp", name)
                with open(in_temp, "rb") as f, open(self.exe, "rb") as running:
                    self.assertEqual(f.read(), running.read())
                self.assertFalse(any("ZEPHRONIX" in path for path in pending_deletions()), pending_deletions())
                h.restart()
                self.assertFalse(os.path.exists(in_temp))

    def test_an_uninstall_from_elsewhere_removes_the_kept_copy_too(self):
        self.install()
        code, out = h.run_code(["--uninstall"], program=self.exe)
        self.assertEqual(code, 0, out)
        self.assertIn("Info: Deleted: " + h.to_windows(os.path.join(self.folder(), KEPT)), out)
        self.assertNothingLeft()
        self.assertFalse(any(KEPT in path for path in pending_deletions()), pending_deletions())

    def test_an_uninstall_started_from_a_shell_in_the_install_folder_removes_it(self):
        # The run's current folder is the install folder, which its own handle to that folder would
        # keep from going: the kept copy, and the exe from elsewhere. Started from Unix, so that no
        # Windows parent has its current folder there too.
        for case, program in (("the kept copy", lambda: os.path.join(self.folder(), KEPT)),
                              ("the exe from elsewhere", lambda: self.exe)):
            with self.subTest(case):
                self.install()
                result = h.run(["--uninstall"], program=program(), cwd=self.folder())
                self.assertEqual(result.returncode, 0, h.out_text(result))
                self.assertNothingLeft()
        h.restart()  # the kept copy, moved to the Windows folder's Temp, goes

    def test_an_uninstall_that_leaves_a_class_key_keeps_the_entry_to_run_again(self):
        self.install()
        # Somebody's registration in the 64-bit view: the uninstall leaves it, so it has not
        # reached its end, and the entry stays for another go.
        h.reg_set(h.CLASS_KEY_64, "\\\\server\\share\\" + X64)
        kept = os.path.join(self.folder(), KEPT)
        code, out = h.run_line_code(h.reg_values(h.UNINSTALL_ENTRY)["QuietUninstallString"])
        self.assertEqual(code, 1603, out)
        self.assertTrue(os.path.exists(kept))
        self.assertEqual(h.reg_values(h.UNINSTALL_ENTRY)["InstallLocation"], h.to_windows(self.folder()))
        h.reg_delete(h.CLASS_KEY_64)
        code, out = h.run_line_code(h.reg_values(h.UNINSTALL_ENTRY)["QuietUninstallString"])
        self.assertEqual(code, 0, out)
        self.assertNothingLeft()

    def test_somebodys_exe_under_the_kept_copys_name_stops_a_fallback_install(self):
        # The version folder is busy, so the install would go into the base folder itself, where
        # a file of somebody's has the kept copy's name.
        base = h.busy_base(self.base)
        theirs = os.path.join(base, KEPT)
        with open(theirs, "wb") as f:
            f.write(b"somebody's program")
        code, out = h.run_code(["--install", "--path", h.to_windows(base)], program=self.exe)
        self.assertEqual(code, 1603, out)
        self.assertIn("Error: A file that this utility did not write is in the way: " + h.to_windows(theirs), out)
        with open(theirs, "rb") as f:
            self.assertEqual(f.read(), b"somebody's program")
        self.assertFalse(h.reg_exists(h.UNINSTALL_ENTRY))
        shutil.rmtree(self.base)


if __name__ == "__main__":
    unittest.main()
