#!/usr/bin/python3
"""The whole program on a display of its own, every peer on it: IxaRemote under the X server of
the run, its camera the loopback camera program on 127.0.0.1, the networks it sees those of the test
bearer engine (read from a file the run writes), the Wi-Fi it joins python-dbusmock's NetworkManager
on a private system bus, its session bus a private one of the run's own, the window's size and the
window manager's close request sent through the X server. On the first start a camera never seen is
found and offered; the user's Connect Now joins and connects it, after which the offer is gone. On the next start the camera, saved by that choice to
connect by itself, is found, joined, connected and asked for its state; while it broadcasts, the
preview area right of the panel tells in its header why it has no picture yet, and the EXPOSURE group opened and its shutter slider dragged sends the camera its exposure settings, and the
camera's answer moves the group's header; closing the window stores its geometry. On a third start,
with the new-camera prompt switched off and no camera saved, the camera is only listed in the side
panel, a click on its entry connects it; BROADCAST and the toolbar's Wi-Fi source show the camera's
live picture from its preview stream, developed in the grid's eight circles, stitched into the
panorama with its seams (the stream taken away there, the header says so and the panorama keeps its
whole last picture or none, and given back it is live again), in the 360
player opened from the panorama (looking 45 degrees down from a
quarter of its height, and turned by a drag) and as one camera; the stream taken away, the views,
the header and the status bar say there is no signal, and given back the picture returns by itself;
the source switched off ends it. The View menu's full-screen item opened from the menu bar covers the screen and the
window's Ctrl+Meta+F brings it back; a second camera's network comes into reach whose name holds a
control byte that no Wi-Fi profile carries: picked in the camera list, it is refused with its reason in
the status bar and the camera in use stays connected; Ctrl+Alt+K disconnects the camera and opens the camera
list; and the computer's Wi-Fi radio switched off shows the panel's notice in place of the list. A screenshot
per step goes to the screenshot folder. Once the run has ended, no process of it is left.

run_whole_program.py <IxaRemote> <loopback_camera_program> <test bearer plugin root> <screenshot folder>
on the display it is given: its test starts it through testing/owndisplay/run-on-own-display.sh, as the
program bench and the soak are started, since the suite's other tests open windows of the same title on
the shared display.
"""
import argparse
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus
import dbusmock
from dbusmock.templates.networkmanager import DeviceState, InfrastructureMode, NM80211ApSecurityFlags
from PIL import ImageGrab
from Xlib import X, display, protocol

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "privatebus"))
from private_bus import PrivateBus  # noqa: E402
from run_processes import RunProcesses  # noqa: E402

CAMERA = "IXA_PC01000042"
WAIT_S = 60
# Frames a second of the camera's preview stream: a live camera's pace (its clock advances less than
# five frame times from one frame to the next), and light on the CPU.
PREVIEW_RATE = 10
# The new-camera prompt's window: its content with the kit's margins and glow around it.
PROMPT_SIZE = (520, 449)
# Longer than the run's daemons take to end once told to.
LEFT_S = 10


def wait_for(what, test, timeout=WAIT_S, pump=None):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if pump:
            pump()
        value = test()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


