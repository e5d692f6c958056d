#!/usr/bin/env python3
"""Every frame benchmark of the built benchmark programs, on one core, against
the frame budget: the benchmarks whose names say they measure a frame, a
paint, a layout, a render, a repaint, a scroll or a drag step.

  taskset -c 9 bench/frames/steady_frames.py                     # build/release/bench
  taskset -c 9 bench/frames/steady_frames.py --only bench_reports
  bench/frames/steady_frames.py --build build/release --budget 8 --check

Prints one line per benchmark (wall time per iteration, CPU time, and "OVER"
past the budget) and, at the end, those over it. With --check it exits 1
when one is over. Pin it to one core: the figure is what one core gives.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
FRAME = re.compile(r"(Paint|Frame|Render|Layout|Repaint|Scroll|Drag|Pane|Relayout|Step)")
TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def frame_benchmarks(program):
    out = subprocess.run([program, "--benchmark_list_tests"], capture_output=True, text=True,
                         env=environment(program), timeout=120)
    return [name for name in out.stdout.split() if FRAME.search(name.split("/")[0])]


def environment(program):
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env["HALVIX_BIN_DIR"] = os.path.dirname(program)
    return env


def run(program, names):
    """name -> (wall ms, cpu ms) per iteration."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        pattern = "^(" + "|".join(re.escape(n) for n in names) + ")$"
        subprocess.run([os.path.join(SOURCE, "tests", "support", "scripts", "with_home.sh"), program,
                        "--benchmark_filter=" + pattern, "--benchmark_out=" + report.name,
                        "--benchmark_out_format=json"],
                       capture_output=True, text=True, env=environment(program), timeout=1800)
        try:
            data = json.load(open(report.name))
        except (OSError, ValueError):
            return {}
    figures = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        scale = TO_MS.get(b.get("time_unit", "ns"), 1e-6)
        figures[b["name"]] = (b["real_time"] * scale, b["cpu_time"] * scale)
    return figures


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--build", default=os.path.join(SOURCE, "build", "release"))
    a.add_argument("--budget", type=float, default=8.0, help="milliseconds a frame may take")
    a.add_argument("--only", action="append", default=[], help="a benchmark program's name (repeatable)")
    a.add_argument("--check", action="store_true")
    args = a.parse_args()
    folder = os.path.join(args.build, "bench")
    programs = sorted(p for p in os.listdir(folder) if p.startswith("bench_") and os.access(os.path.join(folder, p), os.X_OK))
    if args.only:
        programs = [p for p in programs if p in args.only]
    over = []
    for name in programs:
        program = os.path.join(folder, name)
        names = frame_benchmarks(program)
        if not names:
            continue
        figures = run(program, names)
        for bench in names:
            if bench not in figures:
                print(f"{name:28s} {bench:50s}  no figure (failed?)", flush=True)
                over.append((name, bench, None))
                continue
            wall, cpu = figures[bench]
            late = wall >= args.budget
            print(f"{name:28s} {bench:50s} {wall:9.2f} ms  cpu {cpu:8.2f} ms{'  OVER' if late else ''}", flush=True)
            if late:
                over.append((name, bench, wall))
    print(f"\n{len(over)} over {args.budget:g} ms:")
    for name, bench, wall in over:
        print(f"  {name} {bench} {'no figure' if wall is None else f'{wall:.2f} ms'}")
    return 1 if args.check and over else 0


if __name__ == "__main__":
    sys.exit(main())
