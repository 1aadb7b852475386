"""The check of who can change the folders of an install, on real folders. Under Wine a folder's
DACL follows its Unix mode and owner: a folder of the running Unix user passes, mode 0777 shows
Everyone with delete-child rights, and a folder of another Unix user shows an anonymous owner."""
import os
import shutil
import unittest

import harness as h

BASE = os.path.join(h.PREFIX, "drive_c", "zm_e2e_folder_security")  # not below /tmp: C: of the prefix
PROBE = os.path.join(h.HELPERS, "folder_probe.exe")


def win(*parts):
    return "\\".join(["C:\\zm_e2e_folder_security", *parts])


def change_owner(path, uid):
    os.chown(path, uid, -1)


def first_changeable(checks):
    """For each (Windows folder, reused) the first folder that others can change, or "none"."""
    args = [word for folder, reuse in checks for word in (folder, "reuse" if reuse else "new")]
    result = h.run(args, program=PROBE)
    assert result.returncode == 0, result.stderr
    return h.out_text(result).split("\r\n")[:-1]


class FolderCheck(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(BASE, ignore_errors=True)
        os.makedirs(os.path.join(BASE, "a", "b"))
        for folder in (BASE, os.path.join(BASE, "a"), os.path.join(BASE, "a", "b")):
            os.chmod(folder, 0o755)
        self.addCleanup(shutil.rmtree, BASE, True)

    def test_the_first_folder_that_others_can_change_from_the_root_down(self):
        a, b = win("a"), win("a", "b")
        steps = [
            ("all of the running user", [],
             [((b, False), "none"), ((b, True), "none"), ((win("a", "b", "c", "d"), False), "none"),
              (("C:\\", True), "none")]),
            ("a is 0777", [(os.chmod, "a", 0o777)],
             [((b, False), a), ((b, True), a), ((win("a", "b", "c"), True), a), ((a, False), a),
              ((win(), True), "none"), ((win("x", "..", "a", "b", ""), False), a)]),
            ("b is 0777", [(os.chmod, "a", 0o755), (os.chmod, "a/b", 0o777)],
             [((b, False), b), ((b, True), b), ((a, True), "none")]),
            ("a belongs to another Unix user", [(os.chmod, "a/b", 0o755), (change_owner, "a", 1234)],
             [((b, False), a), ((win("a", "b", "c"), True), a), ((a, True), a), ((win(), True), "none")]),
        ]
        for what, changes, checks in steps:
            for change, relative, value in changes:
                change(os.path.join(BASE, relative), value)
            with self.subTest(what):
                self.assertEqual(first_changeable([check for check, _ in checks]), [found for _, found in checks])


if __name__ == "__main__":
    unittest.main()
