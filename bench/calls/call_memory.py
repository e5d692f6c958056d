#!/usr/bin/env python3
"""What video calls leave in the real program's memory, call after call.

Starts the demo backend and the program as bench/idle/idle_signed_in.py
does (an X server of its own, a throwaway HOME, an unlocked keyring), signs
in as the demo user, and places video calls to Sam, the demo's friend, one
after another: each by the program's own call link (halvix://call/...), its
"Call" confirmed from the keyboard; Sam answers after 2 s, the call stays
connected for a while (8 s: Sam starts sharing his screen only at 10 s),
the first half on the call's page (the console over Messages, opened by a
link), the second minimised (Escape) to the floating window, and Sam hangs
up (/demo/calls/hang-up). After each call ends the program's
resident memory is read, once the allocator was asked to give back what it
can (malloc_trim, called in the program through gdb; --no-trim leaves it),
and printed beside the growth since the first call, which warms up what
any call loads once. The demo backend's is printed beside it: Sam's call
engine runs in it, as the callee of every call the program places.

With --answer the program is the callee instead: Sam rings it
(/demo/calls/ring) and the program's incoming-call card is answered with a
click on its "Accept", then it goes on as above.

  bench/calls/call_memory.py                  # build/release, 13 calls
  bench/calls/call_memory.py --answer         # the program answers 13 calls
  bench/calls/call_memory.py --calls 4 --connected 4
  bench/calls/call_memory.py --check          # exit 1 above 2 MiB a call

Needs Xvfb, xdotool, xwininfo, dbus-run-session, gnome-keyring-daemon and gdb.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "idle"))

import idle_signed_in as demo  # noqa: E402

# MiB a call, over the calls after the first.
LIMIT = 2.0


def trim(pid):
    """malloc_trim(0) inside the program; False when gdb could not (twice:
    on a busy machine an attach can time out)."""
    for _ in range(2):
        try:
            done = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "call (int) malloc_trim(0)"],
                                  capture_output=True, text=True, timeout=90)
        except subprocess.TimeoutExpired:
            continue
        if done.returncode == 0 and "$1 =" in done.stdout:
            return True
    return False


def hang_up(backend):
    """Sam hangs up; a busy machine can let the backend's handshake time out,
    so it is asked again."""
    for _ in range(3):
        try:
            return backend.post("/demo/calls/hang-up")
        except urllib.error.URLError:
            time.sleep(1)
    return False


def place_call(client, backend, window):
    """A video call to Sam by the call link; the program asks first, and the
    keyboard says yes: Tab to the dialog's "Call", then Space."""
    mark = len(backend.text())
    said = lambda line: line in backend.text()[mark:]
    client.open_link("halvix://call/demo-friend?video=true")
    time.sleep(1.5)
    d = client.display
    d.run("xdotool", "windowfocus", "--sync", window)
    for keys in (["Tab", "Tab", "space"], ["Tab", "space"], ["Return"]):
        for key in keys:
            d.run("xdotool", "key", key)
            time.sleep(0.2)
        if demo.wait_for(lambda: any(said("demo-friend call: CallPhase." + p) for p in ("ringing", "connecting", "inCall")),
                         5):
            return mark
        # The keys missed the dialog's button, or closed it: ask again.
        client.open_link("halvix://call/demo-friend?video=true")
        time.sleep(1.5)
    raise demo.Failure("the call never reached Sam:\n" + backend.text()[mark:][-3000:] + client.text()[-3000:])


# The incoming-call card's "Accept", from the window's bottom-right corner
# (the card sits there at its fixed size), and a few points about it.
ACCEPT_FROM_CORNER = [(200, 57), (200, 50), (200, 64), (190, 57)]


