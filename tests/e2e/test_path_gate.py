"""Whatever names a path to the elevated run (a class key, the record of a run, --logfile), the
run deletes, moves, schedules, vouches for or writes into it only when no folder on the way is a
link or can be changed by others, and the file itself is no link. Links are Unix symbolic links
(a junction under Wine), "others" a world-writable folder; the administrator's files that must
survive lie in folders that only the running user may change."""
import os
import shutil
import tempfile
import unittest

import harness as h

WORK = h.work_dir("e2e-path-gate")
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"
STOPS = os.path.join(h.HELPERS, "zephronix_manager_stops.exe")
HOLD_FILE = os.path.join(h.HELPERS, "hold_file.exe")
RECORD = "SOFTWARE\\Vexa\\ZEPHRONIX"
RUN_RECORD = RECORD + "\\Run"
SESSION_MANAGER = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"
STOPPED = 99  # the exit code of a run that the test build stopped
ADMIN_ONLY_KEY = "O:BAD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)"
# (what is wrong with the record's key, its owner and DACL)
UNTRUSTED_KEYS = [
    ("users may write it", "O:BAD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KA;;;BU)"),
    ("users own it", "O:BUD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)"),
    ("authenticated users may set values", "O:BAD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;0x2;;;AU)"),
]
UNTRUSTED_LINE = ("Warning: Users without administrator rights can change the record of the runs, so nothing in it "
                  "is acted on: HKEY_LOCAL_MACHINE\\" + RECORD)


def win(path):
    return h.to_windows(path)


def folder(*parts, mode=0o755):
    """A folder of the test's own; MODE 0755: only the running user may change it."""
    path = os.path.join(WORK, *parts)
    os.makedirs(path, exist_ok=True)
    os.chmod(WORK, 0o755)
    os.chmod(path, mode)
    return path


def precious(*parts, data=b"the administrator's own"):
    """A file of the administrator's, in a folder that only they may change."""
    path = os.path.join(folder(*parts[:-1]), parts[-1])
    with open(path, "wb") as f:
        f.write(data)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pending():
    result = h.run(["query", SESSION_MANAGER, "/v", "PendingFileRenameOperations"], program="reg.exe")
    return h.out_text(result).lower()


def reg_tool(*args):
    result = h.run(list(args), program=h.REG_TOOL)
    assert result.returncode == 0, (args, result.stderr)


class Gate(unittest.TestCase):
    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        os.chmod(WORK, 0o755)
        h.reg_delete(RECORD)
        self.addCleanup(h.reg_delete, RECORD)

    def run_ok(self, *args, code=0, exe=None):
        result, out = h.run_code(list(args), program=exe or self.exe)
        self.assertEqual(result, code, out)
        return out.split("\r\n")


