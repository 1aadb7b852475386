"""An install or uninstall that fails, is stopped half-way or fills the disc leaves the machine with
the driver it had, and the next run finishes or undoes what a stopped run began. Runs are stopped
at named steps by the test build of the utility (zephronix_manager_stops.exe, which ends its own
process at the step as a kill would); upgrades go from one --path to another, as a fleet's go
from one release's folder to the next."""
import os
import shutil
import subprocess
import unittest

import harness as h

WORK = h.work_dir("e2e-all-or-nothing")
X64, X86 = "zephronix_sdk_x64.dll", "zephronix_sdk_x86.dll"
STOPS = os.path.join(h.HELPERS, "zephronix_manager_stops.exe")
PROBE_X64 = os.path.join(h.HELPERS, "com_probe_x64.exe")
PROBE_X86 = os.path.join(h.HELPERS_X86, "com_probe_x86.exe")
HALF_DLL = os.path.join(h.HELPERS, "zm_half.dll")
RECORD = "SOFTWARE\\Vexa\\ZEPHRONIX"
RUN_RECORD = RECORD + "\\Run"
KEPT = "zephronix_manager.exe"
STOPPED = 99  # the exit code of a run that the test build stopped
ADMIN_ONLY_KEY = "O:BAD:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)"  # the record's owner and DACL
FAILED = "Error: Exit code 1603: the install did not complete."


def carrying(exe, folder, x64=None, x86=None):
    """A copy of EXE in FOLDER whose resources carry other DLLs in place of the built ones."""
    copy = h.exe_in(folder, exe)
    for name, dll in ((X64, x64), (X86, x86)):
        if dll is not None:
            result = h.run(["set", h.to_windows(copy), "DLL", name.upper(), h.to_windows(dll)],
                           program=h.RESOURCE_TOOL)
            assert result.returncode == 0, result.stderr
    return copy


def another_build(dll, folder):
    """The DLL with bytes appended: another build that loads and registers as the built one does."""
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, "other_" + os.path.basename(dll))
    shutil.copyfile(dll, copy)
    with open(copy, "ab") as f:
        f.write(b"another build")
    return copy


def left_below(root):
    """What is left below ROOT apart from the utility's copies in tools/ and the test's own files."""
    return sorted(path for path in h.folder_tree(root)
                  if not path.startswith(("tools", "builds")) and path not in ("old", "new"))


