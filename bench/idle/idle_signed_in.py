#!/usr/bin/env python3
"""The signed-in program at rest, seen from outside: what an idle minute costs.

Starts the demo backend and the program under an X server of its own, with a
throwaway HOME and a private D-Bus session holding an unlocked keyring (the
tests' wrappers), signs in as the demo user by typing into the sign-in
screen, and then reads the scheduler's run time of every thread of the
program (/proc/PID/task/*/schedstat) over an idle stretch in each state:

  dashboard   the first page after the sign-in
  messages    the Messages tab
  conversation  the first conversation of Messages, open, its composer
              holding the keyboard
  ringing     a friend's call ringing (the demo backend's /demo/calls/ring)
  after call  the same friend gave up (/demo/calls/hang-up) and it is over
  cameras     the Cameras page, opened by a link, its streams and webcams live
  home        back Home from there with the bottom bar: the Cameras tab
              stays made in the shell, out of sight
  map         the location map, opened by a link

Each figure is printed per minute against its target, with the threads that
used the most, so a reader sees where the time goes, and the memory at the
end of the stretch, resident and the process's own (anonymous); "home" is
also held to the dashboard's own memory before Cameras opened.

  bench/idle/idle_signed_in.py                 # build/release, a minute each
  bench/idle/idle_signed_in.py --seconds 10    # a quick look
  bench/idle/idle_signed_in.py --build build/default --check

Needs Xvfb, xdotool, xwininfo, dbus-run-session and gnome-keyring-daemon.
With --check it exits 1 when a figure is over its target.
"""

import argparse
import os
import re
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SCRIPTS = os.path.join(SOURCE, "tests", "support", "scripts")
SCREEN = (1920, 1080)

# CPU seconds a minute.
TARGETS = {"dashboard": 0.1, "messages": 0.1, "conversation": 0.1, "ringing": 2.0, "after call": 0.1, "cameras": None, "home": 0.1,
           "map": 0.1}
# Back home, the memory Cameras took is given back to within this (MiB).
HOME_MEMORY_LIMIT = 20
# A caller gives up after a minute.
RING_LIMIT = 60


class Failure(RuntimeError):
    pass


def threads(pid):
    """tid -> (name, run time in ns) from the scheduler: utime and stime in
    /proc/PID/stat count whole clock ticks, which over a quiet minute says
    more about when a tick fell than about the work done."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue  # a thread that ended meanwhile
        out[tid] = (name, ns)
    return out


def switches(pid):
    """tid -> context switches (voluntary and not): a thread's wakeups."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                out[tid] = sum(int(line.split()[1]) for line in f
                               if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except OSError:
            pass
    return out


def memory_mib(pid):
    """(resident, anonymous) MiB: anonymous is the process's own memory, its
    heap, stacks and buffers; the rest of what is resident is libraries
    mapped from their files, which stay mapped once something used them."""
    found = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon"):
                found[key] = int(value.split()[0]) / 1024
    return found.get("VmRSS", 0.0), found.get("RssAnon", 0.0)


def own_by_mapping(pid):
    """Anonymous KiB per mapping name ([heap], [anon], a library's path):
    where the process's own memory sits. A library's anonymous pages are its
    relocated data and what it allocated at load."""
    out = {}
    name = None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split()
                if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                    name = head[5] if len(head) > 5 else "[anon]"
                    if name.startswith("[stack"):
                        name = "[stack]"
                elif head and head[0] == "Anonymous:":
                    out[name] = out.get(name, 0) + int(head[1])
    except OSError:
        pass
    return out


def thread_names(pid):
    names = {}
    for name, _ in threads(pid).values():
        names[name] = names.get(name, 0) + 1
    return names


def print_grown(before, after, top=8):
    """The mappings whose own memory grew the most between two readings."""
    grown = sorted(((after.get(k, 0) - before.get(k, 0), k) for k in set(before) | set(after)), reverse=True)
    shown = [f"{os.path.basename(k) or k} {kib / 1024:+.1f}" for kib, k in grown[:top] if kib > 64]
    print("    own memory grown by mapping (MiB): " + (", ".join(shown) or "none"))


