#!/usr/bin/env python3
"""Prints where a test run's time went: the slowest tests and the total time per label.

Usage: test-times.py <build folder> <JUnit file written by ctest --output-junit> [count]
The labels come from `ctest --show-only=json-v1`; a test with several labels counts in each.
"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def test_times(junit_path):
    times = {}
    for case in ElementTree.parse(junit_path).getroot().iter("testcase"):
        times[case.get("name")] = (float(case.get("time", "0")), case.get("status", ""))
    return times


def test_labels(build):
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    labels = {}
    for test in json.loads(listing).get("tests", []):
        names = []
        for prop in test.get("properties", []):
            if prop.get("name") == "LABELS":
                names = list(prop.get("value", []))
        labels[test["name"]] = names
    return labels


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, junit_path = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    times = test_times(junit_path)
    labels = test_labels(build)

    slowest = sorted(times.items(), key=lambda item: item[1][0], reverse=True)[:count]
    width = max([len(name) for name, _ in slowest] + [4])
    print(f"\nSlowest {len(slowest)} tests:")
    for name, (seconds, status) in slowest:
        tags = ",".join(labels.get(name, [])) or "-"
        print(f"  {seconds:9.2f} s  {name:<{width}}  [{tags}]{'' if status == 'run' else '  ' + status}")

    per_label = {}
    for name, (seconds, _) in times.items():
        for label in labels.get(name) or ["(no label)"]:
            total, tests = per_label.get(label, (0.0, 0))
            per_label[label] = (total + seconds, tests + 1)
    print("\nTest time per label (a test counts under each of its labels):")
    for label, (total, tests) in sorted(per_label.items(), key=lambda item: item[1][0], reverse=True):
        print(f"  {total:9.1f} s  {tests:5d} tests  {label}")
    print(f"  {sum(seconds for seconds, _ in times.values()):9.1f} s  {len(times):5d} tests  all, added up")


if __name__ == "__main__":
    main()
