#!/usr/bin/env python3
"""Where a held video call's time goes, thread by thread, and an A/B of two
builds that resolves what call_vs_bare.py's whole-process figures cannot.

For each build given (--build, repeatable) it starts a demo backend, an X
server and the program, and signs in, as call_vs_bare.py does; all of them
stay signed in side by side. Then, ROUNDS times, for each build in turn: a
video call to the demo friend at the window size, held, SETTLE seconds
after media flows, for SECONDS while the scheduler's run time of every
thread of the client and of the backend is read; the call ends. With --bare
a stretch of the bare webrtcbin pair runs after each round as the anchor.

Prints per stretch the client's and backend's ms a second and, with
--threads, the busiest threads of each by name (a thread pool's numbers
summed); at the end the median of each build's stretches. With --beside the
bare pair runs beside each held call and is read over the same seconds, and
each stretch also prints its ratio to it (the host's load, which moves a
stretch's figures by a third, then falls on both alike); the end gives the
median of those ratios too.

  bench/calls/hold_call.py --build build/release --rounds 1 --threads 20
  bench/calls/hold_call.py --build /tmp/before --build build/release --rounds 4
  bench/calls/hold_call.py --build /tmp/before --build build/release --rounds 6 --beside

Run it on the timing cores under the time lock, as call_vs_bare.py.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "bench", "idle"))

import call_vs_bare as calls  # noqa: E402
import idle_signed_in as session  # noqa: E402


def by_name(pid, fold):
    """tid -> (name, ns); with `fold` the digits in names are folded, so
    that a pool's threads, or one element's across calls, sum up."""
    return {tid: (re.sub(r"\d+", "#", name) if fold else name, ns) for tid, (name, ns) in session.threads(pid).items()}


def hold(pids, seconds, fold):
    """ms a second per thread name for each of `pids` over `seconds`."""
    before = {pid: by_name(pid, fold) for pid in pids}
    start = time.monotonic()
    time.sleep(seconds)
    after = {pid: by_name(pid, fold) for pid in pids}
    spent = time.monotonic() - start
    out = {}
    for pid in pids:
        names = {}
        for tid, (name, ns) in after[pid].items():
            used = ns - before[pid].get(tid, (name, 0))[1]
            if used > 0:
                names[name] = names.get(name, 0.0) + used / 1e6 / spent
        out[pid] = names
    return out


class Side:
    def __init__(self, build, picture):
        self.build = build
        self.work = tempfile.mkdtemp(prefix="halvix-hold-call-")
        self.backend = self.display = self.client = None
        self.backend = session.Backend(os.path.join(build, "tools", "halvix_demo_backend"), self.work, False)
        self.display = session.Display()
        settings = self.backend.info["settings"]
        if not picture:
            with open(settings) as f:
                values = json.load(f)
            values.pop("callCapturePicture", None)
            settings = os.path.join(self.work, "settings.json")
            with open(settings, "w") as f:
                json.dump(values, f)
        self.client = session.Client(os.path.join(build, "bin", "halvix"), self.display, settings, self.work)
        self.window = session.sign_in(self.client, self.backend)
        session.dismiss_snack_bar(self.client, self.window, 15)

    def stop(self, keep_logs):
        session.stop_all(self.client, self.display, self.backend, self.work, keep_logs)


def show(label, names, top):
    shown = sorted(names.items(), key=lambda item: -item[1])[:top]
    print(f"    {label}: " + ", ".join(f"{name} {ms:.1f}" for name, ms in shown))


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--build", action="append", help="a build tree; give two for an A/B")
    a.add_argument("--rounds", type=int, default=3)
    a.add_argument("--seconds", type=float, default=10.0)
    a.add_argument("--settle", type=float, default=5.0)
    a.add_argument("--size", default="1280x720")
    a.add_argument("--threads", type=int, default=0, help="name this many of each side's busiest threads")
    a.add_argument("--fold", action="store_true", help="sum threads whose names differ only in numbers")
    a.add_argument("--bare", action="store_true", help="a bare pair stretch after each round")
    a.add_argument("--beside", action="store_true",
                   help="the bare pair beside each held call, over the same seconds, and the ratio to it")
    a.add_argument("--perf", metavar="DIR",
                   help="perf record the client and the backend over each held stretch into DIR")
    a.add_argument("--perf-freq", type=int, default=999, help="samples a second")
    a.add_argument("--perf-graph", action="store_true", help="with call graphs (dwarf)")
    a.add_argument("--picture-camera", action="store_true")
    a.add_argument("--keep-logs", action="store_true")
    args = a.parse_args()
    builds = args.build or [os.path.join(SOURCE, "build", "release")]
    size = calls.parse_size(args.size)
    sides = []
    totals = {build: [] for build in builds}
    ratios = {build: [] for build in builds}
    bares = []
    try:
        for build in builds:
            sides.append(Side(build, args.picture_camera))
        time.sleep(3)
        for round_number in range(1, args.rounds + 1):
            for side in sides:
                calls.resize(side.client, side.window, size)
                beside = calls.start_bare(os.path.join(builds[-1], "bench", "bare_webrtc_pair"),
                                          120 + args.settle + args.seconds) if args.beside else None
                try:
                    calls.place_call(side.client, side.backend, side.window)
                    if beside:
                        calls.await_bare(beside)
                except BaseException:
                    if beside:
                        calls.stop_bare(beside)
                    raise
                time.sleep(args.settle)
                recorders = []
                if args.perf:
                    os.makedirs(args.perf, exist_ok=True)
                    for name, pid in (("client", side.client.pid), ("backend", side.backend.proc.pid)):
                        out = os.path.join(args.perf, f"{name}-{round_number}-{len(recorders)}.data")
                        recorders.append(subprocess.Popen(
                            ["perf", "record", "--no-buildid-cache"] + (["--call-graph", "dwarf,16384"] if args.perf_graph else []) + ["-F", str(args.perf_freq), "-p", str(pid), "-o", out,
                             "--", "sleep", str(args.seconds)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
                pids = [side.client.pid, side.backend.proc.pid] + ([beside.pid] if beside else [])
                try:
                    used = hold(pids, args.seconds, args.fold)
                finally:
                    if beside:
                        calls.stop_bare(beside)
                for recorder in recorders:
                    recorder.wait()
                calls.end_call(side.client, side.backend)
                own, far = used[side.client.pid], used[side.backend.proc.pid]
                total = sum(own.values()) + sum(far.values())
                totals[side.build].append(total)
                against = ""
                if beside:
                    bare = sum(used[beside.pid].values())
                    ratios[side.build].append(total / bare if bare > 0 else float("inf"))
                    against = (f"  bare {bare:.1f} ms/s (same seconds), ratio {ratios[side.build][-1]:.3f}, "
                               f"client's UI thread {own.get('halvix', 0.0) / bare * 100:.1f} % of the bare")
                print(f"round {round_number} {side.build}: {total:6.1f} ms/s (client {sum(own.values()):.1f}, "
                      f"backend {sum(far.values()):.1f}){against}  load {os.getloadavg()[0]:.1f}", flush=True)
                if args.threads:
                    show("client", own, args.threads)
                    show("backend", far, args.threads)
            if args.bare:
                bare = calls.run_bare(os.path.join(builds[-1], "bench", "bare_webrtc_pair"), args.settle,
                                      args.seconds) * 1000
                bares.append(bare)
                print(f"round {round_number} bare: {bare:6.1f} ms/s", flush=True)
    except session.Failure as e:
        print(f"failed: {e}", file=sys.stderr)
        return 2
    finally:
        for side in sides:
            side.stop(args.keep_logs)
    for build in builds:
        print(f"median {build}: {statistics.median(totals[build]):.1f} ms/s over {len(totals[build])}" +
              (f", ratio to the bare beside {statistics.median(ratios[build]):.3f} "
               f"({min(ratios[build]):.3f}-{max(ratios[build]):.3f})" if ratios[build] else ""))
    if bares:
        print(f"median bare: {statistics.median(bares):.1f} ms/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