class AllOrNothing(unittest.TestCase):
    """The runs and checks that the cases below share; the cases come in classes, which the
    test run runs side by side."""

    def setUp(self):
        self.exe = h.fresh_work(self, WORK)
        self.stops = h.exe_in(os.path.join(WORK, "builds", "stops"), STOPS)
        h.reg_delete(RECORD)
        self.addCleanup(h.reg_delete, RECORD)
        # The --path folders: their parents exist, the ZEPHRONIX folders are made by the install.
        self.old_base = os.path.join(WORK, "old", "ZEPHRONIX")
        self.new_base = os.path.join(WORK, "new", "ZEPHRONIX")
        os.makedirs(os.path.dirname(self.old_base))
        os.makedirs(os.path.dirname(self.new_base))

    # --- runs ----------------------------------------------------------------------------

    def run_exe(self, exe, *args, code=0, env=None):
        """Runs a copy of the utility with --logfile; returns its log."""
        h.remove_log()
        result = h.run([*args, "--logfile"], program=exe, env=env)
        log = h.read_log() if os.path.exists(h.log_path()) else ""
        # Every run here writes its log at that name; where one did not, its output says why.
        self.assertTrue(log, "no log; the run's output:\n" + h.out_text(result) + "\nbeside it: " +
                        repr(sorted(os.listdir(os.path.dirname(h.log_path())))))
        self.assertEqual(result.returncode, code & 0xFF, log)
        return log

    def install(self, base, code=0, exe=None):
        return self.run_exe(exe or self.exe, "--install", "--path", h.to_windows(base), code=code)

    def uninstall(self, code=0):
        return self.run_exe(self.exe, "--uninstall", code=code)

    def stopped(self, step, *args):
        """Runs the test build with ARGS, stopped at STEP; returns the log it left."""
        return self.run_exe(self.stops, *args, code=STOPPED, env={"ZM_STOP_AT": step})

    # --- what the machine holds --------------------------------------------------------------

    def dlls_in(self, base):
        folder = os.path.join(base, "1_3_11")
        return os.path.join(folder, X64), os.path.join(folder, X86)

    def assertWorksFrom(self, base):
        """Both class keys name BASE's DLLs, and 64-bit and 32-bit COM create the driver."""
        x64, x86 = self.dlls_in(base)
        self.assertEqual(h.reg_get(h.CLASS_KEY_64), h.to_windows(x64))
        self.assertEqual(h.reg_get(h.CLASS_KEY_64 + "\\InprocServer32"), h.to_windows(x64))
        self.assertEqual(h.reg_get(h.CLASS_KEY_32), h.to_windows(x86))
        for probe in (PROBE_X64, PROBE_X86):
            result = h.run([], program=probe)
            self.assertEqual(result.returncode, 0, h.out_text(result))

    def assertEntryFor(self, base):
        """The one Apps & features entry and the event source name the kept copy below BASE."""
        kept = os.path.join(base, "1_3_11", KEPT)
        self.assertTrue(os.path.exists(kept))
        self.assertEqual(h.entries_named("ZEPHRONIX"), ["ZEPHRONIX"])
        self.assertEqual(h.reg_values(h.UNINSTALL_ENTRY)["DisplayIcon"], h.to_windows(kept) + ",0")
        self.assertEqual(h.reg_values(h.EVENT_SOURCE)["EventMessageFile"], h.to_windows(kept))

    def assertNothingLeft(self):
        self.assertFalse(h.reg_exists(h.CLASS_KEY_64))
        self.assertFalse(h.reg_exists(h.CLASS_KEY_32))
        self.assertFalse(h.reg_exists(h.UNINSTALL_ENTRY))
        self.assertFalse(h.reg_exists(h.EVENT_SOURCE))
        self.assertFalse(h.reg_exists(RECORD), "the record is left")
        self.assertEqual(left_below(WORK), [])

    def assertNextRunsLeaveNothing(self):
        """The next --install finishes or undoes what was left and works; the --uninstall after
        it leaves nothing, --path folders included."""
        log = self.install(self.new_base)
        self.assertWorksFrom(self.new_base)
        self.assertEntryFor(self.new_base)
        self.assertFalse(os.path.exists(self.old_base))
        self.assertFalse(h.reg_exists(RUN_RECORD))
        self.uninstall()
        self.assertNothingLeft()
        return log