class Run:
    def __init__(self, program, camera_program, bearer_root, screenshots):
        self.program = program
        self.bearer_root = bearer_root
        self.activations = 0
        self.camera_program = camera_program
        self.screenshots = screenshots
        self.folder = tempfile.TemporaryDirectory(prefix="ixa-whole-program-")
        self.display = display.Display()
        self.camera_requests = []
        self.exposure_writes = []
        self.illuminance_writes = []
        self.control_connections = []
        self.preview_connections = []
        self.processes = []
        self.session_bus = None
        # Before the run starts anything: every process of it, and whatever they start in turn, is
        # then found as one of the run's descendants once the run has ended.
        self.run_processes = RunProcesses()

    # --- the computer's side -------------------------------------------------------------------

    def start_network_manager(self):
        dbusmock.DBusTestCase.start_system_bus()
        self.nm_process, self.nm = dbusmock.DBusTestCase.spawn_server_template(
            "networkmanager", {}, stdout=subprocess.DEVNULL)
        self.processes.append(self.nm_process)
        mock = dbus.Interface(self.nm, dbusmock.MOCK_IFACE)
        self.wifi = mock.AddWiFiDevice("wlan0", "wlan0", DeviceState.DISCONNECTED)
        mock.AddAccessPoint(self.wifi, "camera", CAMERA, "02:00:00:00:00:42",
                            InfrastructureMode.NM_802_11_MODE_INFRA, 2412, 54000, 82,
                            NM80211ApSecurityFlags.NM_802_11_AP_SEC_KEY_MGMT_PSK)
        self.mock = mock
        self.device = dbus.Interface(dbus.SystemBus().get_object("org.freedesktop.NetworkManager", self.wifi),
                                     dbusmock.MOCK_IFACE)

    def start_session_bus(self):
        """A session bus of the run's own, once: the address for the program's environment. Without
        one, the program's first call on the session bus had libdbus autolaunch a bus (dbus-launch
        and its daemon, detached from the program) that outlived the run."""
        if not self.session_bus:
            self.session_bus = PrivateBus("session")
        return self.session_bus.address

    def complete_activations(self):
        """The device reports every join the program asked for as done, as the system's does."""
        calls = [call for call in self.mock.GetCalls() if str(call[1]).startswith("ActivateConnection")
                 or str(call[1]).startswith("AddAndActivateConnection")]
        while self.activations < len(calls):
            self.activations += 1
            self.device.EmitSignal("org.freedesktop.NetworkManager.Device", "StateChanged", "uuu",
                                   [dbus.UInt32(100), dbus.UInt32(30), dbus.UInt32(0)])

    def show_networks(self, camera_seen, others=()):
        """The networks the computer lists: a wired one that keeps it online, the camera's, and other
        cameras' networks given as (identifier, name)."""
        lines = "wired-0 ethernet active Wired\n"
        if camera_seen:
            lines += "wlan-ixa-42 wlan discovered " + CAMERA + "\n"
        for identifier, name in others:
            lines += "%s wlan discovered %s\n" % (identifier, name)
        written = self.networks + ".new"
        with open(written, "w") as networks:
            networks.write(lines)
        os.replace(written, self.networks)

    def add_access_point(self, name, ssid, address):
        """Another camera's access point, seen by the computer's Wi-Fi device."""
        self.mock.AddAccessPoint(self.wifi, name, ssid, address, InfrastructureMode.NM_802_11_MODE_INFRA, 2437,
                                 54000, 70, NM80211ApSecurityFlags.NM_802_11_AP_SEC_KEY_MGMT_PSK)

    def start_camera(self, rate=PREVIEW_RATE):
        """The camera program at protocol 20, its preview paced at rate frames a second; its control
        port on its first line, its preview port on its second."""
        self.camera = subprocess.Popen([self.camera_program, "20", str(rate)], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        self.processes.append(self.camera)
        first = self.camera.stdout.readline().split()
        assert first[:1] == ["port"], first
        self.camera_port = int(first[1])
        second = self.camera.stdout.readline().split()
        assert second[:1] == ["preview"], second
        self.preview_port = int(second[1])
        os.set_blocking(self.camera.stdout.fileno(), False)

    def read_camera(self):
        while True:
            line = self.camera.stdout.readline()
            if not line:
                return self.camera_requests
            parts = line.split()
            if parts[:1] in (["connected"], ["disconnected"]):
                self.control_connections.append(parts[0])
            if parts[:1] == ["preview"]:
                self.preview_connections.append(parts[1])
            if parts[:1] == ["request"]:
                self.camera_requests.append(int(parts[1]))
                if parts[1] == "1039":
                    self.exposure_writes.append([int(value) for value in parts[2:]])
                if parts[1] == "1015":
                    self.illuminance_writes.append(int(parts[2]))

    def camera_reports(self, line):
        """A report of the camera, played by the camera program."""
        self.camera.stdin.write(line + "\n")
        self.camera.stdin.flush()

    def write_store(self):
        config = os.path.join(self.folder.name, "config")
        os.makedirs(os.path.join(config, "Ixa"))
        self.store = os.path.join(config, "Ixa", "Ixa-Remote.conf")
        with open(self.store, "w") as store:
            store.write("[camera]\ncontrolAddress=127.0.0.1\ncontrolPort=%d\npassphrasePrefix=\"Tq4#\"\n"
                        "maintenanceAddress=127.0.0.1\nmaintenancePort=9\n"
                        "previewAddress=127.0.0.1\npreviewPort=%d\n"
                        "[network]\nreachabilityUrl=http://127.0.0.1:9/\n"
                        "[wlan]\nnetworkManagerBus=\"%s\"\n"
                        "[power]\nlogindBus=unix:path=/nonexistent/ixa-run-bus\n"
                        "screenSaverBus=unix:path=/nonexistent/ixa-run-bus\n"
                        % (self.camera_port, self.preview_port, os.environ["DBUS_SYSTEM_BUS_ADDRESS"]))
        networks = os.path.join(self.folder.name, "networks")
        os.makedirs(networks)
        self.networks = os.path.join(networks, "list")
        self.show_networks(False)
        self.environment = dict(os.environ)
        self.environment.update(QT_PLUGIN_PATH=self.bearer_root, IXA_TEST_BEARER_NETWORKS=self.networks,
                                DBUS_SESSION_BUS_ADDRESS=self.start_session_bus())
        runtime = os.path.join(self.folder.name, "runtime")
        os.makedirs(runtime, mode=0o700)
        home = os.path.join(self.folder.name, "home")
        os.makedirs(home)
        self.environment.update(XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime, HOME=home)
        self.environment.pop("QT_SCREEN_SCALE_FACTORS", None)

    # --- the program's window ------------------------------------------------------------------

    def start_program(self, name):
        # Its log goes to a file: a pipe read only at the end would fill and stop the program mid-run.
        self.log = os.path.join(self.folder.name, name + ".log")
        with open(self.log, "w") as log:
            self.remote = subprocess.Popen([self.program], env=self.environment, stdout=subprocess.DEVNULL,
                                           stderr=log)
        self.processes.append(self.remote)
        self.window = wait_for("the main window", self.find_window)

    def start_watching_prompts(self, name):
        """Starts the program with the camera out of sight and notes every new-camera prompt from
        then on: the pump for the waits, and the prompts it saw."""
        offered = []
        def pump():
            self.complete_activations()
            if self.find_prompt():
                offered.append(True)
        self.show_networks(False)
        self.camera_requests = []
        self.start_program(name)
        wait_for("the status line", self.status_bar_shows_text, pump=pump)
        return pump, offered

    def await_connected(self, pump):
        """The reads on the way to connected: colour temperature, then rate control, answered by the
        camera; the line then names the camera (the label slides in over 300 ms); connected, the
        window asks the camera for its whole state."""
        wait_for("the camera's connection", lambda: 1016 in self.read_camera(), pump=pump)
        wait_for("the rate control read", lambda: 1038 in self.read_camera(), pump=pump)
        wait_for("the connected line", self.status_bar_shows_success, pump=pump)
        wait_for("the state request", lambda: 1014 in self.read_camera(), pump=pump)

    def program_log(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def find_top_level(self, wanted):
        assert self.remote.poll() is None, "IxaRemote ended: " + self.program_log()
        def walk(window):
            try:
                name = window.get_wm_name()
                attributes = window.get_attributes()
                size = window.get_geometry()
            except Exception:
                return None
            if name is not None and attributes.map_state == X.IsViewable and wanted(window, name, size):
                return window
            try:
                children = window.query_tree().children
            except Exception:
                # Closed between the looks: a notice the program has just taken down.
                return None
            for child in children:
                found = walk(child)
                if found:
                    return found
            return None
        return walk(self.display.screen().root)

    def find_window(self):
        # The main window is never smaller than 1280 x 600; the program's notices are.
        return self.find_top_level(lambda w, name, size: name == "Ixa Remote" and size.width >= 1280)

    def find_notices(self):
        found = []
        def collect(w, name, size):
            if w.id != self.window.id and size.width < 1280:
                found.append(w)
            return False
        self.find_top_level(collect)
        return found

    def find_notice(self, size):
        """Of the program's notices, the one of the size (width, height), or None."""
        for notice in self.find_notices():
            geometry = notice.get_geometry()
            if (geometry.width, geometry.height) == size:
                return notice
        return None

    def find_prompt(self):
        """The new-camera prompt: of the program's notices, the one of its size."""
        return self.find_notice(PROMPT_SIZE)

    def connect_now_button(self, prompt):
        """Where the prompt's green button is drawn, found as the user finds it: the only green in
        the prompt's lower quarter, below the ticked boxes. None until the prompt is drawn."""
        x, y, width, height = self.window_geometry(prompt)
        top = height * 3 // 4
        image = ImageGrab.grab(bbox=(x, y + top, x + width, y + height), xdisplay=os.environ["DISPLAY"])
        green = [(i % width, i // width) for i, pixel in enumerate(image.getdata())
                 if pixel[1] > 120 and pixel[1] > pixel[0] + 30 and pixel[1] > pixel[2] + 50]
        if len(green) < 500:
            return None
        return (sum(p[0] for p in green) // len(green), top + sum(p[1] for p in green) // len(green))

    def drawn(self, window):
        """A notice is drawn once its light page covers most of it; mapped, it is black at first."""
        image = self.window_image(window)
        width, height = image.size
        return sum(1 for pixel in image.getdata() if min(pixel[:3]) > 200) > width * height // 2

    def click(self, window, point):
        # The pointer arrives before it presses, as a hand moves it.
        self.xdotool("mousemove", "--window", str(window.id), str(point[0]), str(point[1]))
        self.xdotool("click", "1")

    def answer_driver_notice(self, shot):
        # No capture driver on this machine: the program says so once, modally, and holds off the
        # window manager's close of the main window until the notice is closed.
        notice = wait_for("the capture driver notice", self.find_notices)[0]
        wait_for("the notice drawn", lambda: self.drawn(notice))
        self.shoot(shot)
        def answered():
            notices = self.find_notices()
            # Closed as the window manager closes them, every one shown: only the last opened of
            # several modal notices takes input.
            for notice in notices:
                self.send_delete_window(notice)
            time.sleep(0.5)
            return not self.find_notices()
        wait_for("the notice answered", answered)

    def window_geometry(self, window):
        g = window.get_geometry()
        at = window.translate_coords(self.display.screen().root, 0, 0)
        return (-at.x, -at.y, g.width, g.height)

    def geometry(self):
        return self.window_geometry(self.window)

    def window_image(self, window):
        """What the screen shows of the window."""
        x, y, width, height = self.window_geometry(window)
        return ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=os.environ["DISPLAY"])

    def shoot(self, name, window=None):
        """The main window, or the window given, saved as the screenshot of the name."""
        os.makedirs(self.screenshots, exist_ok=True)
        self.window_image(window or self.window).save(os.path.join(self.screenshots, name + ".png"))

    def status_bar_shows_success(self):
        """The connected line's icon: the success green at the left of the status bar."""
        x, y, width, height = self.geometry()
        icon = ImageGrab.grab(bbox=(x, y + height - 26, x + 40, y + height), xdisplay=os.environ["DISPLAY"])
        return any(pixel[1] > 120 and pixel[1] > pixel[0] + 30 and pixel[1] > pixel[2] + 50 for pixel in icon.getdata())

    def status_bar_shows_text(self):
        x, y, width, height = self.geometry()
        bar = ImageGrab.grab(bbox=(x, y + height - 26, x + 400, y + height), xdisplay=os.environ["DISPLAY"])
        return sum(1 for pixel in bar.getdata() if min(pixel[:3]) > 120) > 20

    def status_bar_warns(self):
        """The warning sign at the left of the status bar, in the alert red."""
        x, y, width, height = self.geometry()
        icon = ImageGrab.grab(bbox=(x, y + height - 26, x + 40, y + height), xdisplay=os.environ["DISPLAY"])
        return sum(1 for pixel in icon.getdata() if alert_red(pixel)) > 10

    def status_line_end(self):
        """The right end of the status bar's connection line: its last column of light letters, left of
        the preview readouts at the bar's right end; 0 when the line is empty."""
        x, y, width, height = self.geometry()
        bar = ImageGrab.grab(bbox=(x, y + height - 26, x + width - 260, y + height), xdisplay=os.environ["DISPLAY"])
        columns = [i % bar.size[0] for i, pixel in enumerate(bar.getdata()) if min(pixel[:3]) > 120]
        return max(columns, default=0)

    def status_bar_joining(self):
        """The status bar's joining sign: its ring of dots in the remote blue, where the line's sign stands
        left of its text."""
        x, y, width, height = self.geometry()
        icon = ImageGrab.grab(bbox=(x, y + height - 26, x + 27, y + height), xdisplay=os.environ["DISPLAY"])
        return any(remote_blue(pixel) for pixel in icon.getdata())

    def status_bar_drawn(self):
        """The status bar along the window's bottom edge, dark with its light line of text: a window
        that changed its size has drawn itself at the new one."""
        x, y, width, height = self.geometry()
        bar = list(ImageGrab.grab(bbox=(x, y + height - 26, x + 400, y + height),
                                  xdisplay=os.environ["DISPLAY"]).getdata())
        dark = sum(1 for pixel in bar if max(pixel[:3]) < 0x50)
        return dark > len(bar) // 2 and sum(1 for pixel in bar if min(pixel[:3]) > 120) > 20

    def send_delete_window(self, window=None):
        window = window or self.window
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        self.display.flush()

    def xdotool(self, *arguments):
        subprocess.run(["xdotool"] + list(arguments), check=True)

    def press_keys(self, keys):
        """A key combination typed into the main window: the pointer rests on its preview first, so
        that the window under it has the keyboard, as the X server's focus follows the pointer here."""
        self.xdotool("mousemove", "--window", str(self.window.id), "700", "400")
        self.xdotool("key", "--clearmodifiers", keys)

    def rewrite_store(self, drop_section, section, key, value):
        """The settings as an earlier run left them, with one section gone and one key set."""
        with open(self.store) as store:
            lines = store.read().splitlines()
        kept = []
        current = None
        for line in lines:
            if line.startswith("["):
                current = line.strip()[1:-1]
            if current == drop_section or (current == section and line.startswith(key + "=")):
                continue
            kept.append(line)
            if line.strip() == "[%s]" % section:
                kept.append("%s=%s" % (key, value))
        if "[%s]" % section not in kept:
            kept += ["[%s]" % section, "%s=%s" % (key, value)]
        with open(self.store, "w") as store:
            store.write("\n".join(kept) + "\n")

    def side_panel_pixels(self, wanted, top=30, height=400):
        """Where the side panel's column (the window's left 330 pixels, below the first group's
        header with its indicator) draws pixels of a kind."""
        x, y, width, _ = self.geometry()
        image = ImageGrab.grab(bbox=(x, y + top, x + 330, y + top + height), xdisplay=os.environ["DISPLAY"])
        return [(i % 330, top + i // 330) for i, pixel in enumerate(image.getdata()) if wanted(pixel)]

    def control_buttons(self):
        """The camera control group's two pills in standby, enabled: runs of rows that hold the
        default button's fill (#414141) across more than half a button's width beside its caption.
        The points on BROADCAST and CAPTURE once both stand still (the cards and the camera list
        above them fold away after a connection); else None."""
        def find():
            rows = {}
            for px, py in self.side_panel_pixels(lambda p: all(abs(c - 0x41) <= 2 for c in p[:3]), height=500):
                rows[py] = rows.get(py, 0) + 1
            pills, run_start, last = [], None, None
            for py in sorted(y for y, count in rows.items() if count > 100):
                if last is None or py != last + 1:
                    if run_start is not None and last - run_start >= 20:
                        pills.append((165, (run_start + last) // 2))
                    run_start = py
                last = py
            if run_start is not None and last - run_start >= 20:
                pills.append((165, (run_start + last) // 2))
            return pills[:2] if len(pills) >= 2 else None
        # Longer than the camera list's close a second after the connection, and its fold.
        first = find()
        time.sleep(1.5)
        return first if first and first == find() else None

    def green_at(self, point):
        x, y, _, _ = self.geometry()
        p = ImageGrab.grab(bbox=(x + point[0] - 60, y + point[1], x + point[0] - 59, y + point[1] + 1),
                           xdisplay=os.environ["DISPLAY"]).getpixel((0, 0))
        return p[1] > p[0] + 30 and p[1] > p[2] + 30

    def clock_drawn_below(self, point):
        """The clock's digits: bright pixels in the band below CAPTURE."""
        bright = self.side_panel_pixels(lambda p: min(p[:3]) > 180, top=point[1] + 40, height=70)
        return len(bright) > 200

    def listed_entry(self):
        """The camera's entry in the side panel: a new camera's green plus beside its name (dimmed with
        the window while the program's notice had the focus). None until it is drawn; else the point
        on its name."""
        green = self.side_panel_pixels(lambda p: p[1] > 100 and p[1] > p[0] + 25 and p[1] > p[2] + 50, height=120)
        if len(green) < 20:
            return None
        return (sum(p[0] for p in green) // len(green) + 80, sum(p[1] for p in green) // len(green))

    def wifi_notice_shown(self):
        """The panel's Wi-Fi notice: its heading in the alert red below the group's header."""
        red = self.side_panel_pixels(lambda p: p[0] > 180 and p[1] < 90 and p[2] < 90, height=300)
        return len(red) > 50

    def switch_wifi(self, on):
        self.mock.SetProperty("/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                              "WirelessEnabled", dbus.Boolean(on))

    def stored(self, key):
        with open(self.store) as store:
            section = None
            for line in store:
                line = line.strip()
                if line.startswith("["):
                    section = line[1:-1]
                elif "=" in line and section + "/" + line.split("=", 1)[0] == key:
                    return line.split("=", 1)[1]
        return None

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        if self.session_bus:
            self.session_bus.stop()
            self.session_bus = None
        self.stop_system_bus()

    def end_leftovers(self, timeout=LEFT_S):
        """After stop(): awaits the end of every process of the run; those still running after the
        timeout are returned, and killed."""
        return self.run_processes.end_leftovers(timeout)

    def stop_system_bus(self):
        """The mocked NetworkManager's private system bus forks away from the run, so no process of it
        ends it: without this every run left its bus daemon and folder behind."""
        bus = dbusmock.DBusTestCase.system_bus_pid
        if bus:
            dbusmock.DBusTestCase.system_bus_pid = None
            try:
                os.kill(bus, signal.SIGTERM)
            except ProcessLookupError:
                pass
        folder = getattr(dbusmock.DBusTestCase, "_DBusTestCase__datadir", None)
        if folder:
            shutil.rmtree(folder, ignore_errors=True)


def program_parser(description):
    """The arguments of a run of the whole program: the program, the loopback camera program, the
    test bearer's root and where the screenshots go."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("program")
    parser.add_argument("camera_program")
    parser.add_argument("bearer_root")
    parser.add_argument("--screenshots", default=os.path.join(os.getcwd(), "screenshots"))
    return parser


def main():
    program, camera_program, bearer_root, screenshots = sys.argv[1:5]
    run_program(program, camera_program, bearer_root, screenshots)


def connect_through_the_prompt(run):
    """A first start: the camera is new, so the program offers it, and the user connects it."""
    run.start_program("first-start")
    wait_for("the status line", run.status_bar_shows_text)
    run.answer_driver_notice("1-driver-notice")
    run.shoot("2-scanning")

    run.show_networks(True)
    prompt = wait_for("the new-camera prompt", run.find_prompt)
    button = wait_for("the prompt drawn", lambda: run.connect_now_button(prompt))
    run.shoot("3-new-camera-found")
    run.click(prompt, button)
    run.await_connected(run.complete_activations)
    # Connected, the prompt has nothing left to ask: it stays closed while the joins settle.
    wait_for("the prompt closed", lambda: not run.find_prompt(), pump=run.complete_activations)
    run.shoot("4-connected-through-the-prompt")

    run.send_delete_window()
    code = run.remote.wait(WAIT_S)
    assert code == 0, "IxaRemote ended with %d: %s" % (code, run.program_log())
    # The prompt's box "Automatically connect to this camera in the future" was ticked.
    saved = (run.stored("captureDevices/1\\name"), run.stored("captureDevices/1\\autoConnect"))
    assert saved == (CAMERA, "true"), "saved camera %s" % (saved,)


def connect_the_saved_camera(run):
    """The next start: the camera saved by the user's choice connects by itself once it is seen."""
    # The computer lists the connection saved by the first join beside the network seen: neither
    # is offered as a new camera at any time.
    pump, offered = run.start_watching_prompts("next-start")
    run.shoot("5-scanning-again")

    run.show_networks(True)
    run.await_connected(pump)
    # And its status, which the side panel's power, storage and temperature groups show: half its
    # battery, 100 GB free of 512, shell 38 and processor 60 degrees.
    wait_for("the status reads", lambda: {1020, 1023, 1036} <= set(run.read_camera()), pump=pump)
    assert not offered, "the saved camera was offered as a new one"
    time.sleep(0.5)
    run.shoot("6-connected")

    # The window is resized through the X server, then closed as the window manager closes it.
    run.xdotool("windowsize", str(run.window.id), "1400", "700")
    wait_for("the new size", lambda: run.geometry()[2:] == (1400, 700))
    wait_for("the redrawn connected line", run.status_bar_shows_success)
    run.shoot("7-resized")
    run.answer_driver_notice("8-driver-notice")
    expose_through_the_panel(run)
    illuminate_through_the_panel(run)
    run.send_delete_window()
    code = run.remote.wait(WAIT_S)
    assert code == 0, "IxaRemote ended with %d: %s" % (code, run.program_log())
    stored = (run.stored("commonSettings/width"), run.stored("commonSettings/height"))
    assert stored == ("1400", "700"), "stored geometry %s" % (stored,)
    print("stored geometry:", stored)


# The side panel's column in the main window, and the strip at its right where the groups' headers
# show their status words.
PANEL = (10, 320)
STATUS_STRIP = (230, 320)


def panel_image(run):
    x, y, width, height = run.geometry()
    return ImageGrab.grab(bbox=(x, y, x + PANEL[1], y + height), xdisplay=os.environ["DISPLAY"])


def steady_panel(run):
    """The panel once two looks a moment apart agree: no card, slide or fade is under way."""
    last = [None]
    def same():
        image = panel_image(run)
        steady = last[0] is not None and image.tobytes() == last[0].tobytes()
        last[0] = image
        return image if steady else None
    return wait_for("the side panel at rest", same)


def preview_header_drawn(run):
    """The preview area's header, right of the side panel, shows a title in its light letters (the
    bar and its accent line are dark)."""
    x, y, width, height = run.geometry()
    strip = ImageGrab.grab(bbox=(x + PANEL[1] + 10, y, x + width, y + 20), xdisplay=os.environ["DISPLAY"])
    return any(min(pixel[:3]) > 120 for pixel in strip.getdata())


def green(pixel):
    # The active green of a status word, also in the blended edges of its small letters.
    return pixel[1] > 90 and pixel[1] > pixel[0] + 30 and pixel[1] > pixel[2] + 60


def green_rows(image, columns, rows=None):
    width, height = image.size
    top, bottom = rows or (0, height)
    return sorted({y for y in range(top, bottom) for x in range(*columns) if green(image.getpixel((x, y)))})


# The status words' end of the headers, right of the camera control group's buttons.
HEADER_WORDS = (270, 320)
# The headers that turn to their status words in the active green once the camera broadcasts.
BROADCASTING_HEADERS = 5


def broadcasting_header(run, standby, index):
    """The top of the index-th header whose status word turned green since the standby image, once
    all of them have; None before."""
    image = steady_panel(run)
    before = green_rows(standby, HEADER_WORDS)
    rows = [y for y in green_rows(image, HEADER_WORDS) if y not in before]
    tops = [y for i, y in enumerate(rows) if i == 0 or y - rows[i - 1] > 4]
    return tops[index] if len(tops) == BROADCASTING_HEADERS else None


def open_group_slider(run, status_y, what):
    """Opens the group whose header status word stands at status_y and finds its slider's dot: the
    green below the header, left of the headers' status strip (so the next group's header, below the
    opened one, stays out)."""
    run.click(run.window, ((PANEL[0] + PANEL[1]) // 2, status_y + 4))
    opened = steady_panel(run)
    dot_rows = green_rows(opened, (40, STATUS_STRIP[0]), (status_y + 30, status_y + 140))
    assert dot_rows, "no %s slider below its header" % what
    dot_y = (dot_rows[0] + dot_rows[-1]) // 2
    dot_x = [x for x in range(40, STATUS_STRIP[0]) if green(opened.getpixel((x, dot_y)))]
    return (dot_x[0] + dot_x[-1]) // 2, dot_y


def drag(run, start, offsets):
    """Presses at start and moves right by each offset in turn before letting go."""
    x, y = start
    run.xdotool("mousemove", "--window", str(run.window.id), str(x), str(y))
    run.xdotool("mousedown", "1")
    for dx in offsets:
        run.xdotool("mousemove", "--window", str(run.window.id), str(x + dx), str(y))
    run.xdotool("mouseup", "1")


def expose_through_the_panel(run):
    """With the camera broadcasting, the EXPOSURE group opened by its header and its shutter slider
    dragged sends the camera an exposure settings write; the camera's answer moves the header."""
    standby = steady_panel(run)
    run.camera_reports("power 1")
    # Broadcasting, the camera setting headers turn to their own status words in the active green:
    # CAMERA MODE, EXPOSURE, EXPOSURE ASSISTANCE SETTINGS, SENSORS, ILLUMINANT SETTINGS.
    status_y = wait_for("the EXPOSURE header enabled", lambda: broadcasting_header(run, standby, 1))
    # The broadcasting camera's picture is not chosen yet: the preview's header says so.
    wait_for("the preview's header title", lambda: preview_header_drawn(run))
    run.shoot("8-connected-preview")
    dot_x, dot_y = open_group_slider(run, status_y, "shutter")
    run.shoot("8a-exposure-open")

    writes = len(run.exposure_writes)
    drag(run, (dot_x, dot_y), [20 * step for step in range(1, 7)])
    wait_for("the exposure settings write", lambda: len(run.read_camera()) and len(run.exposure_writes) > writes)
    sent = run.exposure_writes[-1]
    # A shutter speed of the camera's list, in microseconds, in manual exposure, with the shift and
    # sensors the camera reported on joining.
    speeds = [30, 40, 50, 60, 80, 100, 120, 180, 200, 240, 320, 400, 500, 640, 800, 1000, 1250, 1600, 2000,
              2500, 3200, 4000, 5000, 6400, 8000, 10000, 12500, 15000, 20000, 25000, 32500]
    assert sent[1:] == [0, 0, -1, -1] and sent[0] in [1000000 // s for s in speeds[1:]], "sent %s" % sent
    print("exposure settings write:", sent)

    before = steady_panel(run)
    strip = (STATUS_STRIP[0], status_y - 2, STATUS_STRIP[1], status_y + 12)
    run.camera_reports("exposure %d 0 0 -1 -1" % sent[0])
    wait_for("the header showing the camera's answer",
             lambda: steady_panel(run).crop(strip).tobytes() != before.crop(strip).tobytes())
    run.shoot("8b-exposure-answered")
    # Back in standby, the header's status word is gone again.
    run.camera_reports("power 0")
    wait_for("the EXPOSURE header blank again",
             lambda: not green_rows(steady_panel(run).crop(strip), (0, strip[2] - strip[0])))


def illuminate_through_the_panel(run):
    """With the camera broadcasting, the ILLUMINANT SETTINGS group opened by its header and its
    slider dragged to D65 sends the camera 6504 K, while the header reads the nominal 6500 K."""
    standby = steady_panel(run)
    run.camera_reports("power 1")
    # The camera reported 4500 K on joining, no entry of the table: the slider stands on the entry
    # nearest it, F2 (4230 K), the fifth. The illuminant header is the last of the camera setting headers.
    status_y = wait_for("the ILLUMINANT SETTINGS header enabled", lambda: broadcasting_header(run, standby, 4))
    dot_x, dot_y = open_group_slider(run, status_y, "illuminant")
    run.shoot("8c-illuminant-open")

    # The slider is the panel's column (310) less 80 wide: D65, the eighth of nine entries, lies
    # three eighths of it to the right of F2.
    writes = len(run.illuminance_writes)
    drag(run, (dot_x, dot_y), [round(230 / 8 * step) for step in range(1, 4)])
    wait_for("the colour temperature write", lambda: len(run.read_camera()) and len(run.illuminance_writes) > writes)
    assert run.illuminance_writes[-1] == 6504, "sent %s" % run.illuminance_writes
    print("colour temperature write:", run.illuminance_writes[-1])
    steady_panel(run)
    run.shoot("8d-illuminant-d65")
    run.camera_reports("power 0")


def connect_from_the_side_panel(run):
    """A start with the prompt switched off and no camera saved: the camera seen is only listed in the
    side panel, and the user's click on its entry connects it. The radio switched off replaces the
    list with the panel's notice."""
    run.rewrite_store("captureDevices", "commonSettings", "allowWifiPopup", "false")
    pump, offered = run.start_watching_prompts("side-panel-start")
    run.answer_driver_notice("9-driver-notice")

    run.show_networks(True)
    entry = wait_for("the camera listed in the side panel", run.listed_entry, pump=pump)
    run.shoot("10-listed-in-the-side-panel")
    run.click(run.window, entry)
    run.await_connected(pump)
    assert not offered, "the camera was offered with the prompt switched off"
    time.sleep(0.5)
    run.shoot("11-connected-from-the-side-panel")
    broadcast_and_capture(run, pump)
    watch_the_live_picture(run, pump)
    full_screen_through_the_menu(run)
    refuse_an_unjoinable_camera(run, pump)
    disconnect_by_the_key(run, pump)

    assert not run.wifi_notice_shown(), "the Wi-Fi notice shows with the radio on"
    run.switch_wifi(False)
    wait_for("the Wi-Fi notice", run.wifi_notice_shown, pump=pump)
    time.sleep(0.5)
    run.shoot("12-wifi-disabled")
    run.switch_wifi(True)
    wait_for("the notice gone", lambda: not run.wifi_notice_shown(), pump=pump)
    run.send_delete_window()
    code = run.remote.wait(WAIT_S)
    assert code == 0, "IxaRemote ended with %d: %s" % (code, run.program_log())
    # Back from full screen, the window stored the size it had before.
    stored = (run.stored("commonSettings/width"), run.stored("commonSettings/height"))
    assert stored == ("1400", "700"), "stored geometry after full screen %s" % (stored,)


def broadcast_and_capture(run, pump):
    """The side panel's camera control group: BROADCAST powers the camera up and reads BROADCASTING
    on its report; CAPTURE starts a capture whose report unfolds the clock; CAPTURE again stops it."""
    broadcast, capture = wait_for("BROADCAST and CAPTURE", run.control_buttons, pump=pump)
    run.click(run.window, broadcast)
    wait_for("the power request", lambda: 1009 in run.read_camera(), pump=pump)
    wait_for("BROADCASTING", lambda: run.green_at(broadcast), pump=pump)
    # The captions and the header's status slide in over 300 ms.
    time.sleep(0.5)
    run.shoot("11a-broadcasting")
    run.click(run.window, capture)
    wait_for("the capture request", lambda: 1026 in run.read_camera(), pump=pump)
    wait_for("the capture clock", lambda: run.clock_drawn_below(capture), pump=pump)
    time.sleep(0.5)
    run.shoot("11b-capturing")
    # CAPTURE takes no click in the 2 s after the camera's report: clicked until the stop goes out.
    def stop():
        pump()
        if 1027 not in run.read_camera():
            run.click(run.window, capture)
            time.sleep(0.5)
    wait_for("the stop request", lambda: 1027 in run.read_camera(), pump=stop)
    assert run.camera_requests.count(1026) == 1, "one capture started: %s" % run.camera_requests


# --- the live picture ------------------------------------------------------------------------

# The empty sensor circles' fill, and the preview area's ground around them.
DISC_FILL = (46, 47, 47)
PREVIEW_GROUND = (31, 33, 33)
# The slowest frame of the window in the stitched view on two cores, measured as the time between
# two of its buffer swaps (taskset -c 0,1): 4.1 s with the suite's heaviest OpenCL test beside the run,
# as ctest -j 2 puts one there (half of the frames within 0.47 s), 1.2 s with the run alone. Mesa's
# llvmpipe draws each frame of the view on the CPU, the sensors into layers of 1024 x 1024 and the
# panorama (1056 x 528 in the 1400 x 700 window) from them, beside the program's own OpenCL work and
# the neighbour's.
SLOWEST_STITCHED_FRAME_S = 4.1
# A click is drawn at the latest in the third frame after it: the one under way, the one whose
# synchronisation came before the GUI thread took the click, and the next. Measured on the same two
# cores: the toggle and its outcome drawn together, in the second or third frame after the click, at
# most 6.2 s after it.
FRAMES_TO_DRAW_A_CLICK = 3
# CI's two cores drew the seams' highlights within none of five waits of 10 s, so their frames take
# more than 10 / 6.2 times as long as these cores' do: twice is allowed.
SLOWER_CORES = 2
CLICK_DRAWN_S = SLOWER_CORES * FRAMES_TO_DRAW_A_CLICK * SLOWEST_STITCHED_FRAME_S
# Longer than the window takes to answer a click, also on two busy cores.
UNSEEN_S = CLICK_DRAWN_S
# Pixels of the selected green that a toggle's icon holds while on (60 to 80 of them); none while off.
TOGGLE_LIT_PIXELS = 30
# A channel above this is drawn only by an enabled control, its icon at full opacity: disabled, it is
# drawn at 30 % over the dark bar (0.3 * 255 + 0.7 * 33 = 100 at most).
ENABLED_LEVEL = 110
# Pixels above that level that an enabled toggle's icon holds (50 to 100 of them; the seams' thin
# dashes the fewest).
ENABLED_PIXELS = 20
# The view controls' groups along the preview's bottom, in their order: their captions stand in one
# row, their icons in the row below.
TOOLBAR_GROUPS = ["SOURCE", "LEVEL", "ROTATE", "FREEZE", "PREVIEW ILLUMINANT", "CLIPPING", "VIEW-MODE", "EYES",
                  "SEAMS"]


def toggle_lit(image, icons, row):
    """Whether a toggle of the view controls shows itself on in the image of the window: its icon (the
    x ranges of its glyph, about the icons' row) is drawn in the selected green while on, in white while
    off."""
    lit = sum(1 for x in range(icons[0][0], icons[-1][1] + 1) for y in range(row - 17, row + 17)
              if green(image.getpixel((x, y))))
    return lit >= TOGGLE_LIT_PIXELS


def view_toggle(run, group):
    """The icons of a group's toggle (SEAMS: all of the group's but its reset button, the last; SOURCE:
    the Wi-Fi source, the first) and the icons' row; None until the view controls are drawn."""
    found = toolbar_icons(run)
    if not found:
        return None
    groups, row = found
    return (groups[group][:-1] if group == "SEAMS" else groups[group][:1]), row


def toggle_enabled(image, icons, row):
    """Whether a toggle of the view controls is drawn enabled: its icon at full opacity, white while off
    and the selected green while on."""
    bright = sum(1 for x in range(icons[0][0], icons[-1][1] + 1) for y in range(row - 17, row + 17)
                 if max(image.getpixel((x, y))[:3]) > ENABLED_LEVEL)
    return bright >= ENABLED_PIXELS


def toggle_and_await(run, look, what, group, test):
    """The user's click on a group's toggle, once the preview is at rest and the toggle shown enabled,
    and its outcome awaited. The toggle itself tells whether the window took the click: its icon shows
    the new state within CLICK_DRAWN_S. A click the window lets go unseen on a control it shows enabled
    and at rest is the window's fault: the step fails with a screenshot, and never clicks again, as a
    user would have had to."""
    def shown_and_enabled():
        steady_preview(run)
        found = view_toggle(run, group)
        return found if found and toggle_enabled(preview_image(run), *found) else None
    icons, row = wait_for("the %s toggle shown and enabled" % group, shown_and_enabled)
    before = toggle_lit(preview_image(run), icons, row)
    run.click(run.window, ((icons[0][0] + icons[-1][1]) // 2, row))
    clicked = time.monotonic()
    try:
        wait_for(what + ": the toggle turned", lambda: toggle_lit(preview_image(run), icons, row) != before,
                 timeout=CLICK_DRAWN_S)
    except AssertionError:
        run.shoot("failed-" + what.replace(" ", "-").replace("'", ""))
        raise AssertionError("%s: the window lost the click on the %s toggle, shown enabled and at rest: still %s"
                             " %.1f s after it" % (what, group, "on" if before else "off", CLICK_DRAWN_S))
    drawn_s = time.monotonic() - clicked
    print("%s: the toggle turned %s %.1f s after the click" % (what, "off" if before else "on", drawn_s))
    look(what, test)
    return drawn_s


def column_runs(values, gap):
    """Sorted values joined into [first, last] runs where neighbours are at most gap apart."""
    found = []
    for value in sorted(values):
        if found and value - found[-1][1] <= gap:
            found[-1][1] = value
        else:
            found.append([value, value])
    return found


def preview_image(run):
    x, y, width, height = run.geometry()
    return ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=os.environ["DISPLAY"]).convert("RGB")


def drawn_band(image, top, bottom):
    """The columns right of the panel where any pixel of the rows top to bottom is drawn (a channel
    above 80): the rows' bytes ORed together as one number, so a band costs one pass."""
    width, _ = image.size
    lit = bytes(1 if value > 80 else 0 for value in range(256))
    data = image.tobytes()
    row_bytes = width * 3
    merged = 0
    for y in range(top, bottom):
        merged |= int.from_bytes(data[y * row_bytes:(y + 1) * row_bytes].translate(lit), "big")
    flags = merged.to_bytes(row_bytes, "big")
    return {x for x in range(PANEL[1], width) if flags[3 * x] or flags[3 * x + 1] or flags[3 * x + 2]}


def toolbar_icons(run):
    """For each caption of the view controls, the icons below it: x ranges, left to right, and the icons'
    row. The bar stands under the views and moves with them, so its caption row is looked for from the
    preview's bottom up. None until all the captions are drawn."""
    image = preview_image(run)
    _, height = image.size
    for top in range(height - 92, 60, -2):
        captions = column_runs(drawn_band(image, top, top + 16), 12)
        if len(captions) != len(TOOLBAR_GROUPS):
            continue
        icons = column_runs(drawn_band(image, top + 26, top + 50), 5)
        groups = {name: [] for name in TOOLBAR_GROUPS}
        for icon in icons:
            middle = (icon[0] + icon[1]) / 2
            nearest = min(range(len(captions)), key=lambda i: abs((captions[i][0] + captions[i][1]) / 2 - middle))
            groups[TOOLBAR_GROUPS[nearest]].append(icon)
        if all(groups.values()):
            return groups, top + 38
    return None


def toolbar_button(run, group, index):
    """The point on a view control: the index-th icon below the group's caption."""
    groups, row = wait_for("the view controls", lambda: toolbar_icons(run))
    icons = groups[group]
    assert len(icons) > index, "%s shows %s" % (group, icons)
    return ((icons[index][0] + icons[index][1]) // 2, row)


def sensor_circles(run):
    """The centres and the radius of the eight empty sensor circles of the grid: four columns and two
    rows of their fill. None while the grid does not show them so."""
    image = preview_image(run)
    width, height = image.size
    filled = [(x, y) for y in range(45, height - 100, 3) for x in range(PANEL[1], width, 3)
              if all(abs(image.getpixel((x, y))[c] - DISC_FILL[c]) <= 2 for c in range(3))]
    columns = column_runs({p[0] for p in filled}, 6)
    rows = column_runs({p[1] for p in filled}, 6)
    if len(columns) != 4 or len(rows) != 2:
        return None
    radius = min(c[1] - c[0] for c in columns) // 2
    return [((c[0] + c[1]) // 2, (r[0] + r[1]) // 2) for r in rows for c in columns], radius


def probes(image, centre, step):
    """Pixels on a five by five grid about a point."""
    return [image.getpixel((centre[0] + dx * step, centre[1] + dy * step)) for dx in (-2, -1, 0, 1, 2)
            for dy in (-2, -1, 0, 1, 2)]


def near(pixel, colour, tolerance):
    return all(abs(pixel[c] - colour[c]) <= tolerance for c in range(3))


def pictured(pixels):
    """A picture, not a fill: most pixels are neither the circles' fill nor the ground, and they differ."""
    drawn = [p for p in pixels if not near(p, DISC_FILL, 30) and not near(p, PREVIEW_GROUND, 30)]
    spread = max(max(p[c] for p in pixels) - min(p[c] for p in pixels) for c in range(3))
    return len(drawn) >= len(pixels) * 4 // 5 and spread > 60


def empty(pixels):
    return all(near(p, DISC_FILL, 3) for p in pixels)


def circles_pictured(image, circles, radius):
    # Inside the middle third of each circle, clear of the header's notices over the upper ones.
    return all(pictured(probes(image, centre, radius // 6)) for centre in circles)


def circles_empty(image, circles, radius):
    return all(empty(probes(image, centre, radius // 6)) for centre in circles)


def preview_centre(image):
    width, height = image.size
    return ((PANEL[1] + width) // 2, (45 + height - 100) // 2)


def header_pixels(image, wanted):
    width, _ = image.size
    return sum(1 for x in range(PANEL[1], width) for y in range(24, 40) if wanted(image.getpixel((x, y))))


def live_header(image):
    """The header's live accent line, in the active green each side of its "... - WIFI LIVE" title, and
    no warning."""
    return header_pixels(image, green) > 400 and not header_pixels(image, alert_red)


def no_signal_header(image):
    """The header's warning: its red sign before "NO MONITORING SIGNAL" (or before another camera's
    label), and no accent line."""
    return header_pixels(image, alert_red) > 20 and header_pixels(image, green) < 50


def latency_shown(image):
    """The status bar's "Wifi preview: ... latency" at its right end."""
    width, height = image.size
    return sum(1 for x in range(width - 200, width) for y in range(height - 20, height - 6)
               if min(image.getpixel((x, y))[:3]) > 120) > 20


def seam_bands(image, before, bottom):
    """The seams' highlights: runs of purple columns over the panorama, rows 45 to bottom, that the
    picture before them (the same panorama) does not hold; the most any one row shows."""
    width, _ = image.size
    purple = lambda p: p[0] > p[1] + 40 and p[2] > p[1] + 40
    most = 0
    for row in range(50, bottom, 8):
        columns = [x for x in range(PANEL[1], width)
                   if purple(image.getpixel((x, row))) and not purple(before.getpixel((x, row)))]
        most = max(most, len(column_runs(columns, 2)))
    return most


# Window rows of the seam overlay's strip of camera names and angles along the panorama's top, and
# rows of the panorama's middle below it.
SEAM_LABEL_ROWS = (58, 86)
PANORAMA_MIDDLE_ROWS = (150, 400)


def seam_labels_shown(image):
    """The seams' label strip over the panorama: it dims the panorama's top rows to far below the
    brightness of its middle, which a panorama alone keeps alike (the picture is the same pattern
    throughout)."""
    width, _ = image.size
    def level(rows):
        values = [max(image.getpixel((x, y))) for y in range(rows[0], rows[1], 3)
                  for x in range(PANEL[1] + 20, width - 10, 7)]
        return sum(values) / len(values)
    return level(SEAM_LABEL_ROWS) < 0.7 * level(PANORAMA_MIDDLE_ROWS)


def alert_red(pixel):
    return pixel[0] > 180 and pixel[1] < 90 and pixel[2] < 90


# Looks a moment apart that must agree before the preview counts as at rest: on a busy machine the
# render thread can hold a frame in the middle of a change for longer than one such moment.
STEADY_LOOKS = 3


def steady_preview(run):
    """The preview area once STEADY_LOOKS looks a moment apart agree: no view and no view control is
    moving in or out (the camera streams the same picture in every frame)."""
    agreeing = []
    def same():
        x, y, width, height = run.geometry()
        # Down to the view controls, which move with the views, above the status bar's changing latency.
        look = ImageGrab.grab(bbox=(x + PANEL[1], y + 45, x + width, y + height - 30),
                              xdisplay=os.environ["DISPLAY"]).tobytes()
        if agreeing and look != agreeing[0]:
            agreeing.clear()
        agreeing.append(look)
        if len(agreeing) >= STEADY_LOOKS:
            return True
        time.sleep(0.3)
        return False
    return wait_for("the preview at rest", same)


def double_click(run, point):
    run.xdotool("mousemove", "--window", str(run.window.id), str(point[0]), str(point[1]))
    run.xdotool("click", "--repeat", "2", "--delay", "40", "1")


# Degrees the 360 player turns per pixel of drag, and its view's vertical half angle in radians:
# its picture is a square as wide as the player, so a direction t degrees off its middle lies
# tan(t) / tan(0.915) half widths from it.
DRAG_DEGREES_PER_PIXEL = 0.15
PLAYER_HALF_ANGLE = 0.915


def panorama_rows(image):
    """The top and bottom rows of the panorama in the preview's middle column: where it is drawn over
    the preview's ground."""
    centre = preview_centre(image)
    _, height = image.size
    rows = [y for y in range(45, height - 100) if not near(image.getpixel((centre[0], y)), PREVIEW_GROUND, 12)]
    return rows[0], rows[-1]


def steady_preview_image(run):
    steady_preview(run)
    return preview_image(run)


def player_probes(image):
    """Pixels at the player's middle and half way to its edges, clear of the header and controls."""
    centre = preview_centre(image)
    return [image.getpixel((centre[0] + dx, centre[1] + dy)) for dx in (-240, -120, 0, 120, 240)
            for dy in (-150, 0, 150)]


def player_box(image):
    """The player's middle 480 x 300 pixels, grey levels, as rows of values."""
    centre = preview_centre(image)
    grey = image.crop((centre[0] - 240, centre[1] - 150, centre[0] + 240, centre[1] + 150)).convert("L")
    width, height = grey.size
    data = grey.tobytes()
    return [data[y * width:(y + 1) * width] for y in range(height)]


def box_difference(one, other, rows=None, shift=0):
    """The mean difference of two player boxes' grey levels (of the rows given, every fourth by
    default), every sixth pixel of a row, the other box's rows taken shift rows further down."""
    total = count = 0
    for y in rows or range(0, len(one), 4):
        a, b = one[y], other[y + shift]
        total += sum(abs(a[x] - b[x]) for x in range(0, len(a), 6))
        count += len(range(0, len(a), 6))
    return total / count


def vertical_shift(above, below):
    """The rows by which the picture below is moved up against the picture above (from -40 to 40,
    about 5 degrees either way) under which their middle bands differ least, and that difference."""
    band = range(110, 190, 4)
    best = min(range(-40, 41), key=lambda shift: box_difference(above, below, band, shift))
    return best, box_difference(above, below, band, best)


def turn_the_player(run, look, again_if_unseen):
    """From the stitched panorama, a double-click a quarter of the way down opens the 360 player there:
    its picture developed throughout, looking about 45 degrees down (turned back up by a drag of 45
    degrees it shows what the player opened at the panorama's middle row shows, moved by no more than
    5 degrees), and a drag turns it. A double-click takes it back to the panorama each time."""
    image = steady_preview_image(run)
    top, bottom = panorama_rows(image)
    stitched = player_box(image)
    # The panorama is the same picture each time it shows; the player's is another one.
    panorama = lambda image: box_difference(player_box(image), stitched) < 4
    player = lambda image: pictured(player_probes(image)) and box_difference(player_box(image), stitched) > 20
    centre = preview_centre(image)
    again_if_unseen("the 360 player", lambda: double_click(run, (centre[0], top + (bottom - top) // 4)),
                    player, panorama)
    image = steady_preview_image(run)
    assert pictured(player_probes(image)), "the player's picture is not developed throughout"
    opened = player_box(image)
    run.shoot("24-360-player")

    # Up by 45 degrees, from the quarter's direction back to the middle row's.
    drag_pixels = int(round(45 / DRAG_DEGREES_PER_PIXEL))
    run.xdotool("mousemove", "--window", str(run.window.id), str(centre[0]), str(centre[1] + drag_pixels // 2))
    run.xdotool("mousedown", "1")
    for step in range(1, 11):
        run.xdotool("mousemove", "--window", str(run.window.id), str(centre[0]),
                    str(centre[1] + drag_pixels // 2 - step * drag_pixels // 10))
    run.xdotool("mouseup", "1")
    look("the picture turned by the drag",
         lambda image: player(image) and box_difference(player_box(image), opened) > 20)
    turned = player_box(steady_preview_image(run))
    run.shoot("24a-360-player-turned")
    again_if_unseen("the panorama back from the player", lambda: double_click(run, centre), panorama, player)

    steady_preview(run)
    again_if_unseen("the 360 player at the horizon", lambda: double_click(run, (centre[0], (top + bottom) // 2)),
                    player, panorama)
    image = steady_preview_image(run)
    assert pictured(player_probes(image)), "the player's picture at the horizon is not developed throughout"
    horizon = player_box(image)
    run.shoot("24b-360-player-horizon")
    shift, left = vertical_shift(horizon, turned)
    # Pictures of two directions 45 degrees apart have nothing in common: what a match leaves of
    # their difference tells a match from none.
    apart = box_difference(horizon, opened)
    # The player is as wide as the preview area right of the panel: its picture's half width.
    half_width = (preview_image(run).size[0] - PANEL[1]) / 2
    off = math.degrees(math.atan(abs(shift) / half_width * math.tan(PLAYER_HALF_ANGLE)))
    print("360 player: opened %.1f degrees from 45 down (%d rows, difference %.1f of %.1f)"
          % (off, shift, left, apart))
    assert left < apart / 3, "turned up by 45 degrees the player shows no part of the horizon's picture"
    assert off < 5, "the player opened %.1f degrees away from 45 down" % off
    again_if_unseen("the panorama again", lambda: double_click(run, centre), panorama, player)


def watch_the_live_picture(run, pump):
    """With the camera broadcasting, the toolbar's Wi-Fi source shows its live picture: developed in
    each of the grid's eight circles, stitched into the panorama with its seams, and one camera on its
    own, under the live header. The stream taken away, the views, the header and the status bar say
    there is no signal; given back, the picture returns by itself. The source switched off ends it."""
    def look(what, test):
        def pump_and_read():
            pump()
            run.read_camera()
        try:
            return wait_for(what, lambda: test(preview_image(run)), pump=pump_and_read)
        except AssertionError:
            run.shoot("failed-" + what.replace(" ", "-").replace("'", ""))
            raise

    def again_if_unseen(what, action, test, unchanged):
        """The user's action on the view at rest, and its outcome awaited; an action the busy window let
        go unseen (the view as before it after longer than an answer takes) is done once more. For the
        views' own gestures, whose outcome is all that shows them taken; a toggle tells it itself
        (toggle_and_await)."""
        steady_preview(run)
        action()
        done = [time.monotonic()]
        def outcome(image):
            if test(image):
                return True
            if time.monotonic() - done[0] > UNSEEN_S and unchanged(image):
                print(what + ": the action went unseen, done again")
                action()
                done[0] = time.monotonic()
            return False
        look(what, outcome)

    circles, radius = wait_for("the grid's empty circles", lambda: sensor_circles(run), pump=pump)
    run.click(run.window, toolbar_button(run, "SOURCE", 0))
    look("a developed picture in every circle", lambda image: circles_pictured(image, circles, radius))
    look("the live header", lambda image: live_header(image) and latency_shown(image))
    run.shoot("17-live-grid")

    # The picture of another camera than the controlled one: the header keeps the picture's label
    # with the warning sign and no accent line, and says that the two cameras do not match; the
    # controlled camera's picture again, and the header follows it back to live.
    run.camera_reports("stream serial PC01004711")
    look("the other camera's warning over its picture",
         lambda image: no_signal_header(image) and circles_pictured(image, circles, radius))
    run.shoot("17a-other-camera")
    run.camera_reports("stream serial PC01000042")
    look("the live header after the other camera", lambda image: live_header(image)
         and circles_pictured(image, circles, radius))

    run.click(run.window, toolbar_button(run, "VIEW-MODE", 0))
    # The panorama covers the ground between the grid's circles too.
    between = ((circles[0][0] + circles[1][0]) // 2, (circles[0][1] + circles[4][1]) // 2)
    look("the stitched panorama", lambda image: pictured(probes(image, preview_centre(image), 60))
         and pictured(probes(image, between, 10)))
    run.shoot("18-stitched")
    turn_the_player(run, look, again_if_unseen)
    # The panorama at rest, not still moving in from the grid, is what the highlights are told from.
    steady_preview(run)
    plain = preview_image(run)
    _, row = wait_for("the view controls", lambda: toolbar_icons(run))
    # The highlights stand on the panorama itself, above the view controls under it, with their strip
    # of camera names and angles along its top.
    click_drawn_s = toggle_and_await(run, look, "the seams' highlights", "SEAMS",
                                     lambda image: seam_labels_shown(image) and seam_bands(image, plain, row - 60) >= 3)
    run.shoot("19-stitched-seams")
    lose_the_panorama(run, look, click_drawn_s)

    run.click(run.window, toolbar_button(run, "VIEW-MODE", 1))
    grid = lambda image: circles_pictured(image, circles, radius)
    look("the grid again", grid)
    def one_camera(image):
        return pictured(probes(image, preview_centre(image), radius // 4)) and near(
            image.getpixel(circles[0]), PREVIEW_GROUND, 3)
    # A camera opens from the grid at rest, not while it still moves in from the panorama.
    again_if_unseen("one camera on its own", lambda: double_click(run, circles[1]), one_camera, grid)
    run.shoot("20-one-camera")

    # The camera's preview channel goes away: its connection closes and the port refuses.
    run.camera_reports("stream stop")
    look("no signal in the view, the header and the status bar",
         lambda image: empty(probes(image, preview_centre(image), radius // 4)) and no_signal_header(image)
         and not latency_shown(image))
    run.shoot("21-no-signal")
    # Given back, the program finds it again by itself.
    connections = run.preview_connections.count("connected")
    run.camera_reports("stream start")
    look("the picture back by itself", lambda image: one_camera(image) and live_header(image))
    assert run.preview_connections.count("connected") > connections, run.preview_connections
    run.shoot("22-live-again")

    centre = preview_centre(preview_image(run))
    again_if_unseen("the grid once more", lambda: double_click(run, centre), grid, one_camera)
    # The view controls move with the views: the button is found once they are at rest, and again
    # for a second try.
    toggle_and_await(run, look, "the source off", "SOURCE",
                     lambda image: circles_empty(image, circles, radius) and no_signal_header(image))
    wait_for("the preview connection closed", lambda: run.read_camera() is not None
             and run.preview_connections[-1:] == ["disconnected"], pump=pump)
    run.shoot("23-source-off")


# Across the panorama's middle row, clear of the seams' highlights: where the probes look.
PANORAMA_PROBES = (0.1, 0.25, 0.5, 0.7, 0.9)


def panorama_probes(image):
    """Probe grids across the panorama's middle row; each pictured, dark (no picture drawn there) or
    neither."""
    top, bottom = panorama_rows(image)
    width, _ = image.size
    left = PANEL[1] + 10
    found = []
    for at in PANORAMA_PROBES:
        pixels = probes(image, (int(left + at * (width - 10 - left)), (top + bottom) // 2), 8)
        found.append("pictured" if pictured(pixels) else "dark" if all(max(p) < 40 for p in pixels) else "neither")
    return found


def lose_the_panorama(run, look, click_drawn_s):
    """The stream taken away under the panorama: the header says so, and the panorama keeps its whole
    last picture or none of it, never a part of one; given back, the panorama is live again by
    itself."""
    started = time.monotonic()
    run.camera_reports("stream stop")
    look("no signal over the panorama", no_signal_header)
    lost_s = time.monotonic() - started
    image = preview_image(run)
    run.shoot("19a-stitched-no-signal")
    # How long it took is a figure to read beside a click's drawing there, not a bound: on a loaded
    # machine both swing by seconds from one run to the next.
    print("the panorama's loss shown %.1f s after the stream stopped, a click drawn in %.1f s"
          % (lost_s, click_drawn_s))
    # The frames still under way when the stream stopped are drawn or dropped with the sets they
    # belong to: the panorama stays whole, as a look a moment later shows too.
    for shot in range(2):
        found = panorama_probes(image)
        assert all(f == "pictured" for f in found) or all(f == "dark" for f in found), (
            "a torn panorama after the stream stopped: %s" % found)
        time.sleep(0.5)
        image = preview_image(run)
    run.camera_reports("stream start")
    look("the panorama live again", lambda image: live_header(image) and pictured(probes(image, preview_centre(image), 60)))
    run.shoot("19b-stitched-live-again")


# The View menu's title in the menu bar, right of File and Connection.
VIEW_TITLE = (138, 10)


def camera_list_open(run):
    """The camera list group unfolded: the camera's name in light letters below the CAMERAS header,
    where the folded list leaves only the dark panel."""
    bright = run.side_panel_pixels(lambda p: min(p[:3]) > 180, top=80, height=20)
    return len([p for p in bright if 40 <= p[0] < 200]) > 30


def open_menu_bottom(run, title):
    """The bottom edge of the light menu that a click on the title opened below the bar, once it is
    drawn; None before."""
    x, y, _, _ = run.geometry()
    column = ImageGrab.grab(bbox=(x + title[0] + 20, y + 22, x + title[0] + 21, y + 400),
                            xdisplay=os.environ["DISPLAY"])
    rows = [i for i, pixel in enumerate(column.getdata()) if min(pixel[:3]) > 200]
    if len(rows) < 100:
        return None
    return 22 + rows[-1]


def full_screen_through_the_menu(run):
    """The View menu's last item, Enter Full Screen, clicked in the menu opened from the bar, covers
    the screen with the window; the window's own Ctrl+Meta+F brings it back to its size."""
    windowed = run.geometry()
    run.click(run.window, VIEW_TITLE)
    bottom = wait_for("the View menu drawn", lambda: open_menu_bottom(run, VIEW_TITLE))
    run.shoot("13-view-menu")
    run.click(run.window, (VIEW_TITLE[0] + 40, bottom - 12))
    screen = run.display.screen()
    wait_for("the window full screen",
             lambda: run.geometry() == (0, 0, screen.width_in_pixels, screen.height_in_pixels))
    wait_for("the full-screen window drawn", run.status_bar_drawn)
    run.shoot("14-full-screen")
    run.press_keys("ctrl+super+f")
    wait_for("the window back to its size", lambda: run.geometry()[2:] == windowed[2:])
    wait_for("the windowed window drawn", run.status_bar_drawn)
    run.shoot("15-windowed-again")


# The CAMERAS group's header, at the top of the side panel: a click opens or folds the camera list.
CAMERAS_HEADER = (165, 40)
# The camera list's status signs, left of the entries' names, and the rows where its first entries stand.
LIST_SIGNS = (14, 36)
LIST_ROWS = (55, 260)
# A camera's network whose name holds a control byte, which no Wi-Fi profile carries.
UNJOINABLE_CAMERA = "IXA_PC0100\x010044"
# The connection line's end once it says why that network is not joined: about 700 pixels of text,
# where "Connecting to ..." and "Connected to ..." end before 250.
REASON_END = 500


def remote_blue(pixel):
    # The joining signs' ring of dots in the remote blue, the lit one and the faint ones, in the camera
    # list and in the status bar. Small light letters have fringes of that colour too: it is looked
    # for only where the signs stand.
    return pixel[2] > 90 and pixel[2] > pixel[0] + 40 and pixel[1] > pixel[0] + 30


def list_signs(panel):
    """The rows of the camera list's status signs in the panel's image, top to bottom: runs of a sign's
    height (16 rows) of pixels drawn left of the names; the groups' small arrows below the list are
    shorter."""
    rows = [y for y in range(*LIST_ROWS) if any(max(panel.getpixel((x, y))[:3]) > 90 for x in range(*LIST_SIGNS))]
    return [(run[0] + run[1]) // 2 for run in column_runs(rows, 2) if run[1] - run[0] >= 10]


def sign_shows(panel, row, wanted):
    return any(wanted(panel.getpixel((x, y))) for x in range(*LIST_SIGNS) for y in range(row - 8, row + 9))


def refuse_an_unjoinable_camera(run, pump):
    """With the camera connected, another camera's network comes into reach whose name holds a
    control byte, which no Wi-Fi profile can carry. The operator opens the camera list and picks it:
    the join is refused before the camera in use is given up, the status bar says why beside its
    warning sign, the camera stays connected and nothing is left joining. The list is folded again."""
    run.read_camera()
    closed = run.control_connections.count("disconnected")
    def watch():
        pump()
        run.read_camera()
        if run.control_connections.count("disconnected") != closed:
            run.shoot("failed-the-camera-in-use-dropped")
            raise AssertionError("the camera in use was disconnected for a network that cannot be joined")
    assert not camera_list_open(run), "the camera list is open while connected"
    run.click(run.window, CAMERAS_HEADER)
    wait_for("the camera list open", lambda: camera_list_open(run), pump=watch)
    signs = list_signs(steady_panel(run))
    assert len(signs) == 1, "the camera list shows %s signs before the second camera" % signs
    in_use = signs[0]

    run.add_access_point("unjoinable", UNJOINABLE_CAMERA, "02:00:00:00:00:44")
    run.show_networks(True, [("wlan-ixa-44", UNJOINABLE_CAMERA)])
    # The camera in use keeps the list's top; the new one comes in below it.
    signs = wait_for("the second camera listed", lambda: (lambda signs: signs if len(signs) == 2 else None)(
        list_signs(steady_panel(run))), pump=watch)
    assert abs(signs[0] - in_use) <= 2, "the camera in use moved from row %d to %s" % (in_use, signs)
    run.shoot("16a-unjoinable-camera-listed")

    run.click(run.window, (110, signs[1]))
    picked = time.monotonic()
    try:
        wait_for("why the network is not joined", lambda: run.status_bar_warns()
                 and run.status_line_end() > REASON_END, timeout=20, pump=watch)
    except AssertionError:
        # The camera dropped has its screenshot already.
        if run.control_connections.count("disconnected") == closed:
            run.shoot("failed-the-refusal-unseen")
        raise
    print("unjoinable camera refused, the reason shown %.1f s after the click" % (time.monotonic() - picked))
    # No joining sign is left in the list or in the status bar (a ring of dots turning would also keep
    # the panel from coming to rest); at rest, the camera in use is still listed connected and the
    # picked one still new.
    joining = [p for p in run.side_panel_pixels(remote_blue, top=LIST_ROWS[0], height=LIST_ROWS[1] - LIST_ROWS[0])
               if LIST_SIGNS[0] <= p[0] < LIST_SIGNS[1]]
    if joining or run.status_bar_joining():
        run.shoot("failed-a-join-under-way")
        raise AssertionError("a join is shown under way: %d pixels of the list's joining sign" % len(joining))
    panel = steady_panel(run)
    watch()
    run.shoot("16b-unjoinable-camera-refused")
    assert sign_shows(panel, signs[0], green), "the camera in use is not shown connected"
    assert sign_shows(panel, signs[1], green), "the camera picked is no longer shown new"
    assert run.status_bar_warns() and run.status_line_end() > REASON_END, "the reason went from the status bar"

    run.click(run.window, CAMERAS_HEADER)
    wait_for("the camera list folded", lambda: not camera_list_open(run), pump=watch)
    steady_panel(run)


def disconnect_by_the_key(run, pump):
    """Ctrl+Alt+K, the Connection menu's Disconnect: the camera sees its control connection close and
    the side panel unfolds the camera list for the next choice."""
    assert not camera_list_open(run), "the camera list is open while connected"
    run.control_connections = []
    run.press_keys("ctrl+alt+k")
    def pump_and_read():
        pump()
        run.read_camera()
    wait_for("the camera's connection closed", lambda: "disconnected" in run.control_connections,
             pump=pump_and_read)
    wait_for("the camera list open", lambda: camera_list_open(run), pump=pump)
    time.sleep(0.5)
    run.shoot("16-disconnected-by-the-key")


def run_program(program, camera_program, bearer_root, screenshots):
    run = Run(program, camera_program, bearer_root, screenshots)
    try:
        run.start_network_manager()
        run.start_camera()
        run.write_store()
        connect_through_the_prompt(run)
        connect_the_saved_camera(run)
        connect_from_the_side_panel(run)
    finally:
        run.stop()
        left = run.end_leftovers()
    # Every process of the run ends with it: the program's, its peers', the buses' and whatever
    # they started.
    assert not left, "processes of the run left after it ended: %s" % left


if __name__ == "__main__":
    main()
