#!/usr/bin/env python3
"""What a video call costs the real program, against the same media on
GStreamer alone.

Starts the demo backend and the program under an X server of its own (as
bench/idle/idle_signed_in.py does, whose pieces it uses), signs in, and then
runs ROUNDS rounds, each window size in turn within a round, of:

  program WxH   the program's window at that size, in a video call with the
                demo friend (a link places it; the friend answers in 2 s)
  bare          bench/calls/bare_webrtc_pair: the same media, two webrtcbins
                in one process, nothing of the app

By default the two run side by side and are measured over the very same
SECONDS: the bare pair starts as the call is placed, and both are read
SETTLE seconds after the call's media flows (the friend's call says
"Connected", its first far audio decoded), by then the bare pair has long
printed "connected" (both its sides decode far audio). Whatever else the
machine does over those seconds (a neighbour's build, the host taking the
cores away) falls on both alike, so a round's ratio holds still where two
stretches a minute apart could differ by a third. Together they use about
a third of a core of the three the time lock keeps.

With --apart, the earlier way: a bare stretch of its own after each call
(and one before the first), each SETTLE seconds after its media flows, and a
call's ratio is to the mean of the bare stretches on either side of it.

Like for like: both ends of the call are counted on each side, sending the
same pictures. The bare pair is one process that encodes and decodes
640x480 VP8 at 30 fps of a plain colour and Opus both ways. The program's
call is the client (its own 640x480 test camera of a plain colour out, the
friend's in, and the screens) plus the demo backend, in whose process the
friend's call engine runs without screens (its own plain 640x480 test
camera out, the client's in); the backend's cost at rest, measured before
the first call, is printed beside it and left in. The demo's own picture
camera (a photograph, which costs the encoder more than a plain colour) is
left out unless --picture-camera asks for it. The X server is not counted
on either side (the bare pair draws nothing); its cores while
the program's call shows are printed beside each program stretch, since the
call's picture is scaled by it where the X server can.

CPU is the scheduler's run time of every thread (/proc/PID/task/*/schedstat).
Each round prints its cores (CPU seconds a second) on both sides and its
ratio; the end gives, per size, the median of the rounds' ratios and their
spread (lowest and highest).

  bench/calls/call_vs_bare.py                       # build/release, 3 rounds of 20 s
  bench/calls/call_vs_bare.py --rounds 1 --seconds 8
  bench/calls/call_vs_bare.py --apart               # bare stretches between the calls
  bench/calls/call_vs_bare.py --shots /tmp/shots    # a screenshot of each call

Needs Xvfb, xdotool, ImageMagick (import), xwininfo, dbus-run-session and gnome-keyring-daemon, and
the build's bin/halvix, tools/halvix_demo_backend and bench/bare_webrtc_pair.
With --check it exits 1 when a median ratio is over --limit.
"""

import argparse
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "bench", "idle"))

import idle_signed_in as session  # noqa: E402

# The demo's second friend: the first shares a screen 10 s into a call.
FRIEND = "demo-friend-2"


def cpu_seconds(pids):
    """The run time of every thread of `pids`, in seconds, by pid."""
    return {pid: sum(ns for _, ns in session.threads(pid).values()) / 1e9 for pid in pids}


def measure(pids, seconds):
    """Cores used by each of `pids` over `seconds` (threads that ended
    meanwhile are lost; none of the measured ones end in a call)."""
    before = cpu_seconds(pids)
    start = time.monotonic()
    time.sleep(seconds)
    after = cpu_seconds(pids)
    spent = time.monotonic() - start
    return {pid: (after[pid] - before[pid]) / spent for pid in pids}


def resize(client, window, size):
    width, height = size
    client.display.run("xdotool", "windowsize", window, str(width), str(height))
    if not session.wait_for(lambda: client.geometry(window)[2:] == (width, height), 10):
        raise session.Failure(f"the window would not take {width}x{height}: {client.geometry(window)[2:]}")


def centre_is_green(client, window):
    """Whether the middle of the window shows the friend's picture (their
    test camera is a plain green)."""
    x, y, w, h = client.geometry(window)
    out = client.display.run("import", "-window", "root", "-crop", f"1x1+{x + w // 2}+{y + h // 2}", "-depth", "8",
                             "txt:-")
    m = re.search(r"#([0-9A-Fa-f]{6})", out.stdout)
    if not m:
        return False
    r, g, b = (int(m.group(1)[i:i + 2], 16) for i in (0, 2, 4))
    return g > 120 and r < 80 and b < 80


