"""A dbus-daemon of the caller's own standing in for the session (or the system) bus, for the runs of
whole programs that are driven from Python, as PrivateBus is for the C++ tests: started without
forking, it stays the caller's child and is ended by its own process id, its socket and its
configuration in a folder of its own that goes with it. The configuration names no folder of
services, so nothing is started on demand on it that could outlive it.

    bus = PrivateBus()           # bus.address for DBUS_SESSION_BUS_ADDRESS
    ...
    bus.stop()
"""
import os
import select
import shutil
import subprocess
import tempfile
import time

DAEMON = "/usr/bin/dbus-daemon"
# Far longer than the daemon takes to print its address, also on a busy machine.
START_S = 10
STOP_S = 3

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <keep_umask/>
  <listen>unix:dir={folder}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class PrivateBus:
    def __init__(self, kind="session", environment=None):
        """Starts the daemon as a bus of the kind ("session" or "system"), its environment the one
        given (else the caller's); raises RuntimeError when it gives no address in time."""
        self.folder = tempfile.mkdtemp(prefix="ixa-private-bus-")
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as out:
            out.write(CONFIG.format(kind=kind, folder=self.folder))
        self.daemon = subprocess.Popen([DAEMON, "--config-file=" + config, "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, env=environment)
        self.address = self._read_address()
        if not self.address:
            self.stop()
            raise RuntimeError("dbus-daemon gave no address within %d s" % START_S)

    @property
    def pid(self):
        return self.daemon.pid

    def _read_address(self):
        end = time.monotonic() + START_S
        line = b""
        while not line.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.daemon.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.daemon.stdout.fileno(), 4096)
            if not chunk:
                return None
            line += chunk
        return line.decode().strip()

    def stop(self):
        """Ends the daemon (terminated, killed when it does not end in time) and removes its folder."""
        if self.daemon.poll() is None:
            self.daemon.terminate()
            try:
                self.daemon.wait(STOP_S)
            except subprocess.TimeoutExpired:
                self.daemon.kill()
                self.daemon.wait(STOP_S)
        if self.daemon.stdout:
            self.daemon.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)