class PreviousCopy(Gate):
    """The copy that an install finds registered is deleted once the new one works: never
    through a link, nor in a folder that others can change, held open or not."""

    def test_a_previous_copy_that_fails_the_gate_is_neither_deleted_nor_scheduled(self):
        admin = os.path.join(WORK, "admin")
        # (case, the registered folder as a Unix path, the file there, the Warning's reason, its detail,
        #  whether a program holds the file open)
        cases = []
        for held in (False, True):
            cases.append(("folder link", os.path.join(WORK, "legacy"), "A folder above it is a link",
                          " (link: {})".format(win(os.path.join(WORK, "legacy"))), held))
        cases.append(("folder users can change", os.path.join(WORK, "shared"),
                      "Users without administrator rights can change a folder above it",
                      " (folder: {})".format(win(os.path.join(WORK, "shared"))), False))
        cases.append(("file link", os.path.join(WORK, "filelink"), "It is a link", "", False))
        for what, registered_folder, reason, detail, held in cases:
            with self.subTest(what=what, held=held):
                shutil.rmtree(admin, ignore_errors=True)
                target = precious("admin", X64)
                if what == "folder link":
                    os.symlink(admin, registered_folder)
                elif what == "folder users can change":
                    folder("shared", mode=0o777)
                    shutil.copyfile(target, os.path.join(registered_folder, X64))
                    target = os.path.join(registered_folder, X64)
                else:
                    folder("filelink")
                    os.symlink(target, os.path.join(registered_folder, X64))
                registered = win(os.path.join(registered_folder, X64))
                h.reg_set(h.CLASS_KEY_64, registered)
                h.reg_set(h.CLASS_KEY_64 + "\\InprocServer32", registered)

                ok = folder("ok")
                if held:
                    with h.holding(HOLD_FILE, win(target), "--exclusive"):
                        lines = self.run_ok("--install", "--path", win(ok))
                else:
                    lines = self.run_ok("--install", "--path", win(ok))
                self.assertIn(f"Warning: {reason}, so it is not deleted: {registered}{detail}", lines)
                self.assertNotIn(f"Info: Previous copy: {registered}", lines)
                self.assertNotIn(f"Info: Deleted: {registered}", lines)
                self.assertEqual(read(target), b"the administrator's own")
                self.assertNotIn(registered.lower(), pending())
                self.assertNotIn(win(admin).lower(), pending())
                self.assertEqual(h.reg_get(h.CLASS_KEY_64), win(os.path.join(ok, "1_3_11", X64)))

                self.run_ok("--uninstall")  # nothing it left for later runs names the file either
                self.assertEqual(read(target), b"the administrator's own")
                for path in (registered_folder, os.path.join(WORK, "ok")):
                    if os.path.islink(path):
                        os.remove(path)
                    else:
                        shutil.rmtree(path, ignore_errors=True)

    def test_a_previous_copy_that_passes_is_deleted_with_its_folder(self):
        old = folder("old")
        self.run_ok("--install", "--path", win(old))
        lines = self.run_ok("--install", "--path", win(folder("new")))
        previous = win(os.path.join(old, "1_3_11", X64))
        self.assertIn(f"Info: Previous copy: {previous}", lines)
        self.assertIn(f"Info: Deleted: {previous}", lines)
        self.assertFalse(os.path.exists(os.path.join(old, "1_3_11")))


class StoppedUninstall(Gate):
    def test_the_next_run_does_not_delete_what_a_stopped_uninstall_refused(self):
        stops = h.exe_in(os.path.join(WORK, "builds"), STOPS)
        admin = precious("admin", X86, data=read(h.DLL_X86))
        os.symlink(os.path.dirname(admin), os.path.join(WORK, "legacy2"))
        through = win(os.path.join(WORK, "legacy2", X86))
        h.reg_set(h.CLASS_KEY_32, through)
        h.reg_set(h.CLASS_KEY_32 + "\\InprocServer32", through)

        # A stopped run flushes nothing of its own: its log file keeps every line up to the stop.
        h.remove_log()
        result = h.run(["--uninstall", "--logfile"], program=stops, env={"ZM_STOP_AT": "unregistered-one"})
        self.assertEqual(result.returncode, STOPPED, h.out_text(result))
        self.assertIn(f"Warning: A folder above it is a link, so it is not run: {through} "
                      f"(link: {win(os.path.join(WORK, 'legacy2'))})", h.log_lines(h.read_log()))
        self.assertTrue(h.reg_exists(RUN_RECORD), "the run was not stopped half-way")

        lines = self.run_ok("--uninstall")
        self.assertIn("Warning: Finishing a run that was stopped: uninstall", lines)
        self.assertNotIn(f"Info: Deleted: {through}", lines)
        self.assertEqual(read(admin), read(h.DLL_X86))