def place_call(client, backend, window):
    """A video call to the demo friend through a call link, confirmed by
    the keyboard; waits until the friend's side says media flows and the
    call's screen shows the friend (it opens as the call rings out; if it
    did not, from the floating picture)."""
    mark = len(backend.text())
    said = lambda line: line in backend.text()[mark:]
    log_mark = len(client.text())
    client.open_link(f"halvix://call/{FRIEND}?video=true")
    # The link asks first: its dialog takes the keyboard on Cancel; Tab
    # goes on to Call.
    time.sleep(1.5)
    client.display.run("xdotool", "windowfocus", "--sync", window)
    client.display.run("xdotool", "key", "Tab")
    time.sleep(0.3)
    client.display.run("xdotool", "key", "Return")
    if not session.wait_for(lambda: said(f"{FRIEND} call: CallPhase.inCall Connected"), 40):
        raise session.Failure("the call never connected:\nbackend: " + backend.text()[mark:][-2000:] +
                              "\nclient: " + client.text()[log_mark:][-2000:])
    if not session.wait_for(lambda: centre_is_green(client, window), 5):
        # The floating picture sits in the window's top right corner.
        x, y, w, h = client.geometry(window)
        client.display.run("xdotool", "mousemove", str(x + w - 76), str(y + 66), "click", "1")
    session.park_pointer(client)
    if not session.wait_for(lambda: centre_is_green(client, window), 15):
        raise session.Failure("the call's screen did not show the friend's picture")


def end_call(client, backend):
    mark = len(backend.text())
    # On a loaded machine the backend's handshake can take its time: asked again.
    for _ in range(3):
        try:
            if backend.post("/demo/calls/hang-up"):
                break
        except OSError:
            pass
    if not session.wait_for(lambda: f"{FRIEND} call: CallPhase.idle" in backend.text()[mark:], 30):
        raise session.Failure("the call did not end:\n" + backend.text()[mark:][-2000:])
    # The call's screens close and its pipeline winds down.
    time.sleep(4)


def start_bare(program, seconds):
    """The bare pair, running for `seconds` at most once connected."""
    return subprocess.Popen([program, str(int(seconds))], stdout=subprocess.PIPE, text=True, start_new_session=True)


def await_bare(proc):
    line = proc.stdout.readline()
    if line.strip() != "connected":
        raise session.Failure(f"the bare pair did not connect: {line!r}")


def stop_bare(proc):
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def run_bare(program, settle, seconds):
    """Cores of the bare pair over `seconds`, `settle` after it connected."""
    proc = start_bare(program, settle + seconds + 5)
    try:
        await_bare(proc)
        time.sleep(settle)
        return measure([proc.pid], seconds)[proc.pid]
    finally:
        stop_bare(proc)