class StoppedInstalls(AllOrNothing):
    def test_an_upgrade_stopped_at_each_step(self):
        new_x64, new_x86 = (h.to_windows(p) for p in self.dlls_in(self.new_base))
        old_x64, old_x86 = (h.to_windows(p) for p in self.dlls_in(self.old_base))
        # The step, the last line that its log keeps, and whether the next run finishes the
        # stopped one (its new registration stood) or undoes it.
        new_kept = h.to_windows(os.path.join(self.new_base, "1_3_11", KEPT))
        steps = [
            ("probe", "Info: Created log file: ", "Undoing"),
            ("found", "Info: Previous copy: " + h.to_windows(os.path.join(self.old_base, "1_3_11", KEPT)), "Undoing"),
            ("writing", "Info: Created: " + h.to_windows(os.path.join(self.new_base, "1_3_11")), "Undoing"),
            ("switched", "Info: Written: " + new_kept + " bytes: " + str(os.path.getsize(STOPS)), "Undoing"),
            # Both builds' regsvr32 run, side by side; then the 64-bit one's registration has been
            # read back while the 32-bit one ran too. The kill ends what still runs.
            ("regsvr32-running", "Info: Written: " + new_kept + " bytes: " + str(os.path.getsize(STOPS)), "Undoing"),
            ("registered-one", "Info: Registered: " + new_x64, "Undoing"),
            ("entry-written", "Info: Listed in Apps & features: HKEY_LOCAL_MACHINE\\" + h.UNINSTALL_ENTRY,
             "Undoing"),
            ("committed", "Info: Registered the event source: HKEY_LOCAL_MACHINE\\" + h.EVENT_SOURCE, "Finishing"),
        ]
        for step, last_line, next_run in steps:
            with self.subTest(step):
                self.install(self.old_base)
                log = self.stopped(step, "--install", "--path", h.to_windows(self.new_base))
                # The log reaches the file line by line: a stopped run keeps it up to the stop.
                self.assertTrue(h.log_lines(log)[-1].startswith(last_line), log)
                self.assertTrue(h.reg_exists(RUN_RECORD))
                if step != "committed":
                    # Nothing of the old copy is gone yet.
                    self.assertTrue(all(map(os.path.exists, self.dlls_in(self.old_base))))
                    self.assertTrue(os.path.exists(os.path.join(self.old_base, "1_3_11", KEPT)))
                if step in ("regsvr32-running", "registered-one", "entry-written"):
                    # The next run, refused after it has undone the stopped one, leaves the release
                    # that stays working from both bitnesses, and its entry.
                    log = self.run_exe(self.exe, "--install", "--path", "C:\\windows\\zm", code=1603)
                    self.assertWorksFrom(self.old_base)
                    self.assertEntryFor(self.old_base)
                    self.assertFalse(os.path.exists(os.path.join(self.new_base, "1_3_11")))
                    self.assertNextRunsLeaveNothing()
                else:
                    log = self.assertNextRunsLeaveNothing()
                self.assertIn(f"Warning: {next_run} a run that was stopped: install", log)

    def test_an_entry_stopped_half_written_is_never_listed_and_comes_back_whole(self):
        # Apps & features lists a key only with its DisplayName, which the install writes last.
        self.install(self.old_base)
        before = h.reg_values(h.UNINSTALL_ENTRY)
        self.stopped("entry-half-written", "--install", "--path", h.to_windows(self.new_base))
        half = h.reg_values(h.UNINSTALL_ENTRY)
        self.assertEqual(half["InstallLocation"], h.to_windows(os.path.join(self.new_base, "1_3_11")))
        self.assertNotIn("DisplayName", half)
        self.assertEqual(h.entries_named("ZEPHRONIX"), [])
        # The next run, refused after it has undone the stopped one, puts the entry back whole.
        self.run_exe(self.exe, "--install", "--path", "C:\\windows\\zm", code=1603)
        self.assertEqual(h.reg_values(h.UNINSTALL_ENTRY), before)
        self.assertEntryFor(self.old_base)
        self.assertNextRunsLeaveNothing()

    def test_a_reinstall_over_another_build_stopped_inside_the_switch(self):
        # Another build stands under the DLLs' names where the install goes: each file there is kept
        # under a name of its own, then replaced in one rename, so a stop between any two of these
        # steps leaves a DLL of the driver under each registered name.
        builds = os.path.join(WORK, "builds")
        other = carrying(self.exe, os.path.join(builds, "other"), x64=another_build(h.DLL_X64, builds),
                         x86=another_build(h.DLL_X86, builds))
        x64 = h.to_windows(self.dlls_in(self.new_base)[0])
        for step, last_line in (("kept", "Info: Kept for a roll back: " + x64 + " as " + x64 + "."),
                                ("replaced", "Info: Written: " + x64 + " bytes: ")):
            with self.subTest(step):
                self.install(self.new_base, exe=other)
                log = self.stopped(step, "--install", "--path", h.to_windows(self.new_base))
                self.assertTrue(h.log_lines(log)[-1].startswith(last_line), log)
                self.assertWorksFrom(self.new_base)
                log = self.assertNextRunsLeaveNothing()
                self.assertIn("Warning: Undoing a run that was stopped: install", log)



