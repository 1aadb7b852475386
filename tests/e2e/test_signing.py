"""Signed builds: scripts/build.sh in a build tree of the test's own, with a throwaway CA and
code-signing certificate made by openssl, checked by osslsigncode as a release check would."""
import os
import shutil
import subprocess
import tempfile
import unittest

import harness as h

TREE = os.path.join(h.BUILD, "signed")
WORK = h.work_dir("e2e-signing")
BUILD_SCRIPT = os.path.join(h.SOURCE, "scripts", "build.sh")
EXE = os.path.join(TREE, "app", "zephronix_manager.exe")
DLL_X64 = os.path.join(TREE, "payload", "zephronix_sdk_x64.dll")
DLL_X86 = os.path.join(TREE, "x86", "payload", "zephronix_sdk_x86.dll")
IMAGES = (EXE, DLL_X64, DLL_X86)
PASSWORD = "Zm-signing-pass-8231"
SIGNING_VARIABLES = ("ZM_SIGN_PKCS12", "ZM_SIGN_PASSWORD_FILE", "ZM_SIGN_TIMESTAMP_URL")


def make_certificate(folder):
    """A CA and a code-signing certificate issued by it, as PKCS#12 protected by PASSWORD.
    Returns (CA certificate, PKCS#12 file, password file)."""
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
    return tuple(os.path.join(folder, name) for name in ("ca.pem", "signer.p12", "password"))


def build(**signing):
    """Runs scripts/build.sh for the exe (and so both DLLs) in the test's tree with the signing
    variables given and no others. Returns (exit code, everything it printed)."""
    env = {k: v for k, v in os.environ.items() if k not in SIGNING_VARIABLES}
    env.update(signing, ZM_BUILD_DIR=TREE)
    result = subprocess.run([BUILD_SCRIPT, "zephronix_manager"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=3600)
    return result.returncode, result.stdout.decode("utf-8", "replace")


class SignedBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keys = tempfile.mkdtemp(prefix="zm-signing-")
        cls.ca, cls.pkcs12, cls.password_file = make_certificate(cls.keys)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.keys, ignore_errors=True)

    def verify(self, image):
        """osslsigncode's verdict on IMAGE against the test CA: (exit code, report)."""
        result = subprocess.run(["osslsigncode", "verify", "-CAfile", self.ca, "-in", image], capture_output=True)
        return result.returncode, (result.stdout + result.stderr).decode("utf-8", "replace")

    def assertSigned(self, image):
        code, report = self.verify(image)
        self.assertEqual(code, 0, f"{image}:\n{report}")
        self.assertIn("Message digest algorithm  : SHA256", report)
        self.assertIn("Text description: zephronix_manager", report)
        self.assertIn("Subject: /CN=zephronix test signer", report)

    def assertPasswordHidden(self, output):
        """The password is in no build output and in no file of the tree that holds the
        commands the build runs or its settings."""
        self.assertNotIn(PASSWORD, output)
        for name in ("CMakeCache.txt", "build.ninja", "x86/CMakeCache.txt", "x86/build.ninja"):
            path = os.path.join(TREE, name)
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    self.assertNotIn(PASSWORD, f.read(), name)

    def test_failed_signing_fails_the_build_and_leaves_no_unsigned_image(self):
        shutil.rmtree(TREE, ignore_errors=True)
        wrong_password = os.path.join(self.keys, "wrong password")
        with open(wrong_password, "w") as f:
            f.write("not-the-password\n")
        missing = os.path.join(self.keys, "missing.p12")
        cases = [
            ("missing certificate", dict(ZM_SIGN_PKCS12=missing, ZM_SIGN_PASSWORD_FILE=self.password_file),
             f"ZM_SIGN_PKCS12: no such file: {missing}"),
            ("password file only", dict(ZM_SIGN_PASSWORD_FILE=self.password_file),
             "a signed build needs both ZM_SIGN_PKCS12 and ZM_SIGN_PASSWORD_FILE"),
            ("wrong password", dict(ZM_SIGN_PKCS12=self.pkcs12, ZM_SIGN_PASSWORD_FILE=wrong_password),
             f"Failed to parse PKCS#12 file: {self.pkcs12} (Wrong password?)"),
            ("time-stamp server unreachable",
             dict(ZM_SIGN_PKCS12=self.pkcs12, ZM_SIGN_PASSWORD_FILE=self.password_file,
                  ZM_SIGN_TIMESTAMP_URL="http://127.0.0.1:9/"),
             "RFC 3161 timestamping failed"),
        ]
        for name, signing, message in cases:
            with self.subTest(name):
                code, output = build(**signing)
                self.assertNotEqual(code, 0, output)
                self.assertIn(message, output)
                self.assertPasswordHidden(output)
                self.assertEqual([image for image in IMAGES if os.path.exists(image)], [], output)

    def test_signed_build_signs_the_exe_and_the_dlls_it_installs(self):
        # Built unsigned first: turning signing on must sign what the tree has already built.
        code, output = build()
        self.assertEqual(code, 0, output)
        for image in IMAGES:
            self.assertIn("No signature found", self.verify(image)[1], image)

        code, output = build(ZM_SIGN_PKCS12=self.pkcs12, ZM_SIGN_PASSWORD_FILE=self.password_file)
        self.assertEqual(code, 0, output)
        self.assertPasswordHidden(output)
        for image in IMAGES:
            self.assertSigned(image)

        # The signed exe installs exactly as the unsigned one does, and writes the signed DLLs.
        shutil.rmtree(WORK, ignore_errors=True)
        self.addCleanup(shutil.rmtree, WORK, True)
        h.clear_registration()
        self.addCleanup(h.clear_registration)
        h.remove_log()
        exe = h.exe_in(os.path.join(WORK, "tools"), EXE)
        folder = os.path.join(WORK, "tools", "1_3_11")
        self.assertEqual(h.run(["--install", "--logfile"], program=exe).returncode, 0)
        expanding = h.to_windows(os.path.join(WORK, "tools")) + "\\"
        self.assertEqual(h.log_lines(h.read_log())[1:],
                         h.UNINSTALL_NOTHING + h.install_lines(folder, expanding, (DLL_X64, DLL_X86)))
        for dll in (DLL_X64, DLL_X86):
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
