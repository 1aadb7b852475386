import os
import shutil
import struct
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness as h

# The KnownDLLs of Windows 10 and 11 (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs):
# Windows maps them from System32 whatever the program's folder holds.
KNOWN_DLLS = {name + ".dll" for name in (
    "advapi32", "clbcatq", "combase", "comdlg32", "coml2", "difxapi", "gdi32", "gdiplus", "imagehlp", "imm32",
    "kernel32", "msctf", "msvcrt", "normaliz", "nsi", "ole32", "oleaut32", "psapi", "rpcrt4", "sechost", "setupapi",
    "shcore", "shell32", "shlwapi", "user32", "wldap32", "ws2_32")}

PROBE_X64 = os.path.join(h.HELPERS, "com_probe_x64.exe")
PROBE_X86 = os.path.join(h.HELPERS_X86, "com_probe_x86.exe")
MANIFEST = os.path.join(h.SOURCE, "app", "zephronix_manager.manifest")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class DriverRegistration(unittest.TestCase):
    """Each driver DLL, registered by the system's regsvr32 from a folder of its own, serves its
    class through COM and leaves nothing behind when it is unregistered."""

    def setUp(self):
        h.clear_registration()
        self.addCleanup(h.clear_registration)
        self.folder = tempfile.mkdtemp(prefix="zm_payload_", suffix=" Z\u00e9phronix")
        self.addCleanup(shutil.rmtree, self.folder)

    def check_registration(self, dll, key, other_key, probe):
        copy = os.path.join(self.folder, os.path.basename(dll))
        shutil.copyfile(dll, copy)
        self.assertEqual(h.regsvr32(copy), 0)
        self.addCleanup(h.regsvr32, copy, True)
        own_path = h.to_windows(copy)
        self.assertEqual(h.reg_get(key), own_path)
        self.assertEqual(h.reg_get(key + "\\InprocServer32"), own_path)
        self.assertFalse(h.reg_exists(other_key), "the other build's view is left alone")

        created = h.run([], program=probe)
        self.assertEqual(created.returncode, 0, h.out_text(created))
        self.assertTrue(h.out_text(created).endswith("COM probe: OK\r\n"), h.out_text(created))

        self.assertEqual(h.regsvr32(copy, unregister=True), 0)
        self.assertFalse(h.reg_exists(key))
        self.assertFalse(h.reg_exists(other_key))
        missing = h.run(["--expect-missing"], program=probe)
        self.assertEqual(missing.returncode, 0, h.out_text(missing))

    def test_x64_dll(self):
        self.check_registration(h.DLL_X64, h.CLASS_KEY_64, h.CLASS_KEY_32, PROBE_X64)

    def test_x86_dll(self):
        self.check_registration(h.DLL_X86, h.CLASS_KEY_32, h.CLASS_KEY_64, PROBE_X86)