class StoppedUninstalls(AllOrNothing):
    def test_an_uninstall_stopped_after_one_unregistration(self):
        self.install(self.old_base)
        x86 = self.dlls_in(self.old_base)[1]
        log = self.stopped("unregistered-one", "--uninstall")
        self.assertEqual(h.log_lines(log)[-1], "Info: Unregistered: " + h.to_windows(x86))
        self.assertFalse(h.reg_exists(h.CLASS_KEY_32))
        self.assertTrue(os.path.exists(x86))  # unregistered, not yet deleted
        log = self.assertNextRunsLeaveNothing()
        self.assertIn("Warning: Finishing a run that was stopped: uninstall", log)
        self.assertIn("Info: Deleted: " + h.to_windows(x86), log)

    def test_an_uninstall_stopped_while_both_unregistrations_run(self):
        # Both builds' regsvr32 /u run side by side when the run is killed: the kill ends them, and
        # the next run finishes what the stopped one began.
        self.install(self.old_base)
        log = self.stopped("regsvr32-running", "--uninstall")
        self.assertEqual(h.log_lines(log)[-1], "Info: Initialize COM", log)
        self.assertTrue(all(map(os.path.exists, self.dlls_in(self.old_base))))  # nothing deleted yet
        log = self.assertNextRunsLeaveNothing()
        self.assertIn("Warning: Finishing a run that was stopped: uninstall", log)

    def test_an_uninstall_stopped_around_the_entry_leaves_no_entry_without_its_copy(self):
        # The Apps & features entry and the event source name the kept copy of the utility, which
        # Apps & features runs: the copy goes after the entry (the source stays until the run has
        # reported its event), and the run that finishes the stopped uninstall (here one refused
        # after that) removes what is left of both.
        kept = os.path.join(self.old_base, "1_3_11", KEPT)
        for step, entry_left in (("unregistered", True), ("copy-recorded", True), ("entry-removed", False)):
            with self.subTest(step):
                self.install(self.old_base)
                self.stopped(step, "--uninstall")
                self.assertFalse(h.reg_exists(h.CLASS_KEY_64))
                self.assertFalse(h.reg_exists(h.CLASS_KEY_32))
                self.assertTrue(os.path.exists(kept))
                self.assertEqual(h.reg_exists(h.UNINSTALL_ENTRY), entry_left)
                self.assertTrue(h.reg_exists(h.EVENT_SOURCE))
                log = self.run_exe(self.exe, "--install", "--path", "C:\\windows\\zm", code=1603)
                self.assertIn("Warning: Finishing a run that was stopped: uninstall", log)
                self.assertFalse(os.path.exists(kept))
                self.assertFalse(h.reg_exists(h.UNINSTALL_ENTRY), log)
                self.assertFalse(h.reg_exists(h.EVENT_SOURCE), log)
                self.assertNextRunsLeaveNothing()


    def test_an_uninstall_stopped_and_run_again_from_its_entry_leaves_its_folder_now(self):
        # The copy that the entry runs is the test build here, so that its uninstall can be stopped.
        # Run again from there, the run that finishes the stopped uninstall removes the entry and
        # that copy as the uninstall does: the running copy leaves its folder for the Windows
        # folder's Temp and goes from there at the restart, so its folder goes now (exit code 0).
        self.addCleanup(h.restart)
        self.install(self.old_base, exe=self.stops)
        kept = os.path.join(self.old_base, "1_3_11", KEPT)
        self.run_exe(kept, "--uninstall", code=STOPPED, env={"ZM_STOP_AT": "unregistered"})
        self.assertTrue(h.reg_exists(h.UNINSTALL_ENTRY))
        log = self.run_exe(kept, "--uninstall")
        self.assertIn("Warning: Finishing a run that was stopped: uninstall", log)
        self.assertIn("Info: Moved the running utility out of its folder: " + h.to_windows(kept) + " to ", log)
        self.assertNothingLeft()

    def test_a_stopped_uninstall_is_finished_from_its_record_or_from_one_of_the_release_before(self):
        # The uninstall records the files that it removes (ToRemove) and the running copy that it
        # moves out of its folder (MovedAway) in lists of their own, apart from the install's
        # (Previous, Staged). The release before kept them in the install's lists: a record that
        # such a run left, stopped, is finished all the same.
        kept = os.path.join(self.old_base, "1_3_11", KEPT)
        x64, x86 = self.dlls_in(self.old_base)
        moved = kept + ".{6F9619FF-8B86-D011-B42D-00C04FC964FF}.old"
        for release, to_remove, moved_away in (("this", "ToRemove", "MovedAway"), ("before", "Previous", "Staged")):
            with self.subTest(release):
                self.install(self.old_base)
                self.stopped("copy-recorded", "--uninstall")
                lists = {name: [entry for entry in value if entry] for name, value in h.reg_values(RUN_RECORD).items()
                         if isinstance(value, list)}
                removed = [h.to_windows(path) for path in (x86, x64, kept)]
                self.assertEqual(lists, {"ToRemove": removed})
                shutil.copyfile(kept, moved)
                h.reg_delete(RUN_RECORD)
                h.reg_set_named(RUN_RECORD, "Operation", "uninstall")
                for name, entries in ((to_remove, removed), (moved_away, [h.to_windows(moved)])):
                    self.assertEqual(h.run(["set-list", RUN_RECORD, name, *entries], program=h.REG_TOOL).returncode, 0)
                self.assertEqual(h.run(["set-sddl", RUN_RECORD, ADMIN_ONLY_KEY], program=h.REG_TOOL).returncode, 0)
                log = self.uninstall()
                self.assertIn("Warning: Finishing a run that was stopped: uninstall", log)
                self.assertFalse(os.path.exists(moved))
                self.assertNothingLeft()


