#!/usr/bin/python3
"""IxaRemote against the loopback camera and its live preview on this display, to try the program
without a camera: the whole-program run's peers (the loopback camera program on 127.0.0.1, its
network in python-dbusmock's NetworkManager on a private system bus and in the test bearer's list,
a private session bus) and a settings store of its own, so that the user's settings and session stay
as they are. The camera is seen at once and offered; connected, BROADCAST and the Wi-Fi source of the
preview's toolbar show its live picture. Lines typed on the standard input go to the camera as its reports and commands ("power 1",
"stream stop", "stream start", "stream serial PC01004711"). It ends when IxaRemote ends, and its
peers and buses with it.

try_loopback.py <IxaRemote> <loopback_camera_program> <test bearer plugin root>
"""
import os
import select
import signal
import sys
import tempfile
import time

from run_whole_program import Run


def main():
    if not os.environ.get("DISPLAY"):
        sys.exit("try_loopback: needs a display (DISPLAY is not set)")
    program, camera_program, bearer_root = sys.argv[1:4]
    # Ended from outside, it still takes its peers and its private bus down with it.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    screenshots = tempfile.TemporaryDirectory(prefix="ixa-try-")
    run = Run(program, camera_program, bearer_root, screenshots.name)
    try:
        run.start_network_manager()
        run.start_camera()
        run.write_store()
        run.show_networks(True)
        run.start_program("try")
        print("try_loopback: IxaRemote is up; type camera reports here (power 1, stream stop, stream start,"
              " stream serial PC01004711)")
        while run.remote.poll() is None:
            # The computer's side joins what the program asks to join; the camera's lines are read so
            # that its output never fills.
            run.complete_activations()
            run.read_camera()
            ready, _, _ = select.select([sys.stdin], [], [], 0.2)
            if ready:
                line = sys.stdin.readline()
                if line.strip():
                    run.camera_reports(line.strip())
        if run.remote.returncode != 0:
            print(run.program_log(), file=sys.stderr)
        return run.remote.returncode
    finally:
        run.stop()
        for pid, command in run.end_leftovers():
            print("try_loopback: ended %d %s, left by the try" % (pid, command), file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
