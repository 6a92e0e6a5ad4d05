#!/usr/bin/python3
"""The whole program for minutes on end, run as program_live_bench runs it: IxaRemote on an X
server of its own against the loopback camera program and its preview stream, connected, the
camera broadcasting and the live grid shown from the toolbar's Wi-Fi source. Each minute the grid
runs live, then the source is switched off for a while and on again; every second minute the
camera's preview channel is also taken away for a while and given back, and the program has to
find the stream again by itself. At the end of each minute the program's resident memory, open
descriptors and threads are sampled, with the sets a second its frame-rate display shows and its
CPU while the source was off.

The run fails when resident memory, descriptors or threads grow by more than 5 % over their value
after the second minute, when the picture does not come back, or when the program keeps more than
5 % of a core busy with the source off.

program_soak.py <IxaRemote> <loopback_camera_program> <test bearer plugin root> [--minutes N]
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
import fps_display  # noqa: E402
import program_live_bench as bench_run  # noqa: E402

rig = bench_run.rig
ALLOWED_GROWTH = 1.05
IDLE_CPU_LIMIT = 5.0
OFF_S = 10
LOST_S = 10


def process_sample(pid):
    with open("/proc/%d/status" % pid) as status:
        threads = next(int(line.split()[1]) for line in status if line.startswith("Threads:"))
    return {"resident MB": bench_run.resident_mb(pid), "descriptors": len(os.listdir("/proc/%d/fd" % pid)),
            "threads": threads}


def soak(arguments):
    run = bench_run.Bench(arguments.program, arguments.camera_program, arguments.bearer_root,
                          arguments.screenshots)
    failures = []
    try:
        run.start_broadcasting_camera()
        meter = bench_run.Meter(run.remote.pid)
        run.switch_source(True)
        print("minute  resident MB  descriptors  threads  fps shown  % CPU source off")
        baseline = None
        for minute in range(1, arguments.minutes + 1):
            started = time.monotonic()
            shown = fps_display.FpsReader(run)
            live_s = 60 - OFF_S - (LOST_S if minute % 2 == 0 else 0) - 2 * bench_run.SETTLE_S
            meter.cpu_over(live_s, lambda elapsed: shown.read(elapsed))

            run.switch_source(False)
            time.sleep(bench_run.SETTLE_S)
            idle = meter.cpu_over(OFF_S - bench_run.SETTLE_S)
            run.switch_source(True)
            if minute % 2 == 0:
                run.lose_stream()
                time.sleep(LOST_S)
                run.regain_stream()
            sample = process_sample(run.remote.pid)
            print("%6d  %11.1f  %11d  %7d  %9.1f  %16.1f" % (minute, sample["resident MB"], sample["descriptors"],
                                                               sample["threads"], shown.mean(), idle))
            sys.stdout.flush()
            if idle > IDLE_CPU_LIMIT:
                failures.append("minute %d: %.1f %% of a core with the source off" % (minute, idle))
            if minute == 2:
                baseline = sample
            elif baseline:
                for what, value in sample.items():
                    if value > ALLOWED_GROWTH * baseline[what]:
                        failures.append("minute %d: %s %s, after the second minute %s" %
                                        (minute, what, value, baseline[what]))
            # The next minute starts a minute after this one did, whatever the waits took.
            time.sleep(max(0.0, 60 - (time.monotonic() - started)))
        run.shoot("program-soak-end")
    except AssertionError as error:
        failures.append(str(error))
    finally:
        run.stop()
    return failures


def main():
    parser = rig.program_parser(__doc__.split("\n")[0])
    parser.add_argument("--minutes", type=int, default=10)
    arguments = parser.parse_args()
    failures = soak(arguments)
    for failure in failures:
        print("FAILED: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
