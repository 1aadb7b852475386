"""The Wine prefix that a held run shares between its tests: its default desktop lives as long as
its server, as a desktop lives for the session on Windows. Wine on its own closes the desktop a
second after its last program has ended and makes it anew for the next, and a program that starts
while it closes can end at once having done nothing."""
import time
import unittest

import harness as h


def desktops():
    """The process ids of the prefix's desktop (explorer.exe /desktop)."""
    return set(h.prefix_processes("explorer.exe /desktop"))


class HeldPrefix(unittest.TestCase):
    def test_the_desktop_outlives_a_pause_between_programs(self):
        self.assertTrue(h.prefix_processes("hold_desktop.exe"), "nothing holds the desktop")
        self.assertEqual(h.run(["/c", "exit"], program="cmd.exe").returncode, 0)
        before = desktops()
        self.assertEqual(len(before), 1, before)
        time.sleep(2.5)  # well past the second after which Wine closes an unused desktop
        self.assertEqual(h.run(["/c", "exit"], program="cmd.exe").returncode, 0)
        self.assertEqual(desktops(), before, "the desktop was closed and made anew")


if __name__ == "__main__":
    unittest.main()