def answer_call(client, backend, window):
    """Sam rings the program, which answers from its card."""
    mark = len(backend.text())
    said = lambda line: line in backend.text()[mark:]
    if not backend.post("/demo/calls/ring"):
        raise demo.Failure("Sam could not ring (is he still in a call?)")
    if not demo.wait_for(lambda: said("demo-friend call: CallPhase.calling"), 15):
        raise demo.Failure("Sam's call never went out:\n" + backend.text()[mark:][-3000:])
    time.sleep(1.5)  # the card slides in
    x, y, w, h = client.geometry(window)
    d = client.display
    for dx, dy in ACCEPT_FROM_CORNER:
        d.run("xdotool", "mousemove", "--sync", str(x + w - dx), str(y + h - dy), "click", "1")
        if demo.wait_for(lambda: said("demo-friend call: CallPhase.connecting") or said("demo-friend call: CallPhase.inCall"), 4):
            return mark
    raise demo.Failure("the program did not answer:\n" + backend.text()[mark:][-3000:] + client.text()[-3000:])


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--build", default=os.path.join(demo.SOURCE, "build", "release"),
                   help="the build tree (bin/halvix, tools/halvix_demo_backend)")
    a.add_argument("--calls", type=int, default=13, help="how many calls, the first a warm-up")
    a.add_argument("--connected", type=float, default=8.0, help="seconds each call stays connected")
    a.add_argument("--settle", type=float, default=3.0, help="seconds after a call ends before reading")
    a.add_argument("--no-trim", action="store_true", help="read the memory as it stands")
    a.add_argument("--check", action="store_true", help=f"exit 1 above {LIMIT:g} MiB a call")
    a.add_argument("--keep-logs", action="store_true", help="keep the program's and backend's logs")
    a.add_argument("--answer", action="store_true", help="Sam calls and the program answers")
    args = a.parse_args()
    program = os.path.join(args.build, "bin", "halvix")
    backend_program = os.path.join(args.build, "tools", "halvix_demo_backend")
    for p in (program, backend_program):
        if not os.access(p, os.X_OK):
            print(f"missing {p}: build halvix, app and halvix_demo_backend first", file=sys.stderr)
            return 2
    if not args.no_trim and not shutil.which("gdb"):
        print("gdb is needed to trim the program's heap (or --no-trim)", file=sys.stderr)
        return 2

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    work = tempfile.mkdtemp(prefix="halvix-call-memory-")
    backend = display = client = None
    rows = []
    try:
        backend = demo.Backend(backend_program, work, False)
        display = demo.Display()
        client = demo.Client(program, display, backend.info["settings"], work)
        window = demo.sign_in(client, backend)
        demo.dismiss_snack_bar(client, window, 15)
        time.sleep(args.settle)
        if not args.no_trim:
            trim(client.pid)
            trim(backend.proc.pid)
        start = demo.memory_mib(client.pid)
        backend_rows = []
        print(f"signed in; program {client.pid} on {display.name}, load "
              f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}; resident {start[0]:.1f} MiB, own {start[1]:.1f} MiB",
              flush=True)
        for n in range(1, args.calls + 1):
            page_mark = len(client.text())
            mark = answer_call(client, backend, window) if args.answer else place_call(client, backend, window)
            said = lambda line: line in backend.text()[mark:]
            if not demo.wait_for(lambda: said("demo-friend call: CallPhase.inCall Connected"), 30):
                raise demo.Failure(f"call {n} never connected:\n" + backend.text()[mark:][-3000:])
            # The call's page (the console over Messages) for the first half,
            # minimised to the floating window for the second.
            # A call from a link opens that page itself as it rings out.
            if not client.wait_for(r"\[Nav\] \w+ /dashboard/messages", 5, page_mark):
                demo.open_route(client, "/dashboard/messages")
            time.sleep(args.connected / 2)
            client.display.run("xdotool", "windowfocus", "--sync", window)
            client.display.run("xdotool", "key", "Escape")
            time.sleep(args.connected / 2)
            ended = len(backend.text())
            if not hang_up(backend):
                raise demo.Failure(f"Sam could not hang up call {n}")
            if not demo.wait_for(lambda: "demo-friend call: CallPhase.idle" in backend.text()[ended:], 30):
                raise demo.Failure(f"call {n} never ended:\n" + backend.text()[ended:][-3000:])
            time.sleep(args.settle)
            untrimmed = not args.no_trim and not trim(client.pid)
            if not args.no_trim:
                trim(backend.proc.pid)
            rss, own = demo.memory_mib(client.pid)
            rows.append((rss, own))
            backend_rows.append(demo.memory_mib(backend.proc.pid)[0])
            grown = f"{rss - rows[0][0]:+7.1f} MiB since call 1" if n > 1 else "  (warm-up)"
            note = "  (gdb could not trim it)" if untrimmed else ""
            print(f"call {n:2d}: resident {rss:7.1f} MiB, own {own:7.1f} MiB  {grown}{note}; "
                  f"backend {backend_rows[-1]:7.1f} MiB ({backend_rows[-1] - backend_rows[0]:+.1f})", flush=True)
    except demo.Failure as e:
        print(f"failed: {e}", file=sys.stderr)
        return 2
    finally:
        demo.stop_all(client, display, backend, work, args.keep_logs)
    if len(rows) < 2:
        return 0
    per_call = (rows[-1][0] - rows[0][0]) / (len(rows) - 1)
    per_call_own = (rows[-1][1] - rows[0][1]) / (len(rows) - 1)
    good = per_call <= LIMIT
    backend_per_call = (backend_rows[-1] - backend_rows[0]) / (len(backend_rows) - 1)
    print(f"after the warm-up: {per_call:+.2f} MiB resident a call ({per_call_own:+.2f} own) over {len(rows) - 1} "
          f"calls{'' if args.no_trim else ', trimmed'} (limit {LIMIT:g}: {'ok' if good else 'OVER'}); load after: "
          f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print(f"the demo backend (Sam's engine as the {'caller' if args.answer else 'callee'}): "
          f"{backend_per_call:+.2f} MiB resident a call")
    return 1 if args.check and not good else 0


if __name__ == "__main__":
    sys.exit(main())