class FailedRuns(AllOrNothing):
    def assertRolledBack(self, log, failure):
        """The failed install put the previous copy back, working, and left nothing of its own. Its
        log reads in order: the line that starts with FAILURE (what failed), then the roll back and
        what it restored."""
        old_x64, old_x86 = (h.to_windows(p) for p in self.dlls_in(self.old_base))
        lines = h.log_lines(log)
        failed = [i for i, line in enumerate(lines) if line.startswith(failure)]
        self.assertEqual(len(failed), 1, log)
        self.assertEqual(lines[failed[0] + 1:failed[0] + 4], [
            "Warning: Rolling back the install",
            "Info: Restored the registration: " + old_x64,
            "Info: Restored the registration: " + old_x86,
        ], log)
        self.assertEqual(lines[-1], FAILED)
        self.assertWorksFrom(self.old_base)
        self.assertEntryFor(self.old_base)
        self.assertFalse(os.path.exists(self.new_base))
        self.assertFalse(h.reg_exists(RUN_RECORD))

    def test_a_failed_upgrade_leaves_the_previous_driver_working(self):
        builds = os.path.join(WORK, "builds")
        os.makedirs(builds, exist_ok=True)
        not_a_dll = os.path.join(builds, "not_a.dll")
        with open(not_a_dll, "w") as f:
            f.write("this is text, not a DLL")
        # What the new release carries in place of a built DLL, and which of its DLLs fails.
        cases = [
            ("registration refused", {"x64": h.REFUSING_DLL}, 0),
            # regsvr32 ends with 0 after the class key's value and before InprocServer32.
            ("regsvr32 ended half-way", {"x64": HALF_DLL}, 0),
            # The 32-bit regsvr32 fails while, or after, the 64-bit one beside it registers its DLL.
            ("32-bit registration refused", {"x86": not_a_dll}, 1),
        ]
        for what, carried, failing in cases:
            with self.subTest(what):
                exe = carrying(self.exe, os.path.join(builds, what.replace(" ", "_")), **carried)
                self.install(self.old_base)
                log = self.install(self.new_base, code=1603, exe=exe)
                failed = h.to_windows(self.dlls_in(self.new_base)[failing])
                self.assertRolledBack(log, "Error: Unable to register: " + failed)
                self.assertNextRunsLeaveNothing()

    def test_a_first_install_whose_regsvr32_ended_half_way_leaves_no_class_key(self):
        exe = carrying(self.exe, os.path.join(WORK, "builds"), x64=HALF_DLL)
        log = self.install(self.new_base, code=1603, exe=exe)
        self.assertIn("Info: Restored: ZEPHRONIX 64bit DLL not installed.", log)
        self.assertFalse(h.reg_exists(h.CLASS_KEY_64))
        self.assertFalse(h.reg_exists(h.CLASS_KEY_32))
        self.assertFalse(os.path.exists(self.new_base))
        self.assertNextRunsLeaveNothing()

    def test_a_disc_that_fills_after_the_check(self):
        with h.tmpfs_drive(self, "size=16m,mode=0755", "X", WORK) as mount:
            self.install(self.old_base)
            h.remove_log()
            # The check has passed; now somebody else fills the disc.
            code = h.run_paused(self, self.stops, ["--install", "--path", "X:\\ZEPHRONIX"], "found", WORK,
                                lambda: h.fill(mount))
            self.assertEqual(code, 1603 & 0xFF)
            log = h.read_log()
            self.assertRolledBack(log, "Error: Could not write: ")
            self.assertEqual(os.listdir(mount), ["filler"])
        self.assertNextRunsLeaveNothing()

    def test_a_folder_that_the_roll_back_cannot_remove_is_named_and_kept_in_the_record(self):
        # The install's check has made the --path folder on a disc of its own; then the disc
        # becomes read-only, so the install fails, and its roll back cannot remove that folder.
        # Wine says that it removed it (so the line has no Windows reason here); Windows says why not.
        with h.tmpfs_drive(self, "size=16m,mode=0755", "X", WORK) as mount:
            def remount(mode):
                subprocess.run(["mount", "-o", "remount," + mode, mount], check=True)

            h.remove_log()
            code = h.run_paused(self, self.stops, ["--install", "--path", "X:\\ZEPHRONIX"], "found", WORK,
                                lambda: remount("ro"))
            log = h.read_log()
            self.assertEqual(code, 1603 & 0xFF, log)
            self.assertIn("Error: Could not roll back: X:\\ZEPHRONIX is left", log)
            self.assertTrue(h.reg_exists(RUN_RECORD), log)
            remount("rw")
            log = self.uninstall()
            self.assertIn("Warning: Undoing a run that was stopped: install", log)
            self.assertEqual(os.listdir(mount), [])
        self.assertNothingLeft()

    def test_an_upgrade_over_another_build_that_a_program_has_loaded(self):
        # Another build of the DLLs is installed where the upgrade goes, and a program has loaded it.
        builds = os.path.join(WORK, "builds")
        other = carrying(self.exe, os.path.join(builds, "other"), x64=another_build(h.DLL_X64, builds),
                         x86=another_build(h.DLL_X86, builds))
        self.install(self.old_base, exe=other)
        with h.holding(PROBE_X64, "--hold"):
            code, out = h.run_code(["--install", "--path", h.to_windows(self.old_base)], program=self.exe)
            if code == 1603:
                # The file that the program has loaded cannot be moved aside: nothing changed.
                self.assertIn("Error: Could not replace: " + h.to_windows(self.dlls_in(self.old_base)[0]), out)
                self.assertIn("Warning: Rolling back the install", out)
                self.assertWorksFrom(self.old_base)
                with open(self.dlls_in(self.old_base)[0], "rb") as f:
                    self.assertTrue(f.read().endswith(b"another build"))
            else:
                # Moved aside while loaded, as Windows allows: the new copy is in place and the
                # old one goes at the restart.
                self.assertEqual(code, 3010, out)
                self.assertWorksFrom(self.old_base)
        self.assertNextRunsLeaveNothing()

    def test_the_uninstall_leaves_no_class_key_and_removes_the_path_folders_the_install_made(self):
        self.install(self.new_base)
        # A class key without a value is the driver's too.
        h.reg_delete(h.CLASS_KEY_32)
        h.reg_set(h.CLASS_KEY_32 + "\\Leftover", "x")
        log = self.uninstall()
        self.assertIn("Info: Removed a class key that names no file: " + h.CLASS_KEY_32, log)
        self.assertIn("Info: Removed folder: " + h.to_windows(self.new_base), log)
        self.assertTrue(os.path.isdir(os.path.dirname(self.new_base)))  # there before the install
        self.assertNothingLeft()

        # A class key that names somebody's file stays, so the uninstall has not reached its end.
        # What kept it from its end is told after its own lines, in the order it was found, and
        # just before the exit code.
        h.reg_set(h.CLASS_KEY_64, "\\\\server\\share\\zephronix_sdk_x64.dll")
        log = self.uninstall(code=1603)
        self.assertEqual(h.log_lines(log)[-4:], [
            "Info: Exiting uninstall",
            "Warning: Not a path of ours: \\\\server\\share\\zephronix_sdk_x64.dll",
            "Error: A class key of the driver is left: " + h.CLASS_KEY_64,
            "Error: Exit code 1603: the uninstall did not complete.",
        ], log)