class Record(Gate):
    """The record of a run is acted on only when nobody but SYSTEM and Administrators can have
    written it, and then only on what the utility itself writes there."""

    def plant(self, sddl, **lists):
        for name, entries in lists.items():
            key = RUN_RECORD if name in ("Previous", "Switched", "Staged", "Probes", "Made") else RECORD
            reg_tool("set-list", key, name, *entries)
            if key == RUN_RECORD:
                reg_tool("set-named", RUN_RECORD, "Operation", "install")
        for key in (RECORD, RUN_RECORD):
            if h.reg_exists(key):
                reg_tool("set-sddl", key, sddl)

    def test_a_record_that_others_can_change_is_not_acted_on(self):
        for what, sddl in UNTRUSTED_KEYS:
            for operation in ("--uninstall", "--install"):
                with self.subTest(what=what, operation=operation):
                    target = precious("admin", X64)
                    other = precious("admin", "notes.txt", data=b"notes")
                    self.plant(sddl, Left=[win(target)], Switched=[win(target), win(other)])
                    args = [operation] + (["--path", win(folder("ok"))] if operation == "--install" else [])
                    lines = self.run_ok(*args)
                    self.assertIn(UNTRUSTED_LINE, lines)
                    self.assertNotIn(f"Info: Deleted: {win(target)}", lines)
                    self.assertEqual(read(target), b"the administrator's own")
                    self.assertEqual(read(other), b"notes")
                    if operation == "--install":
                        self.run_ok("--uninstall")
                    self.assertFalse(h.reg_exists(RECORD), "the planted record is left")

    def test_entries_of_shapes_that_the_utility_never_writes_are_left_alone(self):
        target = precious("admin", X64)
        notes = precious("admin", "notes.txt", data=b"notes")
        moved = precious("admin", X64 + ".{6F9619FF-8B86-D011-B42D-00C04FC964FF}.old", data=b"moved aside")
        climbing = win(os.path.join(WORK, "admin")) + "\\..\\admin\\" + X64
        self.plant(ADMIN_ONLY_KEY, Left=[win(notes), climbing],
                   Switched=[win(target), win(notes)], Staged=[win(notes)])
        lines = self.run_ok("--uninstall")
        self.assertNotIn(UNTRUSTED_LINE, lines)
        self.assertIn("Warning: Undoing a run that was stopped: install", lines)
        self.assertEqual(read(target), b"the administrator's own")
        self.assertEqual(read(notes), b"notes")
        # What it does write, an own name beside a file of the driver's name, is put back.
        self.plant(ADMIN_ONLY_KEY, Switched=[win(target), win(moved)])
        lines = self.run_ok("--uninstall")
        self.assertIn(f"Info: Restored: {win(target)}", lines)
        self.assertEqual(read(target), b"moved aside")

    def test_a_record_key_that_locks_administrators_out_is_taken_back(self):
        # Users own the keys and deny administrators any access, as a standard user who may make keys
        # below the vendor's key could. (Wine holds Users in the token, so the test's clean-up can
        # always take the keys back; it knows no privilege to take ownership, so a key of an owner
        # outside the token with such a DACL could never be removed from the prefix.)
        made = folder("made")
        self.addCleanup(self.unlock)
        reg_tool("set-list", RECORD, "Folders", win(made), "not a path")
        reg_tool("set-named", RUN_RECORD, "Operation", "install")
        for key in (RUN_RECORD, RECORD):
            reg_tool("set-sddl", key, "O:BUD:P(D;;KA;;;BA)(A;CI;KA;;;BU)")
        ok = folder("ok")
        lines = self.run_ok("--install", "--path", win(ok))
        self.assertIn(UNTRUSTED_LINE, lines)
        self.assertIn("Warning: The record that listed it is discarded, so an uninstall no longer removes this "
                      "folder that an install made: " + win(made), lines)
        self.assertNotIn("Warning: Undoing a run that was stopped: install", lines)
        folders = h.reg_values(RECORD)["Folders"]  # written anew by this run
        self.assertIn(win(os.path.join(ok, "1_3_11")), folders)
        self.assertNotIn(win(made), folders)
        self.run_ok("--uninstall")
        self.assertFalse(h.reg_exists(RECORD), "the record is left")
        self.assertTrue(os.path.isdir(made))

    def unlock(self):
        for key in (RECORD, RUN_RECORD):
            h.run(["set-sddl", key, ADMIN_ONLY_KEY], program=h.REG_TOOL)
        h.reg_delete(RECORD)

    def test_names_of_the_runs_own_that_somebody_else_made_are_left_alone(self):
        guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"
        base = folder("base")
        for operation in ("--uninstall", "--install"):
            with self.subTest(operation=operation):
                # A probe folder with a file in it (the run never puts one there), an empty one of
                # another user, and a new file under a name of the run's own that another user made.
                filled = os.path.join(base, ".zephronix_check_" + guid)
                os.makedirs(filled, exist_ok=True)
                with open(os.path.join(filled, "users.txt"), "w") as f:
                    f.write("a user's")
                theirs = os.path.join(base, ".zephronix_check_" + guid.replace("6F", "7A"))
                os.makedirs(theirs, exist_ok=True)
                os.chown(theirs, 1234, 1234)
                staged = precious("base", X64 + "." + guid + ".new", data=b"a user's staged")
                os.chown(staged, 1234, 1234)
                os.chmod(staged, 0o444)
                self.plant(ADMIN_ONLY_KEY, Probes=[win(base)], Staged=[win(staged)])
                args = [operation] + (["--path", win(folder("ok"))] if operation == "--install" else [])
                lines = self.run_ok(*args)
                self.assertIn("Warning: Undoing a run that was stopped: install", lines)
                for path, not_done in ((filled, "removed"), (theirs, "removed"), (staged, "deleted")):
                    self.assertIn(f"Warning: Somebody else made or changed it, so it is not {not_done}: {win(path)}",
                                  lines)
                self.assertEqual(read(staged), b"a user's staged")
                self.assertEqual(sorted(os.listdir(filled)), ["users.txt"])
                self.assertTrue(os.path.isdir(theirs))
                # Its entries went with the record: the next run is not held.
                self.assertFalse(h.reg_exists(RUN_RECORD))
                lines = self.run_ok("--uninstall")
                self.assertNotIn("Warning: Undoing a run that was stopped: install", lines)