def measure(pid, seconds):
    """CPU seconds over `seconds`, per thread name (threads of one name
    summed), and the program's wakeups a second."""
    before, woke = threads(pid), switches(pid)
    start = time.monotonic()
    time.sleep(seconds)
    after, woke_after = threads(pid), switches(pid)
    spent = time.monotonic() - start
    by_name = {}
    for tid, (name, ns) in after.items():
        used = ns - before.get(tid, (name, 0))[1]
        if used > 0:
            by_name[name] = by_name.get(name, 0) + used / 1e9
    woken = sum(n - woke.get(tid, 0) for tid, n in woke_after.items())
    return sum(by_name.values()), by_name, woken / spent, spent


class Backend:
    def __init__(self, program, work, camera_ai):
        self.log_path = os.path.join(work, "backend.log")
        self.log = open(self.log_path, "w")
        # Without --camera-ai the account's cameras have their AI detection
        # off: with it on, the background face detection that Cameras' first
        # sync starts keeps the webcams open on purpose, on every page, and
        # would be counted as what Cameras left behind.
        args = [program] + ([] if camera_ai else ["--no-camera-ai"])
        self.proc = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.info = {}
        deadline = time.monotonic() + 60
        while "password" not in self.info:
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise Failure("the demo backend did not start:\n" + self.text())
            time.sleep(0.1)
            for line in self.text().splitlines():
                key, sep, value = line.partition(": ")
                if sep:
                    self.info.setdefault(key, value)

    def text(self):
        with open(self.log_path) as f:
            return f.read()

    def post(self, path):
        # The backend's certificate comes from its own test authority, on the loopback.
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        request = urllib.request.Request(self.info["backend"].rstrip("/") + path, data=b"{}", method="POST",
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, context=context, timeout=10) as reply:
                return reply.status == 200
        except urllib.error.HTTPError:
            return False

    def stop(self):
        # On SIGTERM it stops its broker and removes its folder.
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        folder = self.info.get("folder")
        if folder and os.path.isdir(folder):
            shutil.rmtree(folder, ignore_errors=True)
        self.log.close()