class AroundRestarts(AllOrNothing):
    """Deletions that wait for the restart (Wine's simulated one, `wineboot -r`) and files that
    their owner made read-only."""

    def uninstall_while_loaded(self, base):
        """An install into BASE, then an uninstall while a program has the 64-bit DLL loaded: it
        goes at the restart, with its folders."""
        self.install(base)
        with h.holding(PROBE_X64, "--hold"):
            self.uninstall(code=3010)

    def test_a_cancelled_restart_deletion_is_scheduled_again_by_the_roll_back_and_the_undo(self):
        # An install into the folder that an uninstall left for the restart cancels that deletion;
        # when the install then fails or is stopped, what it cancelled is scheduled again, and
        # after the restart nothing is left.
        x64 = h.to_windows(self.dlls_in(self.old_base)[0])
        refusing = carrying(self.exe, os.path.join(WORK, "builds", "refusing"), x64=h.REFUSING_DLL)
        for how in ("failed", "stopped"):
            with self.subTest(how):
                h.restart()  # nothing of another case waits for it
                self.uninstall_while_loaded(self.old_base)
                if how == "failed":
                    log = self.install(self.old_base, code=1603, exe=refusing)
                    self.assertIn("Warning: Rolling back the install", log)
                else:
                    log = self.stopped("switched", "--install", "--path", h.to_windows(self.old_base))
                self.assertIn("Info: Cancelled delete at restart: " + x64, log)
                if how == "stopped":
                    # The next run undoes the stopped one: the DLL waits for the restart again.
                    log = self.uninstall(code=3010)
                    self.assertIn("Warning: Undoing a run that was stopped: install", log)
                self.assertIn("Warning: Delete at restart: " + x64, log)
                h.restart()
                self.assertNothingLeft()

    def test_read_only_files_are_deleted_as_any_other(self):
        # The files that a run deletes (the previous copy, the files kept for a roll back, the
        # kept copy of the utility) and those that it replaces go whatever their read-only
        # attribute: now, not at the restart.
        old_folder = os.path.join(self.old_base, "1_3_11")
        new_folder = os.path.join(self.new_base, "1_3_11")
        builds = os.path.join(WORK, "builds")
        other = carrying(self.exe, os.path.join(builds, "other"), x64=another_build(h.DLL_X64, builds))

        def read_only(folder, *names):
            for name in names:
                os.chmod(os.path.join(folder, name), 0o444)

        def upgrade():
            self.install(self.old_base)
            read_only(old_folder, X64, X86, KEPT)
            self.install(self.new_base)
            self.assertFalse(os.path.exists(self.old_base))

        def uninstall():
            self.install(self.new_base)
            read_only(new_folder, KEPT)
            self.uninstall()

        def replace_in_place():
            self.install(self.new_base, exe=other)
            read_only(new_folder, X64, KEPT)
            log = self.install(self.new_base)
            self.assertIn("Info: Kept for a roll back: " + h.to_windows(os.path.join(new_folder, X64)), log)
            self.assertEqual(sorted(os.listdir(new_folder)), [KEPT, X64, X86])
            self.assertWorksFrom(self.new_base)

        for what, case in (("an upgrade", upgrade), ("an uninstall", uninstall), ("a replace", replace_in_place)):
            with self.subTest(what):
                case()  # each run ends 0: nothing waits for the restart
                self.uninstall()
                self.assertNothingLeft()


if __name__ == "__main__":
    unittest.main()
