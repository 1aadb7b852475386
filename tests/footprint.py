"""What a test run leaves behind, outside the folders that are the build's own.

  footprint.py record   notes every file and folder of the build tree, of the C: drive of each
                        Wine prefix the tests run in (its Windows folder aside) and of the tests'
                        temporary folder
                        (ZM_TEST_TMP, where Python's tempfile makes its folders)
  footprint.py check    fails, naming them, when any are there that were not before

The tests keep their scratch folders inside these places and remove them whatever their
outcome; a test that leaves one, or makes something beside the build's programs, shows here."""
import os
import sys

BUILD = os.environ["ZM_BUILD_DIR"]
PREFIXES = os.environ["ZM_TEST_PREFIXES"].split(":")
RECORD = os.path.join(BUILD, "footprint-before.txt")
# Parts of the build tree that the run itself changes: ctest's own records, the prefixes, and the
# release tree, which the release build test builds again in place.
SKIPPED = {os.path.join(BUILD, "Testing"), os.path.join(BUILD, "release"), RECORD}
for prefix in PREFIXES:
    SKIPPED |= {prefix, prefix + ".log", prefix + ".lock", os.path.join(prefix, "drive_c", "windows")}


def walk(root):
    found = set()
    if root in SKIPPED:
        return found
    for folder, dirs, files in os.walk(root):
        dirs[:] = [name for name in dirs if os.path.join(folder, name) not in SKIPPED]
        for name in dirs + files:
            path = os.path.join(folder, name)
            if path not in SKIPPED:
                found.add(path)
    return found


def footprint():
    roots = [BUILD, *(os.path.join(prefix, "drive_c") for prefix in PREFIXES), os.environ["ZM_TEST_TMP"]]
    return set().union(*(walk(root) for root in roots))


def main(mode):
    if mode == "record":
        os.makedirs(os.environ["ZM_TEST_TMP"], exist_ok=True)
        with open(RECORD, "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write("".join(path + "\n" for path in sorted(footprint())))
        return 0
    if not os.path.exists(RECORD):
        print("footprint_record did not run: there is nothing to compare with.")
        return 1
    with open(RECORD, encoding="utf-8", errors="surrogateescape") as f:
        before = set(f.read().splitlines())
    left = sorted(footprint() - before)
    os.remove(RECORD)
    if left:
        print("The tests left these behind:", *left, sep="\n  ")
        return 1
    os.rmdir(os.environ["ZM_TEST_TMP"])
    print("The tests left nothing behind.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
