#!/usr/bin/env python3
"""The program at its sign-in screen against a bare Qt window and the text
floor (the same window with the sign-in form's title, fields and button in
the program's fonts), seen from outside.

Starts the three under one Xvfb, in interleaved rounds with a fresh profile
each (and the program once more in a profile it has run in before, signed
out, as a returning user starts it), waits until each window is mapped and the program shows its sign-in
screen, lets them settle, then reads /proc: resident memory, the thread count
and the CPU time the threads use in the following idle seconds (from the
scheduler's per-thread run time).

  xvfb-run -a -s "-screen 0 1920x1080x24" bench/startup/idle_at_sign_in.py \\
      --program build/release/bin/halvix --bare build/release/bench/bare_qt_window \\
      --floor build/release/bench/text_floor_window

Prints the medians and the program's ratios to the text floor; with --check it
exits 1 when the program uses more than 1.5x the text floor's memory, more
than 6 threads or more than 0.01 s of CPU in the idle seconds.
"""

import argparse
import collections
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

def mapped(title):
    out = subprocess.run(["xwininfo", "-name", title], capture_output=True, text=True)
    return out.returncode == 0 and "IsViewable" in out.stdout


def cpu_seconds(pid):
    """Run time of the process's threads in ns, from the scheduler: utime and
    stime in /proc/PID/stat count whole clock ticks, which over a few idle
    seconds says more about when a tick fell than about the work done."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def status(pid, name):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def measure(cmd, title, ready_line, settle, idle, used_home=None):
    """One start; in `used_home` (a profile the program ran in before) when
    given, else in a fresh profile."""
    home = tempfile.TemporaryDirectory() if used_home is None else None
    root = used_home if used_home is not None else home.name
    env = dict(os.environ)
    env.update({"HOME": root, "XDG_CONFIG_HOME": root + "/.config", "XDG_CACHE_HOME": root + "/.cache",
                "XDG_DATA_HOME": root + "/.local/share", "QT_QPA_PLATFORM": "xcb",
                "HALVIX_DEBUG_LOG": "1"})
    for k in ("HALVIX_EXIT_AFTER_FIRST_FRAME", "HALVIX_SETTINGS"):
        env.pop(k, None)
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    ready = threading.Event()
    shown = {}
    said = collections.deque(maxlen=20)

    def watch():
        for line in p.stderr:
            said.append(line.rstrip())
            if ready_line is None or ready_line in line:
                shown.setdefault("at", time.monotonic())
                ready.set()
        ready.set()

    threading.Thread(target=watch, daemon=True).start()
    start = time.monotonic()
    try:
        while not mapped(title):
            if time.monotonic() - start > 30 or p.poll() is not None:
                code = p.poll()
                raise RuntimeError(f"{title}: no window ({'exit code ' + str(code) if code is not None else 'still running'}"
                                   f", profile {'returning' if used_home else 'fresh'}); its last lines:\n" + "\n".join(list(said)))
            # Finely: a start is about a tenth of a second, and a coarse poll
            # rounds it to whole steps.
            time.sleep(0.002)
        window = time.monotonic() - start
        if ready_line is not None and not ready.wait(30):
            raise RuntimeError(f"{title}: never printed {ready_line!r}")
        # Shown once routed there and the window is on screen, whichever comes last.
        screen = max(shown["at"] - start, window) if ready_line is not None else window
        time.sleep(settle)
        before = cpu_seconds(p.pid)
        time.sleep(idle)
        used = max(0.0, cpu_seconds(p.pid) - before)
        return {"window": window, "screen": screen, "rss": status(p.pid, "VmRSS") / 1024, "threads": status(p.pid, "Threads"),
                "cpu": used}
    finally:
        p.terminate()
        try:
            p.wait(15)
        except subprocess.TimeoutExpired:
            p.kill()
        if home is not None:
            home.cleanup()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--program", required=True)
    a.add_argument("--bare", required=True)
    a.add_argument("--floor", required=True, help="the text floor window")
    a.add_argument("--rounds", type=int, default=5)
    a.add_argument("--settle", type=float, default=2.0)
    a.add_argument("--idle", type=float, default=5.0)
    a.add_argument("--check", action="store_true")
    args = a.parse_args()
    # The returning user's profile: the program ran in it once, signed out.
    used = tempfile.TemporaryDirectory()
    measure([args.program], "halvix", "/login", 0.5, 0, used.name)
    runs = {"bare": [], "floor": [], "halvix": [], "halvix 2nd": []}
    for _ in range(args.rounds):
        runs["bare"].append(measure([args.bare], "bare", None, args.settle, args.idle))
        runs["floor"].append(measure([args.floor], "text floor", None, args.settle, args.idle))
        runs["halvix"].append(measure([args.program], "halvix", "/login", args.settle, args.idle))
        runs["halvix 2nd"].append(measure([args.program], "halvix", "/login", args.settle, args.idle, used.name))
    used.cleanup()
    med = {k: {f: statistics.median(r[f] for r in v) for f in v[0]} for k, v in runs.items()}
    for k in runs:
        m = med[k]
        print(f"{k:10s} window mapped {m['window']:.3f} s  sign-in shown {m['screen']:.3f} s  "
              f"resident {m['rss']:.1f} MiB  threads {m['threads']:.0f}  CPU in {args.idle:g} idle s {m['cpu']:.3f} s")
    f = med["floor"]
    failed = False
    for k in ("halvix", "halvix 2nd"):
        h = med[k]
        memory = h["rss"] / f["rss"]
        print(f"{k} against the text floor: sign-in shown {h['screen'] / f['screen']:.2f}x "
              f"(window {h['window'] / f['window']:.2f}x), resident memory {memory:.2f}x, "
              f"threads {h['threads']:.0f} against {f['threads']:.0f}, idle CPU {h['cpu']:.3f} s")
        failed = failed or memory > 1.5 or h["threads"] > 6 or h["cpu"] > 0.01
    return 1 if args.check and failed else 0


if __name__ == "__main__":
    sys.exit(main())
