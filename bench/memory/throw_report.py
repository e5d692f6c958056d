#!/usr/bin/env python3
"""What a run threw, grouped: reads the log of throw_log.so (page_tour.py
--throws LOG) and prints, per part of the tour between its marks, how many
exceptions were thrown and stored ones rethrown, then each distinct stack with
its count, its type and its frames named (addr2line on the build's libraries).

  bench/memory/throw_report.py /tmp/throws.log
  bench/memory/throw_report.py /tmp/throws.log --frames 8 --top 30
"""

import argparse
import collections
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

KINDS = ("throw", "rethrow", "rethrow_ptr", "backtrace")


def find_modules(build):
    """basename -> path, for the build's own libraries and the system's."""
    paths = {}
    out = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "=>" in line:
            path = line.split("=>")[1].strip()
            paths.setdefault(os.path.basename(path), path)
    for root, _, files in os.walk(build):
        if "CMakeFiles" in root:
            continue
        for f in files:
            if ".so" in f or f in ("halvix",):
                paths[f] = os.path.join(root, f)
    return paths


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt", "-t"], input="\n".join(names), capture_output=True, text=True).stdout
    return dict(zip(names, out.splitlines()))


def symbolize(frames, modules):
    """'lib+0xoff' -> 'function (file:line)'."""
    by_module = collections.defaultdict(set)
    for f in frames:
        mod, _, off = f.partition("+")
        by_module[mod].add(off)
    names = {}
    for mod, offs in by_module.items():
        path = modules.get(mod)
        offs = sorted(offs)
        if not path:
            names.update({f"{mod}+{o}": f"{mod}+{o}" for o in offs})
            continue
        # -i: a frame inlined into another names both; the outermost is the
        # function that really ran (a coroutine's body, not its awaiter).
        out = subprocess.run(["addr2line", "-a", "-i", "-f", "-C", "-e", path] + offs,
                             capture_output=True, text=True).stdout
        chains, current = [], None
        lines = out.splitlines()
        i = 0
        while i < len(lines):
            if lines[i].startswith("0x") and (i + 1 >= len(lines) or not lines[i + 1].startswith("0x")):
                current = []
                chains.append(current)
                i += 1
                continue
            if current is not None and i + 1 < len(lines):
                current.append((lines[i], lines[i + 1]))
            i += 2
        for o, chain in zip(offs, chains):
            if not chain:
                names[f"{mod}+{o}"] = f"{mod}+{o}"
                continue
            fn, where = chain[-1]
            inner = chain[0][0]
            where = where.split(" (discriminator")[0]
            # Objects from a shared compiler cache name another checkout's path.
            where = re.sub(r"^/.*?/(?=(app|host|tools|tests|bench)/)", "", where)
            fn = fn if len(fn) <= 100 else fn[:97] + "..."
            text = f"{fn}  [{mod}: {where}]"
            if len(chain) > 1:
                text += f"  (in it: {inner if len(inner) <= 80 else inner[:77] + '...'})"
            names[f"{mod}+{o}"] = text
    return names


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("log")
    a.add_argument("--build", default=os.path.join(SOURCE, "build", "release"))
    a.add_argument("--frames", type=int, default=6, help="frames shown of each stack")
    a.add_argument("--key-frames", type=int, default=6, help="frames that tell two stacks apart")
    a.add_argument("--top", type=int, default=40)
    args = a.parse_args()

    marks = []   # (time, label)
    events = []  # (time, kind, type, frames)
    with open(args.log, errors="replace") as f:
        for line in f:
            p = line.split()
            if not p:
                continue
            if p[0] == "mark":
                marks.append((float(p[1]), " ".join(p[2:])))
            elif p[0] in KINDS and len(p) >= 4:
                events.append((float(p[2]), p[0], p[3], p[4:]))
    marks.sort()

    def part(t):
        label = "before the first mark"
        for mt, ml in marks:
            if mt > t:
                break
            label = ml
        return label

    types = demangle(sorted({e[2] for e in events if e[2] not in ("?", "-")}))
    per_part = collections.OrderedDict((m[1], collections.Counter()) for m in marks)
    stacks = collections.Counter()
    parts_of = collections.defaultdict(collections.Counter)
    for t, kind, typ, frames in events:
        label = part(t)
        per_part.setdefault(label, collections.Counter())[kind] += 1
        key = (kind, typ, tuple(frames[:args.key_frames]))
        stacks[key] += 1
        parts_of[key][label.split(" ", 2)[-1] if label.startswith("round") else label] += 1

    print("per part of the run:")
    for label, c in per_part.items():
        if c:
            print(f"  {label:28s} " + ", ".join(f"{k} {c[k]}" for k in KINDS if c[k]))
    total = collections.Counter(e[1] for e in events)
    print("  in all: " + ", ".join(f"{k} {total[k]}" for k in KINDS if total[k]))

    modules = find_modules(args.build)
    shown = stacks.most_common(args.top)
    names = symbolize({f for key, _ in shown for f in key[2][:args.frames]}, modules)
    print(f"\n{len(stacks)} distinct stacks; the {len(shown)} most frequent:")
    for (kind, typ, frames), n in shown:
        where = ", ".join(f"{k} {v}" for k, v in parts_of[(kind, typ, frames)].most_common(4))
        print(f"\n{n:5d} {kind} {types.get(typ, typ)}   ({where})")
        for f in frames[:args.frames]:
            print(f"        {names.get(f, f)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
