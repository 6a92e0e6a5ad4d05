#!/usr/bin/python3
"""Checks of the whole-program rig itself, where a run of the program cannot tell its faults: a process
of the run left behind that the run does not find, and a click the window lost that the run lets pass.
Runs on a display of its own (the rig's Run opens one), without the program.

check_rig.py [unittest arguments, e.g. RunLeftovers]
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_whole_program as rig  # noqa: E402


def running(pid):
    """Whether the process runs, not only waits as a zombie to be reaped."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class RunLeftovers(unittest.TestCase):
    # Processes a run's peer may leave behind, with nothing of the run's environment and their parent
    # gone: each prints its process id.
    LEFT = {
        "an emptied environment": "env -i sleep 300 </dev/null >/dev/null 2>&1 & echo $!",
        "a session of its own": "setsid env -i sleep 300 </dev/null >/dev/null 2>&1 & echo $!",
    }

    def setUp(self):
        self.screenshots = tempfile.TemporaryDirectory(prefix="ixa-check-rig-")
        self.addCleanup(self.screenshots.cleanup)
        self.run = rig.Run("/bin/false", "/bin/false", "/nonexistent", self.screenshots.name)
        self.addCleanup(self.run.folder.cleanup)
        self.addCleanup(self.run.display.close)

    def leave(self, command):
        started = subprocess.run(["sh", "-c", command], stdout=subprocess.PIPE, text=True, check=True)
        pid = int(started.stdout.split()[0])
        # Ended whatever the check finds, so that a failed check leaves nothing either.
        self.addCleanup(lambda: subprocess.run(["kill", "-9", str(pid)], stderr=subprocess.DEVNULL))
        self.assertTrue(running(pid))
        return pid

    def test_a_process_left_by_the_run_is_found_and_ended_whatever_its_environment(self):
        for what, command in self.LEFT.items():
            with self.subTest(what):
                pid = self.leave(command)
                left = self.run.end_leftovers(timeout=0.5)
                self.assertIn(pid, [found for found, _ in left], "a process with %s was not found" % what)
                end = time.monotonic() + 5
                while running(pid) and time.monotonic() < end:
                    time.sleep(0.05)
                self.assertFalse(running(pid), "a process with %s was found but not ended" % what)
                self.assertEqual(self.run.end_leftovers(timeout=0.5), [])


class FakeWindow:
    """A toggle whose clicks the window takes only from the taken-th on."""

    def __init__(self, taken):
        self.taken = taken
        self.clicks = 0
        self.shots = []
        self.window = None

    def click(self, window, point):
        self.clicks += 1

    def lit(self, image, icons, row):
        return self.clicks >= self.taken

    def shoot(self, name, window=None):
        self.shots.append(name)


class ToggleClicks(unittest.TestCase):
    def toggle(self, window):
        looked = []
        with mock.patch.object(rig, "CLICK_DRAWN_S", 0.3), \
                mock.patch.object(rig, "steady_preview", lambda run: True), \
                mock.patch.object(rig, "view_toggle", lambda run, group: ([(10, 20)], 30)), \
                mock.patch.object(rig, "preview_image", lambda run: None), \
                mock.patch.object(rig, "toggle_enabled", lambda image, icons, row: True, create=True), \
                mock.patch.object(rig, "toggle_lit", window.lit):
            rig.toggle_and_await(window, lambda what, test: looked.append(what), "the seams", "SEAMS", None)
        return looked

    def test_a_click_the_window_takes_turns_the_toggle_and_its_outcome_is_awaited(self):
        window = FakeWindow(taken=1)
        self.assertEqual(self.toggle(window), ["the seams"])
        self.assertEqual((window.clicks, window.shots), (1, []))

    def test_a_lost_click_on_a_shown_enabled_toggle_fails_the_step_with_a_screenshot(self):
        # The window takes the third click only: two of three lost.
        window = FakeWindow(taken=3)
        with self.assertRaises(AssertionError):
            self.toggle(window)
        self.assertEqual(window.clicks, 1, "the lost click was made again")
        self.assertEqual(window.shots, ["failed-the-seams"])


if __name__ == "__main__":
    unittest.main()
