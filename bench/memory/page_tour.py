#!/usr/bin/env python3
"""A long session, seen from outside: memory over rounds of the page tour.

Starts the demo backend and the program (release build) under an X server of
its own, signs in, and then goes round the main pages N times: each is
opened, left to settle, and left for Home again (dashboard, Messages, a
conversation, the AI hub and its chat, the wallet, the support console,
settings, the location map, Cameras), then a friend's call rings and is
given up. After each round it prints the resident and the process's own
(anonymous) memory, the threads and the open handles; at the end the
anonymous slope from round 3 on, and the memory again after a rest.

  bench/memory/page_tour.py                      # 20 rounds
  bench/memory/page_tour.py --rounds 5
  bench/memory/page_tour.py --rounds 1 --steps   # what each page of the first round adds, by mapping
  bench/memory/page_tour.py --page support --visits 50
                                                 # one page, over and over:
                                                 # what each visit keeps, and where
  bench/memory/page_tour.py --rounds 1 --throws /tmp/throws.log
                                                 # every exception the program throws, with
                                                 # its stack and the round it fell in
                                                 # (read it with throw_report.py)

With --check it exits 1 when a figure is over its target: at most 130 MiB
resident after the first round, the last round within 5 MiB of round 3, an
anonymous slope of at most 0.05 MiB a round, and no rise over the rest.
"""

import argparse
import os
import signal
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "idle"))

import idle_signed_in as idle  # noqa: E402  (the program's driver: backend, display, client, sign-in)

FIRST_ROUND_LIMIT = 130.0  # MiB resident after every page was used once
DRIFT_LIMIT = 5.0          # MiB resident between round 3 and the last
SLOPE_LIMIT = 0.05         # MiB anonymous a round, from round 3 on
SETTLE = 2.0               # seconds a page is left open
LINK_AGAIN = 1.0           # with a visit, past the program's 3 s for one link handed over twice
RETURN_WAIT = 4.0          # the program gives freed memory back 3 s after a page or a call goes


