#!/usr/bin/env python3
"""Writes the app library's link order (app/app_module.order): the functions
of bin/data/libapp.so that a signed-out start runs on its way to the sign-in
screen and in its first seconds there, in the order it first runs them (a
first start, then a returning user's); then those a session runs after it
(the sign-in and a round of the page tour of bench/memory/page_tour.py);
then the cold parts split off them, and after them the data they refer to
(read from the relocations of the release build's objects), and last the
read-only sections with no symbol to order them by (string literals,
constants, jump tables) that the start's code and data name, then those of
the session. The release build puts them at the front of the library's code
and read-only data (cmake/HalvixStartupOrder.cmake), so the pages a start
faults in hold what it uses and little else, and the pages a session adds
after it hold what the session uses.

Runs the release program under valgrind's callgrind, in a fresh profile and
then once more in the profile it left, as bench/startup/idle_at_sign_in.py
starts it, each time until it has been on the sign-in screen a few seconds.
Callgrind dumps its counts every --interval basic blocks; a function's first
dump with a cost is when it first ran, and within one dump the costlier come
first. The program is counted, not timed, so the order does not follow the
machine's load; what the screen does in the background (the keyring, the
network) lands at a different point of each start, so the list takes the
union of a few. Then the session: the demo backend and the program under
callgrind, signed in and taken round the page tour by its own driver, with
the driver's clock slowed --slow times so that each page gets as far under
callgrind as at full speed before the driver moves on; a dump after each
page. Last, three rounds at full speed under perf (where it is installed),
whose page faults name the code that only runs at full speed (a request
given up as its page is left, a row the pointer crosses) and that the
present layout still leaves among the code nothing runs. The functions the
list at --out held before and the library still has follow (--no-keep
leaves them out): a pass at full speed sees only what faults, so what an
earlier pass found and the layout since packed would drop out. Build the release
preset, then, from the top of the tree:

  cmake --preset release && cmake --build --preset release -j 3 --target halvix halvix_demo_backend
  xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/startup/startup_order.py \\
      --program build/release/bin/halvix --out app/app_module.order

and build the release preset again, which links the library anew. It takes
about twenty minutes (two for the starts, fifteen for the tour under
callgrind, two at full speed; --tour 0 --native 0 leaves the session out).
Names are the linker's (mangled); a list older than the code costs memory,
never a build: the linker skips names it does not find.
"""

import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "idle"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "memory"))

import idle_signed_in as idle  # noqa: E402  (the program's driver: backend, display, client, sign-in)
import page_tour  # noqa: E402  (the session's pages)

LIBRARY = "libapp.so"
# The recursion level callgrind may add to a name (foo'2).
SUFFIX = re.compile(r"'\d+$")