class RecordFailures(Gate):
    def test_a_record_that_cannot_be_written_says_windows_reason(self):
        # The run's key goes while the run is held after it found the previous copy: its next entry,
        # the version folder that it is about to make, cannot be written.
        stops = h.exe_in(os.path.join(WORK, "builds"), STOPS)
        base = folder("new")
        h.remove_log()
        code = h.run_paused(self, stops, ["--install", "--path", win(base)], "found", WORK,
                            lambda: h.reg_delete(RUN_RECORD))
        self.assertEqual(code, 1603 & 0xFF)
        lines = h.log_lines(h.read_log())
        words = f"Error: Failed to create folder: {win(os.path.join(base, '1_3_11'))}"
        self.assertTrue(h.has_reason(lines, words, 1018), lines)  # ERROR_KEY_DELETED
        self.assertIn("Warning: Rolling back the install", lines)
        self.assertFalse(h.reg_exists(h.CLASS_KEY_64))


class Verify(Gate):
    def test_a_dll_reached_through_a_link_or_in_a_folder_others_can_change_is_not_vouched_for(self):
        base = folder("real")
        self.run_ok("--install", "--path", win(base))
        installed = os.path.join(base, "1_3_11")
        os.symlink(base, os.path.join(WORK, "link"))
        through = os.path.join(WORK, "link", "1_3_11")
        x64, x86 = win(os.path.join(through, X64)), win(os.path.join(through, X86))
        for key, path in ((h.CLASS_KEY_64, x64), (h.CLASS_KEY_32, x86)):
            h.reg_set(key, path)
            h.reg_set(key + "\\InprocServer32", path)
        link = win(os.path.join(WORK, "link"))
        lines = self.run_ok("--verify", code=1)
        self.assertIn(f"Info: Not installed: a folder above it is a link: {x64} (link: {link}); "
                      f"a folder above it is a link: {x86} (link: {link}).", lines)

        for key, name in ((h.CLASS_KEY_64, X64), (h.CLASS_KEY_32, X86)):
            h.reg_set(key, win(os.path.join(installed, name)))
            h.reg_set(key + "\\InprocServer32", win(os.path.join(installed, name)))
        self.assertIn("Info: Installed and intact: ", "\r\n".join(self.run_ok("--verify")))
        os.chmod(installed, 0o777)
        lines = self.run_ok("--verify", code=1)
        self.assertIn(f"Info: Not installed: users without administrator rights can change a folder above it: "
                      f"{win(os.path.join(installed, X64))} (folder: {win(installed)}); users without administrator "
                      f"rights can change a folder above it: {win(os.path.join(installed, X86))} "
                      f"(folder: {win(installed)}).", lines)
        os.chmod(installed, 0o755)


