"""The processes of a run, found by what none of them can drop: its descent. The run's process is made
the child subreaper of everything it starts, so that a process whose parent ended (a daemon that
detaches, a child its starter left behind) is handed to the run rather than to init. Every process of
the run is then a descendant of it, whatever it did to its environment, its session or its group, and
whether or not its environment can be read.
"""
import ctypes
import os
import signal
import time

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def process_table():
    """{process id: (parent id, state)} of every process: /proc/<pid>/stat is readable for every
    process of every user, unlike its environment."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as stat:
                text = stat.read()
        except OSError:
            continue  # gone between the looks
        # The command name in parentheses may hold any byte: the fields follow its last ")".
        fields = text[text.rindex(b")") + 2:].split()
        table[int(entry)] = (int(fields[1]), fields[0].decode())
    return table


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


class RunProcesses:
    """Made once at the start of a run, before it starts anything."""

    def __init__(self):
        become_subreaper()
        self.root = os.getpid()

    def descendants(self):
        """(process id, command line) of each running process of the run. The ended children handed
        to the run are reaped on the way, so that none is counted as left."""
        table = process_table()
        children = {}
        for pid, (parent, _) in table.items():
            children.setdefault(parent, []).append(pid)
        found = []
        waiting = list(children.get(self.root, []))
        while waiting:
            pid = waiting.pop()
            waiting.extend(children.get(pid, []))
            if table[pid][1] == "Z":
                if table[pid][0] == self.root:
                    self.reap(pid)
                continue
            found.append((pid, command_line(pid)))
        return found

    @staticmethod
    def reap(pid):
        try:
            os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            pass  # a child the subprocess module reaped first

    def end_leftovers(self, timeout):
        """Awaits the end of every process of the run, as a daemon told to end takes a moment. Those
        still running after the timeout are returned, and killed and reaped, so that a run whose check
        fails leaves nothing behind either."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.descendants():
                return []
            time.sleep(0.1)
        left = self.descendants()
        for pid, command in left:
            print("left by the run: %d %s" % (pid, command))
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        # Killed, each is handed to the run in turn as its parent goes; all are gone within moments.
        gone = time.monotonic() + timeout
        while self.descendants() and time.monotonic() < gone:
            time.sleep(0.05)
        return left