def run_callgrind(program, route, interval, idle, home, out_dir):
    """One start under callgrind in `home`, its dumps in `out_dir`: from the
    start to `route` and `idle` seconds on it, then a last dump and the end
    (killed: the program's own close would add its teardown)."""
    os.makedirs(out_dir)
    env = dict(os.environ)
    env.update({"HOME": home, "XDG_CONFIG_HOME": home + "/.config", "XDG_CACHE_HOME": home + "/.cache",
                "XDG_DATA_HOME": home + "/.local/share", "QT_QPA_PLATFORM": "xcb", "HALVIX_DEBUG_LOG": "1"})
    for k in ("HALVIX_EXIT_AFTER_FIRST_FRAME", "HALVIX_EXIT_AFTER_ROUTE_FRAME", "HALVIX_SETTINGS"):
        env.pop(k, None)
    cmd = ["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no", "--compress-pos=no",
           "--separate-recs=1", "--trace-children=no", f"--dump-every-bb={interval}",
           "--callgrind-out-file=" + os.path.join(out_dir, "cg.out"), program]
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    shown = threading.Event()
    log = []

    def watch():
        for line in p.stderr:
            log.append(line)
            if route in line:
                shown.set()

    threading.Thread(target=watch, daemon=True).start()
    try:
        if not shown.wait(300):
            sys.stderr.write("".join(log[-40:]))
            raise SystemExit(f"the program did not reach {route}")
        time.sleep(idle)
        subprocess.run(["callgrind_control", "--dump", str(p.pid)], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
    finally:
        p.kill()
        p.wait()


class SlowClock:
    """The time module as the tour's driver sees it, `factor` times slower:
    its pauses last longer and its waits wait longer, so a page under
    callgrind gets as many of its own instructions done before the driver
    moves on as it does at full speed."""

    def __init__(self, factor):
        self.factor = factor

    def sleep(self, seconds):
        time.sleep(seconds * self.factor)

    def monotonic(self):
        return time.monotonic() / self.factor


def drive(program, backend_program, rounds, work, mark, slow=1.0, launcher=(), name=None):
    """Starts the demo backend and the program (through `launcher`, found
    beneath it by `name`), signs in and takes it `rounds` rounds of the page
    tour, the driver's clock `slow` times slower; mark(client, what) when the
    program has started, after the sign-in and after each page. The program
    is killed at the end: its own close would add its teardown."""
    clock = SlowClock(slow)
    idle.time = page_tour.time = clock
    backend = display = client = None
    try:
        backend = idle.Backend(backend_program, work, False)
        display = idle.Display()
        client = idle.Client(program, display, backend.info["settings"], work, launcher=launcher, name=name)
        mark(client, "started")
        window = idle.sign_in(client, backend)
        idle.dismiss_snack_bar(client, window, 15)
        clock.sleep(5)
        mark(client, "signed-in")
        tour = page_tour.pages(client, window, backend)
        for r in range(rounds):
            for page, open_page in tour.items():
                began = time.monotonic()
                page_tour.visit(client, window, open_page)
                mark(client, page)
                print(f"  round {r + 1} {page}: {time.monotonic() - began:.0f} s", flush=True)
    finally:
        idle.time = page_tour.time = time
        if client and client.pid:
            try:
                os.kill(client.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        idle.stop_all(client, display, backend, work, False)


def run_tour(program, backend_program, rounds, slow, out_dir):
    """The sign-in and `rounds` rounds of the page tour under callgrind, a
    dump after the sign-in and after each page; the driver's clock runs
    `slow` times slower."""
    work = os.path.join(out_dir, "work")
    os.makedirs(work)
    launcher = ("valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no", "--compress-pos=no",
                "--separate-recs=1", "--trace-children=no", "--callgrind-out-file=" + os.path.join(out_dir, "cg.out"))

    def dump(client, what):
        if what != "started":
            subprocess.run(["callgrind_control", "--dump=" + what, str(client.pid)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)

    drive(program, backend_program, rounds, work, dump, slow, launcher, "callgrind-amd64")


def native_faults(program, backend_program, rounds, out_dir):
    """The library's functions whose code a page fault first brought in
    during the sign-in and `rounds` rounds of the tour at full speed, as
    perf sees them: what runs only at full speed (a request given up when
    the page is left, a row the pointer crosses), which a count under
    callgrind misses. Each fault maps a run of pages around it, so a
    function sharing them with one that ran first stays unseen until the
    list has moved it; each time the list is written finds the rest."""
    work = os.path.join(out_dir, "work")
    os.makedirs(work)
    data = os.path.join(out_dir, "faults.data")
    perf = []

    def attach(client, what):
        if what == "started":
            perf.append(subprocess.Popen(["perf", "record", "-q", "-e", "page-faults", "-c", "1", "-d",
                                          "-p", str(client.pid), "-o", data],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    try:
        drive(program, backend_program, rounds, work, attach)
    finally:
        for p in perf:
            p.send_signal(signal.SIGINT)
            p.wait()
    out = subprocess.run(["perf", "script", "--no-demangle", "-i", data, "-F", "ip,sym,dso,addr"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    names = []
    for line in out.splitlines():
        parts = line.split()
        # An instruction fetch: the faulting address is the instruction's.
        if len(parts) >= 4 and parts[0] == parts[3] and parts[2].endswith(f"/{LIBRARY})"):
            names.append(SUFFIX.sub("", parts[1]))
    return names


def dumps(out_dir):
    """The dump files in the order callgrind wrote them: cg.out.1, cg.out.2, ..."""
    numbered = []
    for path in glob.glob(os.path.join(out_dir, "cg.out.*")):
        tail = path.rsplit(".", 1)[1]
        if tail.isdigit():
            numbered.append((int(tail), path))
    return [p for _, p in sorted(numbered)]


def library_costs(path):
    """{function: self cost} of the library's functions in one dump, in the
    order the dump names them."""
    costs = {}
    ob = fn = None
    in_library = False
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("ob="):
                ob = line[3:].strip()
            elif line.startswith("fn="):
                fn = SUFFIX.sub("", line[3:].strip())
                in_library = os.path.basename(ob or "") == LIBRARY
            elif line.startswith(("cob=", "cfi=", "cfl=", "cfn=", "calls=", "fl=", "fi=", "fe=", "jump=", "jcnd=")):
                if line.startswith("calls="):
                    # The next cost line is the call's inclusive cost, not the caller's own.
                    next(f, None)
                continue
            elif in_library and line[:1].isdigit():
                parts = line.split()
                # A name callgrind could not find is an address; the linker has no use for it.
                if len(parts) >= 2 and not fn.startswith("0x"):
                    costs[fn] = costs.get(fn, 0) + int(parts[1])
    return costs


# Relocation sections by what they belong to: a function's code, or a datum
# that refers to others (a type's info to its name, a meta-object to its
# strings).
OWNERS = (".rela.text.unlikely.", ".rela.text.startup.", ".rela.text.hot.", ".rela.text.",
          ".rela.data.rel.ro.local.", ".rela.data.rel.ro.", ".rela.rodata.")
# A datum compiled into a section of its own is named after it; a reference
# to a local one names the section.
DATA_SECTIONS = (".rodata.", ".data.rel.ro.local.", ".data.rel.ro.")


def function_addresses(library):
    """{function: address} of the library's code; names at one address are
    one function (a constructor's C1 and C2)."""
    listing = subprocess.run(["nm", "--defined-only", library], stdout=subprocess.PIPE, text=True, check=True)
    found = {}
    for line in listing.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwW":
            found.setdefault(parts[2], int(parts[0], 16))
    return found


def cold_parts(functions, library):
    """The split-off cold parts (foo.cold) of the listed functions: the
    paths a failure takes, such as a coroutine's when a request fails.
    Callgrind counts what runs there under the hot part's name, so a
    list of what ran lacks them."""
    listing = subprocess.run(["nm", "--defined-only", library], stdout=subprocess.PIPE, text=True, check=True)
    cold = set()
    for line in listing.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tT" and parts[2].endswith(".cold"):
            cold.add(parts[2])
    return [fn + ".cold" for fn in functions if fn + ".cold" in cold]


# Bytes from which a datum is one a start reads only part of.
LARGE_DATUM = 64 * 1024

# The line of the order file after which the read-only sections are the session's.
SESSION_STRINGS = "# strings of the session"

# Read-only data without a name to order it by: string literals
# (`.rodata.<function>.str1.1` for those a function first used,
# `.rodata.str1.8` for those of a file's own data) and constants
# (`.rodata.cst8`), which lld merges over the whole library.
MERGED_SECTION = re.compile(r"^\.rodata\.(?:(?:.+\.)?str\d+\.\d+|cst\d+)$")


def references(objects):
    """{function or datum: the data its relocations name, and the read-only
    sections they name as such}, over the app's objects."""
    refs = {}
    # Also the resource compiler's objects, in hidden .rcc folders.
    found = [os.path.join(d, f) for d, _, files in os.walk(objects) for f in files if f.endswith(".o")]
    for obj in sorted(found):
        # A literal is named by a local label of the object (.LC12), which
        # the symbol table places in its section.
        sections = {}
        for line in subprocess.run(["readelf", "-SW", obj], stdout=subprocess.PIPE, text=True,
                                   check=True).stdout.splitlines():
            m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)", line)
            if m:
                sections[m.group(1)] = m.group(2)
        labels = {}
        for line in subprocess.run(["readelf", "-sW", obj], stdout=subprocess.PIPE, text=True,
                                   check=True).stdout.splitlines():
            parts = line.split()
            if len(parts) == 8 and parts[7].startswith(".LC") and parts[6] in sections:
                labels[parts[7]] = sections[parts[6]]
        out = subprocess.run(["readelf", "-rW", obj], stdout=subprocess.PIPE, text=True, check=True).stdout
        current = None
        for line in out.splitlines():
            if line.startswith("Relocation section '"):
                section = line.split("'")[1]
                owner = next((section[len(p):] for p in OWNERS if section.startswith(p)), None)
                current = refs.setdefault(owner, []) if owner else None
            elif current is not None:
                parts = line.split()
                if len(parts) >= 5 and parts[2].startswith("R_"):
                    target = labels.get(parts[4], parts[4])
                    if target.startswith(".rodata."):
                        current.append(target)
                    if not MERGED_SECTION.match(target):
                        current.append(next((target[len(p):] for p in DATA_SECTIONS if target.startswith(p)), target))
    return refs


def with_aliases(functions, library):
    """The functions and the other names of their code: the linker names a
    constructor's code C1 where the object file's section is named C2."""
    address = function_addresses(library)
    names = {}
    listing = subprocess.run(["nm", "--defined-only", library], stdout=subprocess.PIPE, text=True, check=True)
    for line in listing.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwW":
            names.setdefault(int(parts[0], 16), []).append(parts[2])
    out = []
    for fn in functions:
        out.append(fn)
        out.extend(n for n in names.get(address.get(fn), ()) if n != fn)
    return out


def data_order(functions, refs, library):
    """The library's data that the listed functions refer to, and what that
    data refers to in turn, in the order of the first function that reaches
    it; the large ones (a resource's files, a catalogue), which a start
    reads only part of, behind the others, so that the tables read whole sit
    together."""
    listing = subprocess.run(["nm", "-S", "--defined-only", library], stdout=subprocess.PIPE, text=True,
                             check=True)
    data = set()
    large = set()
    for line in listing.stdout.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "rRdDvV":
            data.add(parts[3])
            if int(parts[1], 16) >= LARGE_DATUM:
                large.add(parts[3])
    order = []
    seen = set()

    def reach(name, depth):
        for target in refs.get(name, ()):
            if target in data and target not in seen:
                seen.add(target)
                order.append(target)
                if depth:
                    reach(target, depth - 1)

    # A function's table of keys names an area, which names its ids.
    for fn in functions:
        reach(fn, 2)
    return [d for d in order if d not in large] + [d for d in order if d in large]


def unnamed_sections(names, refs, seen, library):
    """The read-only sections without a symbol to order them by that the
    listed functions and data name, and that `seen` does not hold yet: string
    literals, constants, a function's jump tables (`.rodata.<function>`).
    lld merges literals and constants over the whole library and lays the
    pieces out by their hash, so a start would touch pieces all over them;
    the build gathers the sections listed here in front of the rest
    (cmake/HalvixStartupOrder.cmake)."""
    listing = subprocess.run(["nm", "--defined-only", library], stdout=subprocess.PIPE, text=True, check=True)
    data = {parts[2] for parts in (line.split() for line in listing.stdout.splitlines())
            if len(parts) == 3 and parts[1] in "rR"}
    found = []
    for name in names:
        for target in refs.get(name, ()):
            if not target.startswith(".rodata.") or target in seen or target[len(".rodata."):] in data:
                continue
            seen.add(target)
            found.append(target)
    return found


def take(run_dir, order, seen):
    """Appends to `order` the library's functions the dumps of one run name
    that it does not hold yet: by dump, and within a dump the costlier
    first."""
    for path in dumps(run_dir):
        costs = library_costs(path)
        for fn in sorted(costs, key=lambda name: (-costs[name], name)):
            if costs[fn] > 0 and fn not in seen:
                seen.add(fn)
                order.append(fn)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--program", required=True, help="the release program, build/release/bin/halvix")
    a.add_argument("--out", required=True, help="the order file to write, app/app_module.order")
    a.add_argument("--objects", help="the app's object files (build/release/app beside the program's bin/)")
    a.add_argument("--route", default="/login", help="the screen the start ends at")
    a.add_argument("--interval", type=int, default=200000, help="basic blocks between two dumps")
    a.add_argument("--idle", type=float, default=5.0, help="seconds on the screen before the last dump")
    a.add_argument("--rounds", type=int, default=2,
                   help="starts of each kind: the screen's asynchronous work (the keyring, the network) "
                        "lands in a different place each time, and the list takes what any of them ran")
    a.add_argument("--backend", help="the demo backend (tools/halvix_demo_backend beside the program's bin/)")
    a.add_argument("--tour", type=int, default=1,
                   help="rounds of the page tour whose functions follow the start's (0: the start's alone)")
    a.add_argument("--slow", type=float, default=20.0,
                   help="how many times slower the tour's driver waits and pauses under callgrind")
    a.add_argument("--keep", action=argparse.BooleanOptionalAction, default=True,
                   help="keep the functions the list at --out already holds and the library still has, behind "
                        "the new ones: what one pass at full speed found, the next may not see")
    a.add_argument("--native", type=int, default=3,
                   help="rounds of the tour at full speed under perf, whose first-run code callgrind missed "
                        "(0: none; skipped where perf is not installed)")
    args = a.parse_args()
    program = os.path.abspath(args.program)
    build = os.path.dirname(os.path.dirname(program))
    backend = args.backend or os.path.join(build, "tools", "halvix_demo_backend")
    library = os.path.join(os.path.dirname(program), "data", LIBRARY)
    if (args.tour or args.native) and not os.access(backend, os.X_OK):
        raise SystemExit(f"missing {backend}: build halvix_demo_backend, or give --tour 0 --native 0")
    with tempfile.TemporaryDirectory() as out_dir:
        # A first start in a fresh profile, then a returning user's start in
        # the profile it left; what a later start adds goes behind.
        order = []
        seen = set()
        for n in range(args.rounds):
            home = os.path.join(out_dir, f"home{n}")
            os.makedirs(home)
            for run in ("fresh", "again"):
                run_dir = os.path.join(out_dir, f"{run}{n}")
                run_callgrind(program, args.route, args.interval, args.idle, home, run_dir)
                take(run_dir, order, seen)
        started = len(order)
        if args.tour:
            tour_dir = os.path.join(out_dir, "tour")
            run_tour(program, backend, args.tour, args.slow, tour_dir)
            take(tour_dir, order, seen)
        tour_functions = len(order) - started
        native_functions = 0
        if args.native and shutil.which("perf"):
            address = function_addresses(library)
            have = {address[fn] for fn in order if fn in address}
            for fn in native_faults(program, backend, args.native, os.path.join(out_dir, "native")):
                if fn in address and address[fn] not in have:
                    have.add(address[fn])
                    order.append(fn)
        native_functions = len(order) - started - tour_functions
    if args.keep and os.path.exists(args.out):
        address = function_addresses(library)
        have = {address[fn] for fn in order if fn in address}
        with open(args.out) as f:
            for fn in (line.strip() for line in f):
                if fn in address and not fn.endswith(".cold") and address[fn] not in have:
                    have.add(address[fn])
                    order.append(fn)
    # Behind what runs: its cold parts, which a failed request or a thrown
    # error reaches, packed together rather than each beside code nothing runs.
    cold = cold_parts(order, library)
    objects = args.objects or os.path.join(build, "app")
    refs = references(objects)
    start = with_aliases(order[:started], library)
    session = with_aliases(order[started:] + cold, library)
    data = data_order(start + session, refs, library)
    # The strings of the start apart from those of the session after it.
    named = set()
    start_data = set(data_order(start, refs, library))
    start_strings = unnamed_sections(start + [d for d in data if d in start_data], refs, named, library)
    session_strings = unnamed_sections(session + data, refs, named, library)
    with open(args.out, "w") as f:
        f.write("# The app library's functions in the order a signed-out start first runs\n"
                "# them, to the sign-in screen and a few seconds on it, then those a signed-in\n"
                "# session runs after it, their cold parts and the data they refer to. Written\n"
                "# by bench/startup/startup_order.py; the release build links them first\n"
                "# (cmake/HalvixStartupOrder.cmake). Last, the sections of string literals,\n"
                "# constants and jump tables the start names, then, after \"%s\",\n"
                "# those the session adds.\n" % SESSION_STRINGS)
        for name in order + cold + data + start_strings + [SESSION_STRINGS] + session_strings:
            f.write(name + "\n")
    print(f"{started} functions of the start, {tour_functions} more of the tour under callgrind, "
          f"{native_functions} at full speed, {len(order) - started - tour_functions - native_functions} "
          f"kept from the list before, {len(cold)} cold parts "
          f"{len(data)} data and {len(start_strings)} + {len(session_strings)} unnamed read-only sections of {LIBRARY} "
          f"in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