class Display:
    """An X server of its own, on the first free display from :140 on (the
    shared ones sit lower)."""

    def __init__(self):
        for number in range(140, 200):
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            self.proc = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            deadline = time.monotonic() + 10
            while self.proc.poll() is None and time.monotonic() < deadline:
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    self.name = f":{number}"
                    return
                time.sleep(0.05)
            self.stop()  # lost the race for that number, or too slow
        raise Failure("no free X display")

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("XAUTHORITY", None)
        return env

    def run(self, *args):
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Client:
    def __init__(self, program, display, settings, work, extra_env=None, launcher=(), name=None):
        """`launcher` runs the program (a tool such as valgrind with its
        options), `name` is then the process to find beneath it."""
        env = display.env()
        env.update({"HALVIX_SETTINGS": settings, "QT_QPA_PLATFORM": "xcb", "HALVIX_DEBUG_LOG": "1",
                    # The plugin registry is a cache of what is installed; one beside the program spares a scan.
                    "HALVIX_BIN_DIR": os.path.dirname(program)})
        for k in ("HALVIX_EXIT_AFTER_FIRST_FRAME", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(k, None)
        env.update(extra_env or {})
        self.log_path = os.path.join(work, "client.log")
        self.log = open(self.log_path, "w")
        # A throwaway HOME and a private bus with an unlocked keyring, as the tests run.
        self.program = os.path.abspath(program)
        self.wrapper = subprocess.Popen([os.path.join(SCRIPTS, "with_keyring.sh"), *launcher, program], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.display = display
        self.pid = None
        deadline = time.monotonic() + 60
        name = (name or os.path.basename(program))[:15]
        while self.pid is None:
            if self.wrapper.poll() is not None or time.monotonic() > deadline:
                raise Failure("the program did not start:\n" + self.text())
            self.pid = self.find(self.wrapper.pid, name)
            time.sleep(0.1)

    @staticmethod
    def find(root, name):
        """The process named `name` among root's descendants."""
        children = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            parent = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(parent, []).append((int(entry), comm))
        todo = [root]
        while todo:
            for pid, comm in children.get(todo.pop(), []):
                if comm == name:
                    return pid
                todo.append(pid)
        return None

    def text(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def wait_for(self, pattern, seconds, after=0):
        """Waits until the log, from offset `after`, matches `pattern`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if re.search(pattern, self.text()[after:]):
                return True
            if self.wrapper.poll() is not None:
                raise Failure("the program ended:\n" + self.text()[-3000:])
            time.sleep(0.2)
        return False

    def open_link(self, link):
        """A second launch in the program's own environment hands `link`
        over to it, as a desktop does, and leaves."""
        with open(f"/proc/{self.pid}/environ", "rb") as f:
            env = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
        env = {k.decode(): v.decode(errors="replace") for k, v in env.items()}
        env.pop("VALGRIND_LAUNCHER", None)
        done = subprocess.run([self.program, link], env=env, capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise Failure(f"the link {link} was not handed over:\n{done.stderr[-2000:]}")

    def window(self):
        out = self.display.run("xdotool", "search", "--onlyvisible", "--pid", str(self.pid), "--name", "^halvix$")
        ids = out.stdout.split()
        return ids[0] if ids else None

    def geometry(self, window):
        out = self.display.run("xwininfo", "-id", window)
        value = lambda key: int(re.search(key + r":\s+(-?\d+)", out.stdout).group(1))
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def stop(self):
        if self.wrapper.poll() is None:
            # The program first, so the bus and keyring go with the wrapper.
            if self.pid:
                try:
                    os.kill(self.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            try:
                self.wrapper.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(self.wrapper.pid, signal.SIGKILL)
                self.wrapper.wait()
        self.log.close()


def sign_in(client, backend):
    deadline = time.monotonic() + 60
    window = None
    while window is None:
        if time.monotonic() > deadline:
            raise Failure("no window titled halvix:\n" + client.text()[-3000:])
        window = client.window()
        time.sleep(0.2)
    # A start with no saved account goes to the sign-in screen at once; one
    # with a saved account reaches it by replacing the splash.
    if not client.wait_for(r"\[Nav\] (push|replace) /login", 60):
        raise Failure("the sign-in screen never showed:\n" + client.text()[-3000:])
    time.sleep(2)  # the screen settles
    d = client.display
    d.run("xdotool", "windowfocus", "--sync", window)
    x, y, w, h = client.geometry(window)
    # The identifier field: centred, 280 px from the top of the window (the
    # sign-in column hangs from the top). A click gives it the keyboard,
    # Return moves on to the password and Return there signs in.
    mark = len(client.text())
    d.run("xdotool", "mousemove", str(x + w // 2), str(y + 280), "click", "1")
    time.sleep(0.3)
    d.run("xdotool", "type", "--delay", "20", backend.info["account"])
    d.run("xdotool", "key", "Return")
    time.sleep(0.3)
    d.run("xdotool", "type", "--delay", "20", backend.info["password"])
    d.run("xdotool", "key", "Return")
    if not client.wait_for(r"\[Nav\] replace /dashboard", 60, mark):
        raise Failure("the sign-in did not reach the dashboard:\n" + client.text()[-3000:])
    park_pointer(client)
    return window


def park_pointer(client):
    """The pointer off the window, so that no hover holds anything."""
    client.display.run("xdotool", "mousemove", str(SCREEN[0] - 10), str(SCREEN[1] - 10))


def open_messages(client, window):
    """Messages is the third of the bottom bar's four destinations."""
    x, y, w, h = client.geometry(window)
    client.display.run("xdotool", "mousemove", str(x + w * 5 // 8), str(y + h - 33), "click", "1")
    park_pointer(client)


def open_conversation(client, window):
    """The first row of the Messages list (a quarter across, a fifth down)."""
    open_messages(client, window)
    time.sleep(3)
    x, y, w, h = client.geometry(window)
    mark = len(client.text())
    client.display.run("xdotool", "mousemove", str(x + w // 4), str(y + h // 5), "click", "1")
    park_pointer(client)
    if not client.wait_for(r"\[Nav\] push /dashboard/messages/thread", 15, mark):
        raise Failure("the conversation never opened:\n" + client.text()[mark:][-3000:])


def go_home(client, window):
    """Home is the first of the bottom bar's four destinations."""
    x, y, w, h = client.geometry(window)
    client.display.run("xdotool", "mousemove", str(x + w // 8), str(y + h - 33), "click", "1")
    park_pointer(client)


def open_route(client, route, seconds=30):
    mark = len(client.text())
    client.open_link("halvix://open?path=" + route)
    if not client.wait_for(r"\[Nav\] \w+ " + re.escape(route), seconds, mark):
        raise Failure(f"{route} never showed:\n" + client.text()[mark:][-3000:])


def snack_bar(client, window):
    """Where a snack bar stands (its right end and the row through its
    middle, window x and y), or None. A bar floats over the page above the
    bottom bar: read from the screen, rows from the bottom bar up; the bar's
    rows above and below its text are dark across its width (a page's text
    has gaps), its text rows between them."""
    x, y, w, h = client.geometry(window)
    top = max(0, h - 240)
    out = client.display.run("import", "-window", "root", "-crop", f"{w}x{h - 40 - top}+{x}+{y + top}", "txt:-")
    dark = {}
    for line in out.stdout.splitlines()[1:]:
        m = re.match(r"(\d+),(\d+): .*#([0-9A-Fa-f]{6})", line)
        if m and all(int(m.group(3)[i:i + 2], 16) < 0x40 for i in (0, 2, 4)):
            dark.setdefault(int(m.group(2)), []).append(int(m.group(1)))

    def solid(row):
        xs = sorted(dark.get(row, ()))
        longest = length = 0
        for i, px in enumerate(xs):
            length = length + 1 if i and px == xs[i - 1] + 1 else 1
            longest = max(longest, length)
        return longest >= 200

    full = [row for row in sorted(dark, reverse=True) if solid(row)]
    if not full:
        return None
    bottom = full[0]
    # Its top: the highest solid row within a bar's height above its foot.
    bar_top = min(row for row in full if row >= bottom - 80)
    return max(dark[bottom]), top + (bar_top + bottom) // 2


def dismiss_snack_bar(client, window, seconds):
    """Sam's agent relays a message a few seconds after the sign-in; its
    snack bar stays until dismissed, over the page above the bottom bar.
    Its close button sits 32 px in from its right end."""
    if not wait_for(lambda: snack_bar(client, window) is not None, seconds):
        return
    x, y, w, h = client.geometry(window)
    for _ in range(3):
        found = snack_bar(client, window)
        if found is None:
            break
        right, row = found
        print(f"a snack bar at ({right - 32}, {row}) of the window: dismissed", flush=True)
        client.display.run("xdotool", "mousemove", str(x + right - 32), str(y + row), "click", "1")
        time.sleep(1)
    park_pointer(client)


def wait_for(done, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(0.2)
    return False


def report(name, used, by_name, woke, seconds, top, memory, memory_note=""):
    per_minute = used * 60 / seconds
    target = TARGETS[name]
    good = target is None or per_minute <= target
    verdict = "seen" if target is None else ("ok" if good else "OVER")
    busiest = sorted(by_name.items(), key=lambda kv: -kv[1])[:top]
    threads_text = ", ".join(f"{n} {v * 60 / seconds:.3f}" for n, v in busiest) or "none"
    target_text = "none" if target is None else f"{target:g}"
    print(f"{name:10s} {per_minute:7.3f} s CPU a minute (target {target_text}: {verdict:4s})  "
          f"{woke:6.1f} wakeups/s  resident {memory[0]:.1f} MiB, own {memory[1]:.1f} MiB{memory_note}  "
          f"busiest: {threads_text}", flush=True)
    return good



def stop_all(client, display, backend, work, keep_logs):
    """Stops what a run started, last first, and removes its folder unless its logs are kept."""
    for part in (client, display, backend):
        if part:
            part.stop()
    if keep_logs:
        print(f"logs in {work}", file=sys.stderr)
    else:
        shutil.rmtree(work, ignore_errors=True)

def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--build", default=os.path.join(SOURCE, "build", "release"),
                   help="the build tree (bin/halvix, tools/halvix_demo_backend)")
    a.add_argument("--seconds", type=float, default=60.0, help="length of each idle stretch")
    a.add_argument("--settle", type=float, default=5.0, help="seconds before each stretch")
    a.add_argument("--states", default="dashboard,messages,ringing,after call",
                   help="which states, in order, comma-separated")
    a.add_argument("--top", type=int, default=5, help="how many threads to name")
    a.add_argument("--check", action="store_true", help="exit 1 when a figure is over its target")
    a.add_argument("--camera-ai", action="store_true",
                   help="the demo's cameras keep their AI detection on (background face detection)")
    a.add_argument("--keep-logs", action="store_true", help="keep the program's and backend's logs")
    a.add_argument("--smaps", action="store_true",
                   help="after each state, where the own memory grew since the first state, and the threads by name")
    a.add_argument("--shots", metavar="DIR", help="a screenshot of each state into DIR (ImageMagick's import)")
    args = a.parse_args()
    program = os.path.join(args.build, "bin", "halvix")
    backend_program = os.path.join(args.build, "tools", "halvix_demo_backend")
    for p in (program, backend_program):
        if not os.access(p, os.X_OK):
            print(f"missing {p}: build halvix, app and halvix_demo_backend first", file=sys.stderr)
            return 2
    states = [s.strip() for s in args.states.split(",") if s.strip()]
    unknown = [s for s in states if s not in TARGETS]
    if unknown:
        print(f"unknown states: {unknown}", file=sys.stderr)
        return 2

    # A TERM ends the run as an interrupt does: what it started is stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    work = tempfile.mkdtemp(prefix="halvix-idle-")
    backend = display = client = None
    good = True
    try:
        backend = Backend(backend_program, work, args.camera_ai)
        display = Display()
        client = Client(program, display, backend.info["settings"], work)
        window = sign_in(client, backend)
        print(f"signed in; program {client.pid} on {display.name}, {args.seconds:g} s a state, "
              f"load {' '.join(f'{x:.2f}' for x in os.getloadavg())}", flush=True)
        dismiss_snack_bar(client, window, 15)
        mark = 0
        said = lambda line: line in backend.text()[mark:]
        memory = {}
        first_mapped = None
        for state in states:
            seconds = args.seconds
            if state == "messages":
                open_messages(client, window)
            elif state == "conversation":
                open_conversation(client, window)
            elif state == "cameras":
                open_route(client, "/dashboard/cameras")
            elif state == "home":
                go_home(client, window)
            elif state == "map":
                open_route(client, "/dashboard/location-tracking")
            elif state == "ringing":
                mark = len(backend.text())
                if not backend.post("/demo/calls/ring"):
                    raise Failure("the demo backend would not ring")
                if not wait_for(lambda: said("demo-friend call: CallPhase.calling Ringing"), 30):
                    raise Failure("the call never rang:\n" + backend.text()[mark:][-3000:])
                # The caller gives up after a minute: the stretch ends before.
                seconds = min(seconds, RING_LIMIT - args.settle - 5)
            elif state == "after call":
                mark = len(backend.text())
                ended = backend.post("/demo/calls/hang-up")
                if not ended or not wait_for(lambda: said("demo-friend call: CallPhase.idle"), 30):
                    # Nothing rang (any more): a call rings and ends now.
                    mark = len(backend.text())
                    backend.post("/demo/calls/ring")
                    wait_for(lambda: said("demo-friend call: CallPhase.calling Ringing"), 30)
                    time.sleep(5)
                    backend.post("/demo/calls/hang-up")
                    wait_for(lambda: said("demo-friend call: CallPhase.idle"), 30)
            time.sleep(args.settle)
            if args.shots:
                os.makedirs(args.shots, exist_ok=True)
                display.run("import", "-window", "root", os.path.join(args.shots, state.replace(" ", "_") + ".png"))
            used, by_name, woke, spent = measure(client.pid, seconds)
            memory[state] = memory_mib(client.pid)
            note, held = "", True
            if state == "home" and "dashboard" in memory:
                grown = memory["home"][1] - memory["dashboard"][1]
                held = grown <= HOME_MEMORY_LIMIT
                note = f" ({grown:+.1f} own against the dashboard, limit {HOME_MEMORY_LIMIT}: {'ok' if held else 'OVER'})"
            good = report(state, used, by_name, woke, spent, args.top, memory[state], note) and held and good
            if args.smaps:
                mapped_now = own_by_mapping(client.pid)
                if first_mapped is None:
                    first_mapped = mapped_now
                print_grown(first_mapped, mapped_now)
                print("    threads: " + ", ".join(f"{n}×{c}" if c > 1 else n
                                                   for n, c in sorted(thread_names(client.pid).items())))
    except Failure as e:
        print(f"failed: {e}", file=sys.stderr)
        return 2
    finally:
        stop_all(client, display, backend, work, args.keep_logs)
    print(f"load after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    return 1 if args.check and not good else 0


if __name__ == "__main__":
    sys.exit(main())
