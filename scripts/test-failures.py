#!/usr/bin/env python3
"""Prints, for each failed test of a run, the lines of its output that say why it failed.

Usage: test-failures.py <JUnit file written by ctest --output-junit> [tests] [lines per test]
Meant to run last, so that the reasons stand at the end of a long log, where a reader of only its
tail still finds them. GoogleTest's failure blocks (from "Failure" to the next "[" line), Qt Test's
FAIL!/Loc lines and Python's tracebacks with their exception line are kept; a test that failed
without any shows its last lines.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

REASON = re.compile(r"Failure|FAIL!|Loc: |Segmentation fault|Aborted|terminate called|what\(\)|Sanitizer|runtime error"
                    r"|pure virtual method")


def reasons(output, limit):
    lines = output.splitlines()
    kept = []
    in_block = False
    traceback = None
    for line in lines:
        if line.startswith("[") and in_block:
            in_block = False
        if traceback is not None:
            # The frames are indented; the exception's own line ends the traceback. Its innermost
            # frames and the exception say why; the outer ones would crowd them out.
            traceback.append(line)
            if not line[:1].isspace():
                kept += traceback[:1] + (["  ..."] if len(traceback) > 9 else []) + traceback[1:][-8:]
                traceback = None
        elif line.startswith("Traceback (most recent call last)"):
            traceback = [line]
        elif REASON.search(line):
            # GoogleTest's block ends at the next "[" line, Qt Test's with its Loc line.
            in_block = (": Failure" in line or line.endswith("Failure") or "FAIL!" in line) and "Loc: " not in line
            kept.append(line)
        elif in_block:
            kept.append(line)
        if len(kept) >= limit:
            break
    return kept or lines[-limit:]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    junit_path = sys.argv[1]
    tests = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    limit = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    failed = [case for case in ElementTree.parse(junit_path).getroot().iter("testcase")
              if case.get("status") == "fail"]
    if not failed:
        return
    print(f"\nWhy {len(failed)} test(s) failed" + (f" (the first {tests})" if len(failed) > tests else "") + ":")
    for case in failed[:tests]:
        out = case.find("system-out")
        print(f"--- {case.get('name')}")
        for line in reasons(out.text if out is not None and out.text else "", limit):
            print(f"  {line}")


if __name__ == "__main__":
    main()
