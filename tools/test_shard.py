#!/usr/bin/env python3
"""Runs one shard of a GoogleTest program, as ctest calls it, and retries its failed cases once.

    tools/test_shard.py PROGRAM SHARDS INDEX

The shard runs in one process through GoogleTest's own sharding (GTEST_TOTAL_SHARDS,
GTEST_SHARD_INDEX), so a case pays only its own work, not the start of a sanitizer program. The
script reads the program's output case by case. A case that fails, crashes the program or runs
longer than CASE_TIMEOUT seconds is run once more, with the others that failed, by
--gtest_filter: the window tests drive the X server with real input, and on a loaded machine an
event can come a pass later than a script expects. When the program ends inside a case, the cases
of the shard it had not reached yet run on in a new process. The script fails, naming each case
that failed twice and printing what those cases wrote, or when the program fails after all its
cases passed (a leak found at exit), printing the end of its output.
"""
import os
import re
import selectors
import signal
import subprocess
import sys
import time

# A case that shows no end after this many seconds counts as hung; so does a program that goes
# as long without starting or ending a case.
CASE_TIMEOUT = 300
RUN = re.compile(r"^\[ RUN      \] (\S+?)(?:,|$)")
END = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+?)(?:,| \(|$)")
# What the program wrote after its cases, kept when it fails at exit.
TAIL_LINES = 400


class Run:
    """What one start of the program showed: cases begun, their ends and their output."""

    def __init__(self):
        self.order = []
        self.results = {}
        self.output = {}
        self.after = []
        self.current = None
        self.status = 0
        self.hung = None


def stop_running(signum, _frame):
    """Ends the program that runs (with the helpers it started) when ctest ends this script."""
    if RUNNING:
        os.killpg(RUNNING[0], signal.SIGKILL)
    sys.exit(128 + signum)


# The process group of the program running now.
RUNNING = []


def read_line(run, line):
    """Takes one line of the program's output into the run; answers whether a case began or
    ended."""
    begun = RUN.match(line)
    if begun:
        run.current = begun.group(1)
        if run.current not in run.output:
            run.order.append(run.current)
            run.output[run.current] = []
        run.output[run.current].append(line)
        return True
    if run.current:
        run.output[run.current].append(line)
        ended = END.match(line)
        if ended and ended.group(2) == run.current:
            run.results[run.current] = ended.group(1)
            run.current = None
            return True
    else:
        run.after.append(line)
        del run.after[:-TAIL_LINES]
    return False


def run_program(program, args, env):
    """Runs the program in a process group of its own, reading its output line by line; answers
    a Run."""
    run = Run()
    proc = subprocess.Popen([program] + args, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, start_new_session=True)
    RUNNING[:] = [proc.pid]
    selector = selectors.DefaultSelector()
    selector.register(proc.stdout, selectors.EVENT_READ)
    pending = b""
    started = time.monotonic()
    while True:
        if time.monotonic() - started > CASE_TIMEOUT:
            run.hung = run.current
            os.killpg(proc.pid, signal.SIGKILL)
            break
        if not selector.select(timeout=1):
            # Helpers the program left behind may hold the output open after it ended.
            if proc.poll() is not None:
                break
            continue
        chunk = os.read(proc.stdout.fileno(), 65536)
        if not chunk:
            break
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for raw in lines:
            if read_line(run, raw.decode("utf-8", "replace")):
                started = time.monotonic()
    if pending:
        read_line(run, pending.decode("utf-8", "replace"))
    selector.close()
    proc.stdout.close()
    run.status = proc.wait()
    RUNNING.clear()
    return run


def list_cases(program, env):
    """The runnable cases of the program in its own order (the order sharding counts)."""
    listing = subprocess.run([program, "--gtest_list_tests"], env=env, capture_output=True,
                             text=True, check=True).stdout
    cases, suite = [], ""
    for line in listing.splitlines():
        if not line.strip():
            continue
        name = line.split("#")[0].strip()
        if not line.startswith(" "):
            suite = name
        elif not suite.startswith("DISABLED_") and not name.startswith("DISABLED_"):
            cases.append(suite + name)
    return cases


def shard_cases(program, env, shards, index):
    """The cases GoogleTest runs on this shard: every shards-th runnable case."""
    return [case for i, case in enumerate(list_cases(program, env)) if i % shards == index]


def run_cases(program, env, shard, cases=None):
    """Runs the shard (or only the named cases) to its end, starting the program anew after it
    dies inside a case. Answers the result of each case that ran, its output and the last Run."""
    results, output = {}, {}
    base = dict(env)
    if shard:
        base["GTEST_TOTAL_SHARDS"], base["GTEST_SHARD_INDEX"] = map(str, shard)
    args = []
    while True:
        if cases is not None:
            args = ["--gtest_filter=" + ":".join(cases)]
        run = run_program(program, args, base)
        for case in run.order:
            output[case] = run.output[case]
            results[case] = run.results.get(case, "FAILED")
        broken = run.hung or run.current
        if not broken:
            return results, output, run
        where = "hung for %d s" % CASE_TIMEOUT if run.hung else "ended the program (status %d)" % run.status
        output[broken].append("test_shard: %s %s" % (broken, where))
        if cases is None:
            cases = shard_cases(program, base, *shard)
        base.pop("GTEST_TOTAL_SHARDS", None)
        base.pop("GTEST_SHARD_INDEX", None)
        cases = [case for case in cases if case not in results]
        if not cases:
            return results, output, run


def main():
    program, shards, index = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    signal.signal(signal.SIGTERM, stop_running)
    signal.signal(signal.SIGINT, stop_running)
    env = dict(os.environ)
    env.pop("GTEST_OUTPUT", None)
    name = "%s shard %d/%d" % (os.path.basename(program), index + 1, shards)
    started = time.monotonic()
    results, output, last = run_cases(program, env, (shards, index))
    # A sanitizer report after the last case (a leak found at exit) fails the shard even when
    # the cases that failed pass when run again.
    first_after = last.after if any("Sanitizer" in line for line in last.after) else []
    failed = [case for case in results if results[case] == "FAILED"]
    passed_late, failed_twice = [], []
    if failed:
        retry, retry_output, last = run_cases(program, env, None, failed)
        for case in failed:
            if retry.get(case) in ("OK", "SKIPPED"):
                passed_late.append(case)
            else:
                failed_twice.append(case)
    counts = "%d cases in %.0f s" % (len(results), time.monotonic() - started)
    for case in failed_twice:
        print("\n".join(output[case]))
        print("---- %s once more:" % case)
        print("\n".join(retry_output.get(case, ["(it did not run)"])))
    for case in passed_late:
        print("test_shard: %s failed once and passed when run again" % case)
    if failed_twice:
        print("test_shard: %s: %s; failed twice:" % (name, counts))
        for case in failed_twice:
            print("  " + case)
        return 1
    if first_after:
        print("\n".join(first_after))
        print("test_shard: %s: %s passed, but the program reported a fault at its end"
              % (name, counts))
        return 1
    if last.status != 0:
        print("\n".join(last.after))
        print("test_shard: %s: %s passed, but the program ended with status %d"
              % (name, counts, last.status))
        return 1
    if not results:
        print("test_shard: %s ran no case" % name)
        return 1
    print("test_shard: %s: %s passed" % (name, counts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
