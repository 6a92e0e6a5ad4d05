#!/usr/bin/python3
"""Configures the built tree again, as scripts/build.sh does before every build, and checks that the
build then finds nothing to do: an input that configuring rewrites makes every start of scripts/run.sh
rebuild what depends on it.

check_rebuild.py <cmake> <source folder> <build folder>"""
import subprocess
import sys
import unittest

CMAKE = None
SOURCE = None
BUILD = None


def run(arguments):
    done = subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


class Rebuild(unittest.TestCase):
    def test_a_build_after_configuring_with_nothing_changed_has_no_work(self):
        code, output = run([CMAKE, "--build", BUILD])
        self.assertEqual(code, 0, "the tree does not build:\n" + output[-4000:])
        code, output = run([CMAKE, "-S", SOURCE, "-B", BUILD])
        self.assertEqual(code, 0, "configuring failed:\n" + output[-4000:])
        code, output = run([CMAKE, "--build", BUILD, "--", "-d", "explain"])
        self.assertEqual(code, 0, output[-4000:])
        # ninja's reasons, without the folders' phony targets that it lists at every run.
        reasons = [line for line in output.splitlines()
                   if line.startswith("ninja explain:") and "phony edge" not in line and "/all is dirty" not in line
                   and "verify_globs" not in line and "VerifyGlobs" not in line]
        # The causes first: an output older than an input, or missing; the rest follows from them.
        causes = [line for line in reasons if "older than" in line or "doesn't exist" in line]
        self.assertIn("ninja: no work to do.", output, "\n".join((causes + reasons)[:40]))


if __name__ == "__main__":
    CMAKE, SOURCE, BUILD = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=[sys.argv[0], "-v"])
