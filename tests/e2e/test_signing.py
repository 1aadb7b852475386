"""Release builds: scripts/build.sh --release in the release tree that the build step made, with a
throwaway CA and code-signing certificate made by openssl, checked by osslsigncode as a release
check would.

ReleaseBuild makes the builds, in one fixed order, and checks what each left: the tree built
unsigned, the failing signings, then the tree signed with a new certificate. The tree is built
already, so the builds only link, strip and sign again; the failing cases build the x64 driver
DLL alone. The signed images are copied into the test's scratch folder, and the tree is then
built again as it was configured before, so that what the build step made is what it holds
afterwards. It needs no Wine prefix and runs beside the tests that do. SignedInstall then
installs with the signed exe; the scratch folder is removed after both (see tests/CMakeLists.txt)."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zlib

import harness as h

TREE = os.environ["ZM_RELEASE_DIR"]
SCRATCH = os.path.join(h.BUILD, "signing-scratch")  # made anew by each ReleaseBuild run
KEYS = os.path.join(SCRATCH, "keys")
SIGNED = os.path.join(SCRATCH, "signed")  # the signed images, as the signed build left them
WORK = h.work_dir("e2e-signing")
BUILD_SCRIPT = os.path.join(h.SOURCE, "scripts", "build.sh")
EXE = os.path.join(TREE, "app", "zephronix_manager.exe")
DLL_X64 = os.path.join(TREE, "payload", "zephronix_sdk_x64.dll")
DLL_X86 = os.path.join(TREE, "x86", "payload", "zephronix_sdk_x86.dll")
IMAGES = (EXE, DLL_X64, DLL_X86)
PASSWORD = "Zm-signing-pass-8231"
SIGNING_VARIABLES = ("ZM_SIGN_PKCS12", "ZM_SIGN_PASSWORD_FILE", "ZM_SIGN_TIMESTAMP_URL")
CA, PKCS12, PASSWORD_FILE = (os.path.join(KEYS, name) for name in ("ca.pem", "signer.p12", "password"))
SIGNED_EXE, SIGNED_DLL_X64, SIGNED_DLL_X86 = (os.path.join(SIGNED, os.path.basename(image)) for image in IMAGES)


def make_certificate(folder):
    """A CA (ca.pem) and a code-signing certificate issued by it, as PKCS#12 (signer.p12)
    protected by PASSWORD, which the file "password" holds."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)

    with open(os.path.join(folder, "password"), "w") as f:
        f.write(PASSWORD + "\n")
    with open(os.path.join(folder, "signer.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=zephronix test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key", "-out", "signer.csr",
            "-subj", "/CN=zephronix test signer")
    openssl("x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "signer.pem", "-days", "2", "-extfile", "signer.ext")
    openssl("pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.pem", "-certfile", "ca.pem",
            "-out", "signer.p12", "-passout", "file:password")


def build(target=None, **signing):
    """Runs scripts/build.sh --release for TARGET (all, when None) in the release tree with the
    signing variables given and no others. Returns (exit code, everything it printed, the files
    of the tree that hold the password among those that keep its commands and settings)."""
    env = {k: v for k, v in os.environ.items() if k not in SIGNING_VARIABLES}
    env.update(signing, ZM_RELEASE_DIR=TREE)
    result = subprocess.run([BUILD_SCRIPT, "--release", *([target] if target else [])], env=env,
                            stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=3600)
    leaks = []
    for name in ("CMakeCache.txt", "build.ninja", "x86/CMakeCache.txt", "x86/build.ninja"):
        path = os.path.join(TREE, name)
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                if PASSWORD in f.read():
                    leaks.append(name)
    return result.returncode, result.stdout.decode("utf-8", "replace"), leaks


def verify(image):
    """osslsigncode's verdict on IMAGE against the test CA: (exit code, report)."""
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", CA, "-in", image], capture_output=True)
    return result.returncode, (result.stdout + result.stderr).decode("utf-8", "replace")


def binutil(tool, image):
    x86 = os.path.basename(image).endswith("_x86.dll")
    return ("i686-w64-mingw32-" if x86 else "x86_64-w64-mingw32-") + tool


# Functions that only tests call, and the test seam's step point: none of them is in the shipped exe.
TEST_ONLY_FUNCTIONS = ("DeleteFilesAndReport", "ResolveInstallFolder", "FirstFolderOthersCanChange", "Regsvr32Path",
                       "ReachStep", "RunRegsvr32")


def functions_of(image):
    """The functions of ours linked into IMAGE, by name without their parameters, from its debug
    file: the stripped image has no symbols, the debug file keeps the link's whole table."""
    text = subprocess.run([binutil("nm", image), "--demangle", "--defined-only", image + ".debug"],
                          capture_output=True, check=True).stdout.decode()
    found = set()
    for line in text.splitlines():
        words = line.split(" ", 2)
        if len(words) == 3 and words[1] in "Tt" and words[2].startswith("Vexa::Zephronix::"):
            found.add(words[2].split("(")[0].split("[")[0].rsplit("::", 1)[-1])
    return found


def step_names():
    """The names of the steps at which a test build stops a run (ZM_STEP), from the sources."""
    names = set()
    for base, folders, files in os.walk(h.SOURCE):
        folders[:] = [folder for folder in folders if not folder.startswith((".", "build"))]
        for name in files:
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(base, name), encoding="utf-8") as f:
                    code = "\n".join(line.split("//")[0] for line in f.read().splitlines())
                names.update(re.findall(r'ZM_STEP\("([^"]+)"', code))
    return names


def section_names(image):
    text = subprocess.run([binutil("objdump", image), "-h", image], capture_output=True, check=True).stdout.decode()
    return [words[1] for words in map(str.split, text.splitlines()) if words and words[0].isdigit()]


def debug_link(image):
    """The file name and CRC that IMAGE's .gnu_debuglink section holds."""
    with tempfile.TemporaryDirectory() as folder:
        dump = os.path.join(folder, "link")
        subprocess.run([binutil("objcopy", image), "--dump-section", ".gnu_debuglink=" + dump, image,
                        os.path.join(folder, "copy")], capture_output=True, check=True)
        with open(dump, "rb") as f:
            data = f.read()
    return data[:data.index(b"\0")].decode(), int.from_bytes(data[-4:], "little")


class SigningChecks(unittest.TestCase):
    def assertSigned(self, image):
        code, report = verify(image)
        self.assertEqual(code, 0, f"{image}:\n{report}")
        self.assertIn("Message digest algorithm  : SHA256", report)
        self.assertIn("Text description: zephronix_manager", report)
        self.assertIn("Subject: /CN=zephronix test signer", report)

    def assertBuilt(self, result):
        code, output, _ = result
        self.assertEqual(code, 0, output)
        self.assertPasswordHidden(result)

    def assertPasswordHidden(self, result):
        """The password is in no build output and in no file of the tree that holds the
        commands the build runs or its settings."""
        _, output, leaks = result
        self.assertNotIn(PASSWORD, output)
        self.assertEqual(leaks, [])

    def assertStripped(self, image):
        """IMAGE carries no debug sections; it names the file beside it that holds them."""
        sections = section_names(image)
        self.assertEqual([name for name in sections if name.startswith(".debug")], [], image)
        self.assertIn(".gnu_debuglink", sections, image)
        name, crc = debug_link(image)
        self.assertEqual(name, os.path.basename(image) + ".debug")
        with open(image + ".debug", "rb") as f:
            self.assertEqual(zlib.crc32(f.read()), crc, "the debug link names another build's file")
        self.assertIn(".debug_info", section_names(image + ".debug"))


def tree_signing():
    """The signing variables that the release tree was configured with, those set only."""
    with open(os.path.join(TREE, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
        cache = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line and ":" in line)
    settings = {name.split(":")[0]: value for name, value in cache.items()}
    return {name: settings[name] for name in SIGNING_VARIABLES if settings.get(name)}


class ReleaseBuild(SigningChecks):
    @classmethod
    def setUpClass(cls):
        as_configured = tree_signing()
        try:
            cls.make_builds()
        finally:
            # Back to what the build step made: a later build would do the same, but a release
            # taken from the tree before it must not carry the test's signature.
            cls.restored = build(**as_configured)
            cls.restored_unsigned = not as_configured
            cls.restored_reports = {image: verify(image)[1] for image in IMAGES if os.path.exists(image)}

    @classmethod
    def make_builds(cls):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        os.makedirs(KEYS)
        os.makedirs(SIGNED)
        make_certificate(KEYS)
        wrong_password = os.path.join(KEYS, "wrong password")
        with open(wrong_password, "w") as f:
            f.write("not-the-password\n")
        missing = os.path.join(KEYS, "missing.p12")

        # Unsigned first: signing turned on afterwards must sign what the tree has already built,
        # and turned off here (an earlier run left the tree signed) must sign nothing.
        cls.unsigned = build("zephronix_manager")
        cls.unsigned_reports = {image: verify(image)[1] for image in IMAGES if os.path.exists(image)}

        # The failing signings, each on the x64 driver DLL alone: (case, result, message it
        # must show, whether the DLL exists afterwards).
        cls.failures = []
        for case, signing, message in [
            ("missing certificate", dict(ZM_SIGN_PKCS12=missing, ZM_SIGN_PASSWORD_FILE=PASSWORD_FILE),
             f"ZM_SIGN_PKCS12: no such file: {missing}"),
            ("password file only", dict(ZM_SIGN_PASSWORD_FILE=PASSWORD_FILE),
             "a signed build needs both ZM_SIGN_PKCS12 and ZM_SIGN_PASSWORD_FILE"),
            ("wrong password", dict(ZM_SIGN_PKCS12=PKCS12, ZM_SIGN_PASSWORD_FILE=wrong_password),
             f"Failed to parse PKCS#12 file: {PKCS12} (Wrong password?)"),
            ("time-stamp server unreachable",
             dict(ZM_SIGN_PKCS12=PKCS12, ZM_SIGN_PASSWORD_FILE=PASSWORD_FILE, ZM_SIGN_TIMESTAMP_URL="http://127.0.0.1:9/"),
             "RFC 3161 timestamping failed"),
        ]:
            # Gone before the build, so that an unsigned DLL left by it would show.
            if os.path.exists(DLL_X64):
                os.remove(DLL_X64)
            result = build("zephronix_sdk", **signing)
            cls.failures.append((case, result, message, os.path.exists(DLL_X64)))

        cls.signed = build("zephronix_manager", ZM_SIGN_PKCS12=PKCS12, ZM_SIGN_PASSWORD_FILE=PASSWORD_FILE)
        for image in IMAGES:
            for kept in (image, image + ".debug"):
                if os.path.exists(kept):
                    shutil.copy2(kept, SIGNED)

    def test_release_images_are_stripped(self):
        # The images of the release tree as the build step made them, as a release ships them.
        self.assertBuilt(self.restored)
        for image in IMAGES:
            self.assertStripped(image)
            if self.restored_unsigned:
                self.assertIn("No signature found", self.restored_reports.get(image, "missing"), image)

    def test_release_exe_holds_no_test_code(self):
        # What the build step made, as a release ships it: its functions, and its bytes, in which
        # the name of a step would stand as a string of its own (a byte that is not text before it,
        # its terminating null after it).
        self.assertBuilt(self.restored)
        functions = functions_of(EXE)
        self.assertIn("RunOperation", functions, "the debug file names no function of ours")
        self.assertEqual(sorted(functions.intersection(TEST_ONLY_FUNCTIONS)), [])
        steps = step_names()
        self.assertIn("committed", steps, "no step found in the sources")
        with open(EXE, "rb") as f:
            data = f.read()
        held = [step for step in sorted(steps) if re.search(rb"(?<![\x20-\x7e])" + re.escape(step.encode()) + rb"\0", data)]
        self.assertEqual(held, [])

    def test_unsigned_build_signs_nothing(self):
        self.assertBuilt(self.unsigned)
        for image in IMAGES:
            self.assertIn("No signature found", self.unsigned_reports.get(image, "missing"), image)

    def test_failed_signing_fails_the_build_and_leaves_no_unsigned_image(self):
        for case, result, message, left in self.failures:
            with self.subTest(case):
                code, output, _ = result
                self.assertNotEqual(code, 0, output)
                # CMake folds a long message over lines at its spaces, where it folds depends on
                # the length of the clone's path.
                self.assertIn(" ".join(message.split()), " ".join(output.split()))
                self.assertPasswordHidden(result)
                self.assertFalse(left, output)

    def test_signed_build_signs_the_stripped_exe_and_dlls(self):
        self.assertBuilt(self.signed)
        for image in (SIGNED_EXE, SIGNED_DLL_X64, SIGNED_DLL_X86):
            self.assertSigned(image)
            # Stripped before it was signed: stripping afterwards would have broken the signature.
            self.assertStripped(image)


class SignedInstall(SigningChecks):
    """Runs after ReleaseBuild, with the signed images that it kept."""

    def test_signed_exe_installs_the_signed_dlls(self):
        for image in (SIGNED_EXE, SIGNED_DLL_X64, SIGNED_DLL_X86):
            self.assertSigned(image)

        # The signed exe installs exactly as the unsigned one does, and writes the signed DLLs.
        shutil.rmtree(WORK, ignore_errors=True)
        self.addCleanup(shutil.rmtree, WORK, True)
        h.clear_registration()
        self.addCleanup(h.clear_registration)
        h.clear_product_keys()
        self.addCleanup(h.clear_product_keys)
        h.remove_log()
        exe = h.exe_in(os.path.join(WORK, "tools"), SIGNED_EXE)
        folder = os.path.join(WORK, "tools", "1_3_11")
        self.assertEqual(h.run(["--install", "--logfile"], program=exe).returncode, 0)
        expanding = h.to_windows(os.path.join(WORK, "tools")) + "\\"
        self.assertEqual(h.guids_masked(h.log_lines(h.read_log())[1:]),
                         h.install_lines(folder, expanding, (SIGNED_DLL_X64, SIGNED_DLL_X86), SIGNED_EXE))
        for dll in (SIGNED_DLL_X64, SIGNED_DLL_X86):
            written = os.path.join(folder, os.path.basename(dll))
            self.assertSigned(written)
            with open(written, "rb") as f, open(dll, "rb") as built:
                self.assertEqual(f.read(), built.read())
        for probe in (os.path.join(h.HELPERS, "com_probe_x64.exe"), os.path.join(h.HELPERS_X86, "com_probe_x86.exe")):
            result = h.run([], program=probe)
            self.assertEqual(result.returncode, 0, h.out_text(result))

        self.assertEqual(h.run(["--uninstall"], program=exe).returncode, 0)
        self.assertIsNone(h.reg_get(h.CLASS_KEY_64))
        self.assertIsNone(h.reg_get(h.CLASS_KEY_32))
        self.assertFalse(os.path.exists(folder))


if __name__ == "__main__":
    unittest.main()