class ExeResources(unittest.TestCase):
    """What the built utility carries, read out of the exe as the system's loader sees it."""

    def test_both_driver_dlls_are_carried_byte_for_byte(self):
        for name, dll in (("ZEPHRONIX_SDK_X64.DLL", h.DLL_X64), ("ZEPHRONIX_SDK_X86.DLL", h.DLL_X86)):
            with self.subTest(name):
                carried = h.resource_bytes(h.EXE, "DLL", name)
                self.assertIsNotNone(carried, "no such resource in language 1033")
                self.assertTrue(carried == read(dll), f"{name} differs from {dll}")

    def test_manifest_requires_administrator_and_declares_nothing_else(self):
        manifest = h.resource_bytes(h.EXE, 24, 1)  # RT_MANIFEST, identifier 1
        self.assertIsNotNone(manifest)
        self.assertEqual(len(manifest), 392)
        self.assertEqual(manifest, read(MANIFEST))
        self.assertFalse(manifest.startswith(b"\xef\xbb\xbf"), "no byte-order mark")
        self.assertEqual(manifest.count(b"\n"), manifest.count(b"\r\n"), "lines end with CR LF")
        root = ElementTree.fromstring(manifest)
        asm1, asm3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
        self.assertEqual(root.tag, asm1 + "assembly")
        self.assertEqual(root.attrib, {"manifestVersion": "1.0"})
        path = [asm3 + "trustInfo", asm3 + "security", asm3 + "requestedPrivileges",
                asm3 + "requestedExecutionLevel"]
        element = root
        for tag in path:
            self.assertEqual([child.tag for child in element], [tag])
            element = element[0]
        self.assertEqual(element.attrib, {"level": "requireAdministrator", "uiAccess": "false"})
        self.assertEqual(len(element), 0)

    def test_version_information(self):
        tables = ("040904E4", "041104E4")
        strings = {"CompanyName": "Vexa Systems",
                   "FileDescription": "ZEPHRONIX Force Feedback Manager",
                   "FileVersion": "1.3.11",
                   "LegalCopyright": "Copyright (C) 2026 Vexa Systems. All rights reserved.",
                   "LegalTrademarks": "ZEPHRONIX is a trademark of Vexa Systems.",
                   "ProductName": "ZEPHRONIX Force Feedback Manager",
                   "ProductVersion": "1.3.11"}
        self.assertEqual(h.version_lines(h.EXE), [
            "FileVersion 1.3.11.0", "ProductVersion 1.0.0.0", "FileFlagsMask 0x3F", "FileFlags 0x0",
            "FileOS 0x40004", "FileType 1", "FileSubtype 0", "FileDate 0.0",
            "Translation 0409 04E4",  # the version API reads the first VarFileInfo block only
            *[f"{table} {key}: {value}" for table in tables for key, value in strings.items()]])

        raw = h.resource_bytes(h.EXE, 16, 1)  # RT_VERSION, identifier 1, language 1033
        self.assertIsNotNone(raw)
        blocks = list(h.version_blocks(raw))
        translations = [struct.unpack(f"<{len(value) // 2}H", value) for path, value in blocks
                        if path[1:] == ["VarFileInfo", "Translation"]]
        self.assertEqual(translations, [(0x0409, 0x04E4), (0x0411, 0x04E4)])
        self.assertEqual([path[2] for path, _ in blocks if len(path) == 3 and path[1] == "StringFileInfo"],
                         list(tables))
        self.assertEqual([path[3] for path, _ in blocks if len(path) == 4 and path[2] == tables[1]],
                         list(strings))

    def test_exe_and_driver_dlls_import_system_dlls_only(self):
        system = h.system_dll_names()
        for image, objdump in ((h.EXE, "x86_64-w64-mingw32-objdump"), (h.DLL_X64, "x86_64-w64-mingw32-objdump"),
                               (h.DLL_X86, "i686-w64-mingw32-objdump")):
            with self.subTest(os.path.basename(image)):
                imports = h.imported_dlls(image, objdump)
                self.assertIn("kernel32.dll", [name.lower() for name in imports])
                self.assertEqual([name for name in imports if name.lower() not in system], [])


    def test_exe_imports_known_dlls_only(self):
        # A DLL that is not a KnownDLL is looked for beside the exe first: one planted there
        # would run with administrator rights before WinMain.
        imports = [name.lower() for name in h.imported_dlls(h.EXE)]
        self.assertIn("kernel32.dll", imports)
        self.assertEqual([name for name in imports if name not in KNOWN_DLLS], [])


class VersionReport(unittest.TestCase):
    """ReadVersion and the version report in images other than the utility's."""

    def test_image_without_version_resource_reports_nothing(self):
        result = h.run([], program=os.path.join(h.HELPERS, "version_probe_none.exe"))
        self.assertEqual(h.out_text(result), 'ReadVersion: error "Unable to find version information." code 1812\r\n')

    def test_report_shows_three_plain_decimal_numbers(self):
        result = h.run([], program=os.path.join(h.HELPERS, "version_probe_10_0_2_7.exe"))
        self.assertEqual(h.out_text(result), "ReadVersion: 10.0.2.7\r\nInfo: v10.0.2\r\nInfo: \r\n")


if __name__ == "__main__":
    unittest.main()