class LogFile(Gate):
    def test_a_log_behind_a_folder_link_is_not_written(self):
        kept = precious("admin", "zm.log", data=b"precious")
        os.symlink(os.path.dirname(kept), os.path.join(WORK, "logs"))
        log = win(os.path.join(WORK, "logs", "zm.log"))
        lines = self.run_ok("--status", "--logfile", log)
        self.assertIn(f"Error: Failed to open {log}: a folder above it is a link (link: {win(os.path.join(WORK, 'logs'))})",
                      lines)
        self.assertIn("Info: Status: ZEPHRONIX 64bit DLL: Not installed", lines)
        self.assertEqual(read(kept), b"precious")

    def test_a_log_that_another_user_made_first_is_left_alone_and_the_log_goes_beside_it(self):
        log = precious("logs", "zm.log", data=b"made first by a user")
        os.chown(log, 1234, 1234)
        lines = self.run_ok("--status", "--logfile", win(log))
        written = [line for line in lines if line.startswith("Info: Created log file: ")]
        self.assertEqual(len(written), 1, lines)
        new = written[0][len("Info: Created log file: "):]
        self.assertRegex(new, r"\\zm\.\{[0-9A-F-]{36}\}\.log$")
        self.assertIn(f"Warning: The log is written to {new}: {win(log)} belongs to somebody else", lines)
        self.assertEqual(read(log), b"made first by a user")
        self.assertEqual(os.stat(log).st_uid, 1234)
        self.assertIn("Info: Status: ZEPHRONIX 64bit DLL: Not installed", read(h.windows_to_unix(new)).decode("utf-8"))

    def test_a_log_folder_swapped_for_a_link_after_its_check_is_neither_followed_nor_written(self):
        # Windows keeps a held folder from being renamed; Wine does not, which lets the test swap it
        # between the check and the open, as a mount point set on the folder would on Windows.
        kept = precious("admin", "zm.log", data=b"precious")
        logs = folder("logs")
        log = win(os.path.join(logs, "zm.log"))

        def swap():
            os.rename(logs, os.path.join(WORK, "logs-held"))
            os.symlink(os.path.dirname(kept), logs)

        with tempfile.TemporaryFile() as out:
            code = h.run_paused(self, STOPS, ["--status"], "log-folder-held", WORK, swap, log=("--logfile", log),
                                stdout=out)
            out.seek(0)
            lines = out.read().decode("utf-8").split("\r\n")
        self.assertEqual(code, 0, lines)
        self.assertIn(f"Error: Failed to open {log}: the file opened in its folder lies elsewhere, so no log file is "
                      "written there", lines)
        self.assertNotIn("Created log file", "\n".join(lines))
        self.assertIn("Info: Status: ZEPHRONIX 64bit DLL: Not installed", lines)
        self.assertEqual(os.listdir(os.path.dirname(kept)), ["zm.log"])
        self.assertEqual(read(kept), b"precious")


if __name__ == "__main__":
    unittest.main()
