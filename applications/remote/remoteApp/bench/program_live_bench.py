#!/usr/bin/python3
"""The whole program's cost while it shows the camera's live grid and after the preview ends.

IxaRemote runs on an X server of its own with the whole-program run's peers (the loopback camera
program on 127.0.0.1 with its live preview stream, the test bearer's networks, python-dbusmock's
NetworkManager): the camera is connected through the new-camera prompt, put to broadcasting, and
the toolbar's Wi-Fi source is switched on. After a warm-up (20 s: the pools fill, the first-use
work is done) the eight sensors' grid shows the stream for the live time (60 s), after which the
source is switched off; then it is switched on again and the
camera's preview channel is taken away, as when the stream is lost. Before the first preview the
Help menu's About is opened, its legal notice dragged to its end by the scrollbar and the window
closed with Escape; at the end of the live time the picture is frozen (the space bar) for 5 s and
unfrozen, then every thread of the program is moved to two cores (--freeze-cores) and the picture
frozen and unfrozen once more, as on a slow machine, where the still is still being developed when
the picture is unfrozen. The process's CPU time is read
from /proc (every thread, nanoseconds), its resident memory once a second.

Figures, each on a line of its own:
  percent CPU before preview       mean over 5 s, connected and broadcasting, before the first preview
  percent CPU live grid            mean over the live time after the first picture
  MB resident live grid            the peak over the live time
  MB resident growth last 40 s     resident memory at the end of the live time less 40 s before it,
                                   each the mean of the readings over 5 s (one reading swings by tens
                                   of MB from one second to the next)
  percent resident growth last 40 s  the same, in percent of the earlier figure
  fps shown live grid              sets the views drew a second, as the program's frame-rate display
                                   (TARNIK_SHOW_FPS=1) reads them over the live time
  percent CPU after preview        mean over 5 s from 2 s after the source is off
  MB resident after preview        at the end of those 5 s
  percent CPU after stream lost    mean over 5 s from 2 s after the preview channel went away
  MB resident after stream lost    at the end of those 5 s
  ratio CPU after preview          CPU time after the preview / before the first preview, same span
  ms first picture                 from the source switched on to the first picture in the grid
  MB resident growth About open    with About open at the end of its notice, less before it opened
  MB resident growth after About closed  3 s after it closed, less before it opened
  MB resident growth after freeze and unfreeze  mean over 5 s from 30 s (--after-unfreeze-seconds)
                                   after the unfreeze, less
                                   the mean over the 5 s before the freeze (the live grid's resident
                                   memory swings by tens of MB from one second to the next)
  MB resident growth after freeze and unfreeze on 2 cores  the same with the program on two cores,
                                   5 s after the unfreeze: the mean over 5 s from 5 s after it, less
                                   the mean over the 5 s before the freeze (the grid having had 5 s
                                   to settle on the two cores)

program_live_bench.py <IxaRemote> <loopback_camera_program> <test bearer plugin root>
                      [--live-seconds N] [--warm-up-seconds N] [--screenshots FOLDER]
                      [--freeze-cores LIST] [--after-unfreeze-seconds N]
--freeze-cores names the two cores of the second freeze (as taskset's list, "0,1"); by default the
first two the bench itself may run on.
on the display it is given; the build's launcher (bench/program_live_bench) gives it one of its own.
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "testing", "wholeprogram"))
import run_whole_program as rig  # noqa: E402

import fps_display  # noqa: E402

PREVIEW_RATE = 30
SETTLE_S = 2
WINDOW_S = 5
GROWTH_S = 40
# A cold kernel cache makes the device build the image processing before the first picture.
PICTURE_WAIT_S = 180
# The Help menu's title in the menu bar, right of Window; its About item stands above System
# Details and the report item, this far above the menu's bottom edge.
HELP_TITLE = (229, 10)
ABOUT_ABOVE_MENU_BOTTOM = 61
# The About window's size with its glow.
ABOUT_SIZE = (560, 590)
ABOUT_SETTLE_S = 3
FREEZE_S = 5
# On two cores: how long the live grid settles there before the freeze, and how soon after the
# unfreeze the still's memory must be gone.
PINNED_SETTLE_S = 5
PINNED_AFTER_UNFREEZE_S = 5


def process_cpu_seconds(pid):
    """CPU time of every thread the process has now, in seconds (nanoseconds from schedstat)."""
    total = 0
    folder = "/proc/%d/task" % pid
    for task in os.listdir(folder):
        try:
            with open(os.path.join(folder, task, "schedstat")) as stat:
                total += int(stat.read().split()[0])
        except (FileNotFoundError, ProcessLookupError, ValueError):
            pass
    return total / 1e9


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def mean_resident_mb(pid, seconds):
    """Resident memory read every half second for the span, averaged."""
    readings = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        readings.append(resident_mb(pid))
        time.sleep(0.5)
    return sum(readings) / len(readings)


def mean_of_readings(readings, start, end):
    """The mean of the (elapsed, MB) readings taken from start to end, or the one nearest start
    when none falls in the span."""
    inside = [mb for elapsed, mb in readings if start <= elapsed < end]
    if not inside:
        inside = [min(readings, key=lambda reading: abs(reading[0] - start))[1]]
    return sum(inside) / len(inside)


def core_list(text):
    """A taskset-style list of cores ("0,1", "2-3") as a set."""
    cores = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cores.update(range(int(first), int(last or first) + 1))
    return cores


def pin_threads(pid, cores):
    """Every thread the process has now runs on the cores; threads it makes later inherit that
    from their makers. The cores it ran on before, read from its main thread."""
    before = os.sched_getaffinity(pid)
    # The main thread first: cores it may not run on fail the bench here.
    os.sched_setaffinity(pid, cores)
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            os.sched_setaffinity(int(task), cores)
        except ProcessLookupError:
            # A thread that ended meanwhile.
            pass
    return before


class Meter:
    """CPU and resident memory of the program over spans of wall time."""

    def __init__(self, pid):
        self.pid = pid

    def cpu_over(self, seconds, sample=None):
        """Percent of one core over the next `seconds`, with sample() called about once a second."""
        cpu = process_cpu_seconds(self.pid)
        start = time.monotonic()
        end = start + seconds
        while True:
            now = time.monotonic()
            if now >= end:
                break
            time.sleep(min(1.0, end - now))
            if sample:
                sample(time.monotonic() - start)
        return 100.0 * (process_cpu_seconds(self.pid) - cpu) / (time.monotonic() - start)


class Bench(rig.Run):
    def start_camera(self):
        # The preview paced as the camera's Wi-Fi preview.
        super().start_camera(PREVIEW_RATE)

    def write_store(self):
        super().write_store()
        # The program's frame-rate display counts the sets it shows.
        self.environment["TARNIK_SHOW_FPS"] = "1"

    def connect_through_the_prompt(self):
        """A first start: the new camera's prompt offers it and Connect Now connects it."""
        self.start_program("program-live")
        rig.wait_for("the status line", self.status_bar_shows_text)
        self.answer_driver_notice("program-driver-notice")
        self.show_networks(True)
        prompt = rig.wait_for("the new-camera prompt", self.find_prompt)
        button = rig.wait_for("the prompt drawn", lambda: self.connect_now_button(prompt))
        self.click(prompt, button)
        self.await_connected(self.complete_activations)
        rig.wait_for("the prompt closed", lambda: not self.find_prompt(), pump=self.complete_activations)

    def start_broadcasting_camera(self):
        """The program connected to the camera, which broadcasts; the toolbar offers its Wi-Fi
        source (its point kept for the clicks that switch it)."""
        self.start_network_manager()
        self.start_camera()
        self.write_store()
        self.connect_through_the_prompt()
        self.camera_reports("power 1")
        self.source_button = rig.wait_for("the Wi-Fi source offered", self.wifi_source_button,
                                          pump=self.complete_activations)

    def switch_source(self, on):
        """The toolbar's Wi-Fi source clicked on (until the grid shows a picture) or off."""
        self.click(self.window, self.source_button)
        rig.wait_for("the Wi-Fi source " + ("on" if on else "off"),
                     lambda: self.source_on(self.source_button) == on)
        if on:
            rig.wait_for("the picture", self.grid_shows_picture, timeout=PICTURE_WAIT_S)

    def lose_stream(self):
        """The camera's preview channel goes away, as when its Wi-Fi is lost; the program shows
        no signal."""
        self.camera_reports("stream stop")
        rig.wait_for("the picture gone", lambda: not self.grid_shows_picture(), timeout=PICTURE_WAIT_S)

    def regain_stream(self):
        """The preview channel is back; the program finds it by itself."""
        self.camera_reports("stream start")
        rig.wait_for("the picture back", self.grid_shows_picture, timeout=PICTURE_WAIT_S)

    def image(self):
        return rig.preview_image(self)

    # --- About ---------------------------------------------------------------------------------

    def open_help_menu(self):
        """The menu opens from its title; a click the busy window let pass is given again."""
        for _ in range(4):
            self.click(self.window, HELP_TITLE)
            try:
                return rig.wait_for("the Help menu", lambda: rig.open_menu_bottom(self, HELP_TITLE), timeout=15)
            except AssertionError:
                pass
        raise AssertionError("the Help menu did not open")

    def find_about(self):
        return self.find_notice(ABOUT_SIZE)

    def open_about(self):
        bottom = self.open_help_menu()
        self.click(self.window, (HELP_TITLE[0] + 40, bottom - ABOUT_ABOVE_MENU_BOTTOM))
        about = rig.wait_for("the About window", self.find_about)
        rig.wait_for("About drawn", lambda: self.drawn(about))
        return about

    def scrollbar_handle(self, about):
        """The handle's middle: the green of the scrollbar in the right margin of the window, beside
        the notice. None while the scrollbar is faded out."""
        image = self.window_image(about)
        width, height = image.size
        green = [(x, y) for x in range(width - 60, width - 10) for y in range(150, height - 100)
                 if rig.green(image.getpixel((x, y)))]
        if len(green) < 20:
            return None
        return (sum(p[0] for p in green) // len(green), sum(p[1] for p in green) // len(green))

    def scroll_about_to_end(self, about):
        """A turn of the wheel over the notice shows the scrollbar; its handle dragged to the bottom
        of the window brings the notice's end into view."""
        x, y, width, height = self.window_geometry(about)
        self.xdotool("mousemove", "--window", str(about.id), str(width // 2), str(height // 2))
        self.xdotool("click", "5")
        handle = rig.wait_for("the scrollbar", lambda: self.scrollbar_handle(about))
        self.xdotool("mousemove", "--window", str(about.id), str(handle[0]), str(handle[1]))
        self.xdotool("mousedown", "1")
        for step in range(1, 11):
            self.xdotool("mousemove", "--window", str(about.id), str(handle[0]),
                         str(handle[1] + step * (height - handle[1]) // 10))
        self.xdotool("mouseup", "1")

    def close_about(self, about):
        """Escape in the notice hides the window."""
        x, y, width, height = self.window_geometry(about)
        self.xdotool("mousemove", "--window", str(about.id), str(width // 2), str(height // 2))
        self.xdotool("key", "Escape")
        rig.wait_for("About closed", lambda: not self.find_about())

    # --- the toolbar's Wi-Fi source ------------------------------------------------------------

    def wifi_source_button(self):
        """The first icon below the toolbar's SOURCE caption, once it is drawn enabled (light); the
        toolbar stands under the views, wherever they end. None before."""
        found = rig.toolbar_icons(self)
        if found is None:
            return None
        groups, row = found
        icon = groups["SOURCE"][0]
        point = ((icon[0] + icon[1]) // 2, row)
        image = self.image()
        light = [1 for dx in range(-12, 13) for dy in range(-12, 13)
                 if min(image.getpixel((point[0] + dx, point[1] + dy))[:3]) > 150]
        return point if len(light) >= 20 else None

    def source_on(self, point):
        """The icon shows the active green while its source is the active one."""
        image = self.image()
        greens = [1 for dx in range(-12, 13) for dy in range(-10, 11)
                  if rig.green(image.getpixel((point[0] + dx, point[1] + dy)))]
        return len(greens) > 10

    def grid_shows_picture(self):
        """A sensor's circle of the grid holds a picture: many saturated pixels inside the first
        view (the empty views are dark grey)."""
        image = self.image()
        width, height = image.size
        left = rig.PANEL[1] + 30
        box = image.crop((left, 80, left + 200, 280))
        colourful = sum(1 for p in box.getdata() if max(p[:3]) - min(p[:3]) > 60)
        return colourful > 2000


def run_bench(arguments):
    bench = Bench(arguments.program, arguments.camera_program, arguments.bearer_root, arguments.screenshots)
    figures = {}
    try:
        bench.start_broadcasting_camera()
        meter = Meter(bench.remote.pid)
        time.sleep(SETTLE_S)
        figures["percent CPU before preview"] = meter.cpu_over(WINDOW_S)
        before = figures["percent CPU before preview"]

        closed_mb = resident_mb(bench.remote.pid)
        about = bench.open_about()
        bench.scroll_about_to_end(about)
        time.sleep(ABOUT_SETTLE_S)
        bench.shoot("program-about-end", about)
        figures["MB resident growth About open"] = resident_mb(bench.remote.pid) - closed_mb
        bench.close_about(about)
        time.sleep(ABOUT_SETTLE_S)
        figures["MB resident growth after About closed"] = resident_mb(bench.remote.pid) - closed_mb

        switched = time.monotonic()
        bench.switch_source(True)
        figures["ms first picture"] = 1000.0 * (time.monotonic() - switched)
        time.sleep(arguments.warm_up_seconds)

        live = arguments.live_seconds
        resident = []
        shown = fps_display.FpsReader(bench)
        def sample(elapsed):
            resident.append((elapsed, resident_mb(bench.remote.pid)))
            shown.read(elapsed)
        figures["percent CPU live grid"] = meter.cpu_over(live, sample)
        bench.shoot("program-live-grid")
        figures["MB resident live grid"] = max(mb for _, mb in resident)
        growth_from = live - live * GROWTH_S / 60.0
        start_mb = mean_of_readings(resident, growth_from, growth_from + WINDOW_S)
        end_mb = mean_of_readings(resident, live - WINDOW_S, live + 1)
        figures["MB resident growth last 40 s"] = end_mb - start_mb
        figures["percent resident growth last 40 s"] = 100.0 * (end_mb - start_mb) / start_mb
        figures["fps shown live grid"] = shown.mean()

        live_mb = mean_resident_mb(bench.remote.pid, WINDOW_S)
        bench.press_keys("space")
        time.sleep(FREEZE_S)
        bench.shoot("program-frozen")
        bench.press_keys("space")
        time.sleep(arguments.after_unfreeze_seconds)
        bench.shoot("program-unfrozen")
        figures["MB resident growth after freeze and unfreeze"] = mean_resident_mb(bench.remote.pid, WINDOW_S) - live_mb

        cores = core_list(arguments.freeze_cores) if arguments.freeze_cores else \
            set(sorted(os.sched_getaffinity(0))[:2])
        every_core = pin_threads(bench.remote.pid, cores)
        try:
            time.sleep(PINNED_SETTLE_S)
            pinned_mb = mean_resident_mb(bench.remote.pid, WINDOW_S)
            bench.press_keys("space")
            time.sleep(FREEZE_S)
            bench.press_keys("space")
            time.sleep(PINNED_AFTER_UNFREEZE_S)
            figures["MB resident growth after freeze and unfreeze on 2 cores"] = \
                mean_resident_mb(bench.remote.pid, WINDOW_S) - pinned_mb
            bench.shoot("program-unfrozen-on-2-cores")
        finally:
            pin_threads(bench.remote.pid, every_core)

        bench.switch_source(False)
        time.sleep(SETTLE_S)
        after = meter.cpu_over(WINDOW_S)
        figures["percent CPU after preview"] = after
        figures["MB resident after preview"] = resident_mb(bench.remote.pid)
        bench.shoot("program-after-preview")

        bench.switch_source(True)
        time.sleep(SETTLE_S)
        bench.lose_stream()
        time.sleep(SETTLE_S)
        figures["percent CPU after stream lost"] = meter.cpu_over(WINDOW_S)
        figures["MB resident after stream lost"] = resident_mb(bench.remote.pid)
        bench.shoot("program-after-stream-lost")
        figures["ratio CPU after preview"] = after / before if before > 0 else float("nan")
    except BaseException:
        print("program ended:", bench.remote.poll() if hasattr(bench, "remote") else None, file=sys.stderr)
        raise
    finally:
        bench.stop()
    return figures


ORDER = ["percent CPU before preview", "percent CPU live grid", "MB resident live grid",
         "MB resident growth last 40 s", "percent resident growth last 40 s", "fps shown live grid", "percent CPU after preview",
         "MB resident after preview", "percent CPU after stream lost", "MB resident after stream lost",
         "ratio CPU after preview", "ms first picture", "MB resident growth About open",
         "MB resident growth after About closed", "MB resident growth after freeze and unfreeze",
         "MB resident growth after freeze and unfreeze on 2 cores"]


def main():
    parser = rig.program_parser(__doc__.split("\n")[0])
    parser.add_argument("--live-seconds", type=float, default=60.0)
    parser.add_argument("--warm-up-seconds", type=float, default=20.0)
    parser.add_argument("--freeze-cores", default="")
    parser.add_argument("--after-unfreeze-seconds", type=float, default=30.0)
    arguments = parser.parse_args()
    figures = run_bench(arguments)
    for name in ORDER:
        print("%s: %.1f" % (name, figures[name]))


if __name__ == "__main__":
    main()