def handles(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def click(client, window, fx, fy):
    """A click at a fraction of the window's width and height."""
    x, y, w, h = client.geometry(window)
    client.display.run("xdotool", "mousemove", str(x + int(w * fx)), str(y + int(h * fy)), "click", "1")
    idle.park_pointer(client)


def open_conversation(client, window):
    """The first conversation of the Messages list."""
    idle.open_messages(client, window)
    time.sleep(SETTLE)
    mark = len(client.text())
    click(client, window, 0.25, 0.20)
    client.wait_for(r"\[Nav\] \w+ /dashboard/messages/thread", 15, mark)


def at(client, window, wx, wy):
    """A click at a point of the window, in its own pixels."""
    x, y, w, h = client.geometry(window)
    client.display.run("xdotool", "mousemove", str(x + wx), str(y + wy), "click", "1")


def from_drawer(client, window, row_y, route):
    """An entry of the drawer's menu, as a user goes there: the menu button,
    then the row (window pixels of the 1280×720 window)."""
    mark = len(client.text())
    at(client, window, 27, 28)
    time.sleep(1)
    at(client, window, 100, row_y)
    idle.park_pointer(client)
    if not client.wait_for(r"\[Nav\] \w+ " + route, 15, mark):
        raise idle.Failure(f"{route} never showed from the drawer")


def open_tab(client, route):
    """A tab of the bottom bar by its link: the tab is made once and shown
    again after, which the navigator does not log."""
    client.open_link("halvix://open?path=" + route)
    time.sleep(1)


def open_ai_chat(client, window):
    """The AI hub's first row, "Chat with AI"."""
    open_tab(client, "/dashboard/ai")
    time.sleep(1)
    mark = len(client.text())
    at(client, window, 636, 180)
    idle.park_pointer(client)
    if not client.wait_for(r"\[Nav\] push ", 15, mark):
        raise idle.Failure("the AI chat never showed")


def ring(client, backend):
    mark = len(backend.text())
    if not backend.post("/demo/calls/ring"):
        raise idle.Failure("the demo backend would not ring")
    said = lambda line: line in backend.text()[mark:]
    idle.wait_for(lambda: said("demo-friend call: CallPhase.calling Ringing"), 30)
    time.sleep(SETTLE)
    backend.post("/demo/calls/hang-up")
    idle.wait_for(lambda: said("demo-friend call: CallPhase.idle"), 30)


def pages(client, window, backend):
    """name -> how to open it; each is left for Home after."""
    return {
        "dashboard": lambda: idle.go_home(client, window),
        "messages": lambda: idle.open_messages(client, window),
        "conversation": lambda: open_conversation(client, window),
        "ai hub": lambda: open_tab(client, "/dashboard/ai"),
        "ai chat": lambda: open_ai_chat(client, window),
        "wallet": lambda: idle.open_route(client, "/dashboard/wallet"),
        "support console": lambda: from_drawer(client, window, 287, "/dashboard/support-console"),
        "settings": lambda: idle.open_route(client, "/dashboard/settings"),
        "map": lambda: idle.open_route(client, "/dashboard/location-tracking"),
        "cameras": lambda: open_tab(client, "/dashboard/cameras"),
        "call": lambda: ring(client, backend),
    }


def reading(pid):
    resident, own = idle.memory_mib(pid)
    return resident, own, len(idle.threads(pid)), handles(pid)


def slope(points):
    """Least-squares slope of (round, MiB) points."""
    n = len(points)
    if n < 2:
        return 0.0
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    den = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / den if den else 0.0


def mark(log, text):
    """A line in the throw log between the program's own, where the tour is."""
    if log:
        with open(log, "a") as f:
            f.write(f"mark {time.monotonic():.3f} {text}\n")


def visit(client, window, open_page, shot=None):
    open_page()
    time.sleep(SETTLE)
    if shot:
        client.display.run("import", "-window", "root", shot)
    idle.go_home(client, window)
    time.sleep(0.5)


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--build", default=os.path.join(idle.SOURCE, "build", "release"))
    a.add_argument("--rounds", type=int, default=20)
    a.add_argument("--rest", type=float, default=30.0, help="seconds of rest after the last round")
    a.add_argument("--page", help="visit only this page (see the list in pages()), --visits times")
    a.add_argument("--visits", type=int, default=50)
    a.add_argument("--check", action="store_true")
    a.add_argument("--keep-logs", action="store_true")
    a.add_argument("--steps", action="store_true",
                   help="in the first round, the memory after each page and where its own memory grew")
    a.add_argument("--shots", metavar="DIR", help="a screenshot of each page of the first round into DIR")
    a.add_argument("--throws", metavar="LOG",
                   help="load bench/throw_log.so into the program: each exception thrown and backtrace taken, "
                        "with its stack, is appended to LOG, between marks naming the page")
    args = a.parse_args()
    program = os.path.join(args.build, "bin", "halvix")
    backend_program = os.path.join(args.build, "tools", "halvix_demo_backend")
    for p in (program, backend_program):
        if not os.access(p, os.X_OK):
            print(f"missing {p}: build halvix, app and halvix_demo_backend first", file=sys.stderr)
            return 2
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    work = tempfile.mkdtemp(prefix="halvix-tour-")
    backend = display = client = None
    good = True
    try:
        backend = idle.Backend(backend_program, work, False)
        display = idle.Display()
        extra = None
        if args.throws:
            preload = os.path.join(args.build, "bench", "throw_log.so")
            if not os.access(preload, os.R_OK):
                raise idle.Failure(f"missing {preload}: build throw_log")
            open(args.throws, "w").close()
            extra = {"LD_PRELOAD": preload, "HALVIX_THROW_LOG": os.path.abspath(args.throws)}
            mark(args.throws, "start")
        client = idle.Client(program, display, backend.info["settings"], work, extra)
        window = idle.sign_in(client, backend)
        mark(args.throws, "signed in")
        idle.dismiss_snack_bar(client, window, 15)
        time.sleep(5)
        mark(args.throws, "at rest")
        tour = pages(client, window, backend)
        start = reading(client.pid)
        print(f"signed in: resident {start[0]:.1f} MiB, own {start[1]:.1f}, threads {start[2]}, handles {start[3]}",
              flush=True)
        if args.page:
            if args.page not in tour:
                raise idle.Failure(f"no page {args.page!r}: {', '.join(tour)}")
            visit(client, window, tour[args.page])  # the first visit builds what stays for good
            before, mapped = reading(client.pid), idle.own_by_mapping(client.pid)
            for n in range(args.visits):
                # The program takes the same link once within 3 s, as a
                # desktop may hand it over twice: a page opened by its link
                # is opened again only after that.
                time.sleep(LINK_AGAIN)
                visit(client, window, tour[args.page])
            after = reading(client.pid)
            kept = (after[1] - before[1]) * 1024 / args.visits
            print(f"{args.page}: {args.visits} visits, own {before[1]:.1f} -> {after[1]:.1f} MiB "
                  f"({kept:+.1f} KiB a visit), resident {before[0]:.1f} -> {after[0]:.1f}, "
                  f"threads {before[2]} -> {after[2]}, handles {before[3]} -> {after[3]}")
            idle.print_grown(mapped, idle.own_by_mapping(client.pid))
            return 0
        rounds = []
        mapped = idle.own_by_mapping(client.pid)
        for r in range(1, args.rounds + 1):
            began = time.monotonic()
            for name, open_page in tour.items():
                shot = None
                if args.shots and r == 1:
                    os.makedirs(args.shots, exist_ok=True)
                    shot = os.path.join(args.shots, name.replace(" ", "_") + ".png")
                before = idle.own_by_mapping(client.pid) if args.steps and r == 1 else None
                mark(args.throws, f"round {r} {name}")
                visit(client, window, open_page, shot)
                if before is not None:
                    resident, own, nthreads, _ = reading(client.pid)
                    print(f"  {name:16s} resident {resident:6.1f} MiB, own {own:6.1f} MiB, threads {nthreads}",
                          flush=True)
                    idle.print_grown(before, idle.own_by_mapping(client.pid), top=4)
            mark(args.throws, f"round {r} done")
            at_once = reading(client.pid)
            # Read again once the program has given back what the round's
            # last step (the call) freed: the round's figure is what it keeps.
            time.sleep(RETURN_WAIT)
            rounds.append(reading(client.pid))
            resident, own, nthreads, nhandles = rounds[-1]
            print(f"round {r:2d}: resident {resident:6.1f} MiB, own {own:6.1f} MiB, threads {nthreads}, "
                  f"handles {nhandles}  ({time.monotonic() - began:.0f} s; at once {at_once[0]:.1f} / "
                  f"{at_once[1]:.1f})", flush=True)
            if r == 1:
                idle.print_grown(mapped, idle.own_by_mapping(client.pid), top=12)
        time.sleep(args.rest)
        rested = reading(client.pid)
        tail = [(i + 1, r[1]) for i, r in enumerate(rounds) if i + 1 >= 3]
        own_slope = slope(tail)
        print(f"after {args.rest:g} s of rest: resident {rested[0]:.1f} MiB, own {rested[1]:.1f} MiB")
        print(f"own slope from round 3: {own_slope:+.3f} MiB a round (target {SLOPE_LIMIT})")
        good = rounds[0][0] <= FIRST_ROUND_LIMIT and own_slope <= SLOPE_LIMIT and rested[0] <= rounds[-1][0] + 0.5
        if len(rounds) >= 3:
            drift = rounds[-1][0] - rounds[2][0]
            print(f"resident from round 3 to {len(rounds)}: {drift:+.1f} MiB (target {DRIFT_LIMIT})")
            good = good and drift <= DRIFT_LIMIT
        print(f"after round 1: resident {rounds[0][0]:.1f} MiB (target {FIRST_ROUND_LIMIT:g})")
    except idle.Failure as e:
        print(f"failed: {e}", file=sys.stderr)
        return 2
    finally:
        idle.stop_all(client, display, backend, work, args.keep_logs)
    return 1 if args.check and not good else 0


if __name__ == "__main__":
    sys.exit(main())