def parse_size(text):
    width, _, height = text.partition("x")
    return int(width), int(height)


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--build", default=os.path.join(SOURCE, "build", "release"),
                   help="the build tree (bin/halvix, tools/halvix_demo_backend, bench/bare_webrtc_pair)")
    a.add_argument("--rounds", type=int, default=3)
    a.add_argument("--seconds", type=float, default=20.0, help="length of each measured stretch")
    a.add_argument("--settle", type=float, default=5.0, help="seconds after media flows before a stretch")
    a.add_argument("--sizes", default="700x520,1280x720", help="the program's window sizes, comma-separated")
    a.add_argument("--apart", action="store_true",
                   help="bare stretches of their own between the calls instead of beside each call")
    a.add_argument("--limit", type=float, default=1.3, help="the ratio --check holds the medians to")
    a.add_argument("--check", action="store_true", help="exit 1 when a median ratio is over --limit")
    a.add_argument("--shots", metavar="DIR", help="a screenshot of each call into DIR (ImageMagick's import)")
    a.add_argument("--picture-camera", action="store_true",
                   help="the client sends the demo's photograph instead of a plain colour")
    a.add_argument("--keep-logs", action="store_true", help="keep the program's and backend's logs")
    args = a.parse_args()
    program = os.path.join(args.build, "bin", "halvix")
    backend_program = os.path.join(args.build, "tools", "halvix_demo_backend")
    bare_program = os.path.join(args.build, "bench", "bare_webrtc_pair")
    # What a configured build tree lacks is built in it (the bare pair is no
    # part of the program, so a build of the program alone has none).
    wanted = {"halvix": program, "halvix_demo_backend": backend_program, "bare_webrtc_pair": bare_program}
    missing = [target for target, path in wanted.items() if not os.access(path, os.X_OK)]
    if missing and os.path.exists(os.path.join(args.build, "CMakeCache.txt")):
        print(f"building {', '.join(missing)} in {args.build}", flush=True)
        targets = missing + (["app"] if "halvix" in missing else [])
        subprocess.run(["cmake", "--build", args.build, "--target", *targets], check=False,
                       stdout=subprocess.DEVNULL)
    for p in (program, backend_program, bare_program):
        if not os.access(p, os.X_OK):
            print(f"missing {p}: configure and build {args.build} first "
                  f"(cmake --preset release && cmake --build --preset release)", file=sys.stderr)
            return 2
    sizes = [parse_size(s.strip()) for s in args.sizes.split(",") if s.strip()]

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    work = tempfile.mkdtemp(prefix="halvix-call-cost-")
    backend = display = client = None
    ratios = {size: [] for size in sizes}
    shares = {size: [] for size in sizes}
    try:
        backend = session.Backend(backend_program, work, False)
        display = session.Display()
        settings = backend.info["settings"]
        if not args.picture_camera:
            # Without the picture, the test cameras are plain colours, the
            # first of which a call takes.
            with open(settings) as f:
                values = json.load(f)
            values.pop("callCapturePicture", None)
            settings = os.path.join(work, "settings.json")
            with open(settings, "w") as f:
                json.dump(values, f)
        client = session.Client(program, display, settings, work)
        window = session.sign_in(client, backend)
        session.dismiss_snack_bar(client, window, 15)
        time.sleep(3)
        rest = measure([backend.proc.pid], 5)[backend.proc.pid]
        print(f"signed in; program {client.pid}, backend {backend.proc.pid} on {display.name}; "
              f"{args.rounds} rounds of {args.seconds:g} s, {args.settle:g} s after media flows; "
              f"backend at rest {rest:.3f} cores; load {' '.join(f'{x:.2f}' for x in os.getloadavg())}", flush=True)
        before = None
        if args.apart:
            before = run_bare(bare_program, args.settle, args.seconds)
            print(f"bare {before:6.3f} cores  load {os.getloadavg()[0]:.1f}", flush=True)
        for round_number in range(1, args.rounds + 1):
            for size in sizes:
                name = f"{size[0]}x{size[1]}"
                resize(client, window, size)
                bare_proc = None
                try:
                    if not args.apart:
                        # Long enough for the slowest call to connect; stopped
                        # when the call ends.
                        bare_proc = start_bare(bare_program, 120 + args.settle + args.seconds)
                    place_call(client, backend, window)
                    if bare_proc:
                        await_bare(bare_proc)
                    time.sleep(args.settle)
                    if args.shots:
                        os.makedirs(args.shots, exist_ok=True)
                        display.run("import", "-window", "root",
                                    os.path.join(args.shots, f"round{round_number}-{name}.png"))
                    pids = [client.pid, backend.proc.pid, display.proc.pid] + ([bare_proc.pid] if bare_proc else [])
                    used = measure(pids, args.seconds)
                finally:
                    if bare_proc:
                        stop_bare(bare_proc)
                end_call(client, backend)
                own, far, server = used[client.pid], used[backend.proc.pid], used[display.proc.pid]
                if bare_proc:
                    bare = used[bare_proc.pid]
                    beside = f"bare {bare:6.3f} cores (same seconds)"
                else:
                    after = run_bare(bare_program, args.settle, args.seconds)
                    bare = (before + after) / 2
                    beside = f"bare {after:6.3f} cores (mean {bare:.3f})"
                    before = after
                ratio = (own + far) / bare if bare > 0 else float("inf")
                ratios[size].append(ratio)
                shares[size].append(own)
                print(f"round {round_number} program {name:9s} {own + far:6.3f} cores "
                      f"(client {own:.3f}, backend {far:.3f})  {beside}  "
                      f"ratio {ratio:5.2f}  X server {server:.3f} cores (left out)  load {os.getloadavg()[0]:.1f}", flush=True)
    except session.Failure as e:
        print(f"failed: {e}", file=sys.stderr)
        if args.shots and display:
            os.makedirs(args.shots, exist_ok=True)
            display.run("import", "-window", "root", os.path.join(args.shots, "failed.png"))
        return 2
    finally:
        session.stop_all(client, display, backend, work, args.keep_logs)
    good = True
    for size in sizes:
        median = statistics.median(ratios[size])
        good = good and median <= args.limit
        print(f"median {size[0]}x{size[1]}: ratio {median:.2f} (limit {args.limit:g}: "
              f"{'ok' if median <= args.limit else 'OVER'}; rounds {min(ratios[size]):.2f}-{max(ratios[size]):.2f}), "
              f"client {statistics.median(shares[size]):.3f} cores")
    return 1 if args.check and not good else 0


if __name__ == "__main__":
    sys.exit(main())
