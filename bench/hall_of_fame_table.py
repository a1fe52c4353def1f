#!/usr/bin/env python3
"""The hall of fame's durable changes side by side, from one run: the time of
a rewrite and of an append (medians of hall_of_fame_vs_sqlite's repetitions,
run in a random order across the rows so that a slow spell of the disk falls
on every row alike rather than on whichever ran during it),
and the syncs each change makes, counted with strace: the same case run twice
with different numbers of changes, the difference in sync calls divided by
the difference in changes, so that what building the hall costs drops out.
The short count stays under any bound of the store's log (no checkpoint
falls in it); the long one spans many, so its figure holds the checkpoints'
syncs spread over the changes, and the difference of the two is what the
checkpoints add to a change.

The rows of whole programs count per whole game or command, not per change:
one whole game's use of its set (the bench's case), and, with --quizmake,
the real program: `quizmake set` run as a process from start to exit on a
set of its own, timed (median) and its syncs counted with strace -f.

Usage: hall_of_fame_table.py PATH/TO/hall_of_fame_vs_sqlite [--repetitions N]
                             [--short N] [--long N] [--quizmake PATH/TO/quizmake]
Run it with TMPDIR on the disk to measure."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SYNCS = "fsync,fdatasync,msync,sync_file_range"
FIRST = 2  # changes in the first run of each count

# Each row: its label, the benchmark runs of its rewrite and append (the
# Google Benchmark names), the counted cases of its rewrite and append.
ROWS = [
    ("ours, as a game", "BM_KitRewrite/2", "BM_KitAppend/2", "game-rewrite", "game-append"),
    ("ours, as quizmake", "BM_KitRewrite/3", "BM_KitAppend/3", "quizmake-rewrite", "quizmake-append"),
    ("ours, one whole quizmake command (its end's clean-up included)", "BM_KitRewrite/4", "BM_KitAppend/4",
     "quizmake-command-rewrite", "quizmake-command-append"),
    ("ours, one whole game (start-up, its results, the champions, the exit's checkpoint)", "BM_KitRewrite/5",
     "BM_KitAppend/5", "whole-game-rewrite", "whole-game-append"),
    ("SQLite DELETE, FULL", "BM_SqliteRewrite/0", "BM_SqliteAppend/0", "sqlite-delete-rewrite", "sqlite-delete-append"),
    ("SQLite WAL, FULL", "BM_SqliteRewrite/1", "BM_SqliteAppend/1", "sqlite-wal-rewrite", "sqlite-wal-append"),
    ("one pwrite + fdatasync, same disk", "BM_Floor/0", "BM_Floor/1", "floor-in-place", "floor-appending"),
]


def medians(program, repetitions):
    """Median real time in microseconds of every benchmark, by its name."""
    names = "|".join(run for row in ROWS for run in row[1:3])
    out = subprocess.run(
        [program, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
         "--benchmark_report_aggregates_only=true", "--benchmark_enable_random_interleaving=true",
         f"--benchmark_filter=^({names})$"],
        check=True, stdout=subprocess.PIPE, text=True).stdout
    found = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['run_name']}: {b.get('error_message')}")
        # One repetition has no aggregates: its own time is the figure.
        if b.get("aggregate_name") == "median" or repetitions == 1:
            found[b["run_name"]] = b["real_time"]
    return found


def syncs(program, case, changes):
    """The sync calls of one run of `changes` changes of a case."""
    with tempfile.NamedTemporaryFile(prefix="syncs_") as trace:
        subprocess.run(["strace", "-f", "-qq", "--seccomp-bpf", "-e", f"trace={SYNCS}", "-o", trace.name,
                        program, "--changes", str(changes), case], check=True, stdout=subprocess.DEVNULL)
        with open(trace.name) as f:
            return sum(1 for line in f if "(" in line)


def per_change(program, case, more):
    return (syncs(program, case, FIRST + more) - syncs(program, case, FIRST)) / more


def quizmake_command(quizmake, repetitions):
    """The median time in µs of one whole `quizmake set` process, and its syncs."""
    with tempfile.TemporaryDirectory(prefix="quizmake_bench_") as folder:
        base = os.path.join(folder, "Q")
        subprocess.run([quizmake, "new", base], check=True, capture_output=True)
        times = []
        for n in range(repetitions):
            start = time.perf_counter()
            subprocess.run([quizmake, "set", base, f"NAME=Name{n}"], check=True, capture_output=True)
            times.append((time.perf_counter() - start) * 1e6)
        with tempfile.NamedTemporaryFile(prefix="syncs_") as trace:
            subprocess.run(["strace", "-f", "-qq", "--seccomp-bpf", "-e", f"trace={SYNCS}", "-o", trace.name,
                            quizmake, "set", base, "NAME=Counted"], check=True, capture_output=True)
            with open(trace.name) as f:
                syncs = sum(1 for line in f if "(" in line)
    return statistics.median(times), syncs


def figure(x):
    return f"{x:,.0f}"


def count(x):
    return f"{x:.2f}".rstrip("0").rstrip(".")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--repetitions", type=int, default=9)
    parser.add_argument("--short", type=int, default=16, help="changes between the short counts")
    parser.add_argument("--long", type=int, default=1000, help="changes between the long counts")
    parser.add_argument("--quizmake", help="quizmake, for the row of one whole command run as a process")
    a = parser.parse_args()
    if not shutil.which("strace"):
        sys.exit("strace is not installed: the syncs cannot be counted")
    program = os.path.realpath(a.program)
    times = medians(program, a.repetitions)
    print(f"Medians of {a.repetitions} runs in a random order, µs per durable change; syncs per change counted with strace "
          f"({SYNCS}) over two runs, {FIRST} and {FIRST + a.short} changes (short) and {FIRST} and "
          f"{FIRST + a.long} (long, the store's and SQLite's checkpoints included).\n")
    print("| | rewrite | append | syncs per change, short | syncs per change, long | checkpoints' syncs per change |")
    print("|---|---|---|---|---|---|")
    for label, rewrite, append, rewrite_case, append_case in ROWS:
        short = [per_change(program, c, a.short) for c in (rewrite_case, append_case)]
        long = [per_change(program, c, a.long) for c in (rewrite_case, append_case)]
        print(f"| {label} | {figure(times[rewrite])} | {figure(times[append])} | "
              f"{count(short[0])} / {count(short[1])} | {count(long[0])} / {count(long[1])} | "
              f"{count(long[0] - short[0])} / {count(long[1] - short[1])} |")
        sys.stdout.flush()
    if a.quizmake:
        took, synced = quizmake_command(os.path.realpath(a.quizmake), a.repetitions)
        print(f"| quizmake set, one whole command as a process (µs; syncs per command) | {figure(took)} | | {synced} | | |")


if __name__ == "__main__":
    main()
