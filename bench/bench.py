#!/usr/bin/python3
"""Times kztr on generated scores of 1x, 4x and 16x the base size against cat.

    bench/bench.py [--no-build] [--work DIR] [--baseline OTHER_KZTR] [--modes SIZE...]

Builds the release preset, generates the scores with bench/genscore.py (the base is 65,535
lines, the most a 16-bit line counter can number), and runs kztr and `cat SCORE > FILE`
side by side, with standard output redirected to a file and no controlling terminal.
For every size it prints the wall time (median of several runs, monotonic clock around the
process, and the fastest run), the processor time (user and system, median), throughput in
MB (10^6 bytes) of score per second, bars per second, peak resident memory (from
/usr/bin/time -v) and the ratio of kztr's time to cat's; then the growth from 1x to 16x, the
time of a run without arguments, the line counter's redraws on a terminal (under script(1)),
and every target with its verdict. The load average before and after tells whether other
work shared the machine. Then every mode (plain, --play, --midi, --musicxml) on the 1x and
4x scores (--modes): processor time, instructions (perf stat, or callgrind at 1x where the
processor's counters cannot be read) and peak memory, each against the plain compile with
its budget. Last, bench/peer.py times kztr and `kztr --midi` against abc2midi
on the same music of 4,000 and 40,000 bars (--no-peer leaves it out).

With --baseline, a second kztr binary runs on the same scores as well, its figures are
printed beside, and both must write byte for byte the same THM file and standard output.
"""

import argparse
import hashlib
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GENERATOR = os.path.join(ROOT, "bench", "genscore.py")
BASE_LINES = 65535
SIZES = [1, 4, 16]
REPEATS = {1: 11, 4: 5, 16: 3}
NO_ARGUMENT_RUNS = 51
MB = 1e6

# Targets.
MAX_GROWTH = 17.0
BASE_MS = 40.0
NO_ARGUMENT_MS = 5.0
MIN_MB_PER_S = 100.0
MAX_REDRAWS_PER_S = 36.0  # "a few dozen"


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def build():
    run(["cmake", "--preset", "release"], cwd=ROOT, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", "--preset", "release", "--target", "kztr"], cwd=ROOT,
        stdout=subprocess.DEVNULL)


def generate(work, factor):
    """The score of `factor` times the base size, generated once per generator version."""
    folder = os.path.join(work, "%dx" % factor)
    lines = BASE_LINES * factor
    with open(GENERATOR, "rb") as f:
        stamp = "%s %d\n" % (hashlib.sha256(f.read()).hexdigest(), lines)
    stamp_file = os.path.join(folder, "stamp")
    info_file = os.path.join(folder, "info")
    if os.path.exists(stamp_file) and open(stamp_file).read() == stamp:
        return folder, dict(kv.split("=") for kv in open(info_file).read().split())
    out = run([sys.executable, GENERATOR, folder, "--lines", str(lines)], capture_output=True,
              text=True).stdout
    with open(info_file, "w") as f:
        f.write(out)
    with open(stamp_file, "w") as f:
        f.write(stamp)
    return folder, dict(kv.split("=") for kv in out.split())


def timed(cmd, cwd, stdout_path):
    """Wall and processor seconds of one run and its status; standard output to a file, no
    controlling terminal."""
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        child = subprocess.Popen(cmd, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL,
                                 stdin=subprocess.DEVNULL, start_new_session=True)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
    return seconds, usage.ru_utime + usage.ru_stime, child.returncode


def peak_kb(cmd, cwd, stdout_path):
    """Maximum resident set size of one run, as /usr/bin/time -v reports it."""
    with open(stdout_path, "wb") as out:
        done = subprocess.run(["/usr/bin/time", "-v"] + cmd, cwd=cwd, stdout=out,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True,
                              start_new_session=True)
    found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    if not found:
        sys.exit("no memory figure from /usr/bin/time:\n" + done.stderr)
    return int(found.group(1))


class Tool:
    def __init__(self, name, cmd, output):
        self.name = name
        self.cmd = cmd  # command line, run in the score's folder
        self.output = output  # file the run writes, besides its standard output
        self.times = []
        self.cpu = []  # user and system seconds of the same runs
        self.peak = 0


def check_kztr(folder, tool, status):
    text = open(os.path.join(folder, tool.name + ".stdout"), "rb").read()
    if status != 0 or not text.endswith(b"\nJob done.\n"):
        sys.exit("%s did not end with Job done. in %s (status %d)" % (tool.name, folder, status))


def keep_output(folder, tool):
    """Keeps a kztr run's THM file under the tool's name, for the comparison of outputs."""
    if tool.name != "cat":
        os.replace(os.path.join(folder, tool.output), os.path.join(folder, tool.name + ".THM"))


def measure(folder, tools):
    factor = int(os.path.basename(folder)[:-1])
    for _ in range(REPEATS[factor]):
        for tool in tools:  # side by side: one run of each in turn
            # Every run creates its output anew, so none pays for truncating an old one.
            if os.path.exists(os.path.join(folder, tool.output)):
                os.remove(os.path.join(folder, tool.output))
            seconds, cpu, status = timed(tool.cmd, folder,
                                         os.path.join(folder, tool.name + ".stdout"))
            if tool.name != "cat":
                check_kztr(folder, tool, status)
            keep_output(folder, tool)
            tool.times.append(seconds)
            tool.cpu.append(cpu)
    for tool in tools:
        tool.peak = peak_kb(tool.cmd, folder, os.path.join(folder, tool.name + ".peak"))
        keep_output(folder, tool)


def same_outputs(folder, names):
    first = names[0]
    for other in names[1:]:
        for suffix in (".THM", ".stdout"):
            a = open(os.path.join(folder, first + suffix), "rb").read()
            b = open(os.path.join(folder, other + suffix), "rb").read()
            if a != b:
                sys.exit("%s and %s differ in %s of %s" % (first, other, suffix, folder))


def no_argument_ms(kztr):
    """Median wall time of kztr without arguments, and of /bin/true for the process start."""
    def median_of(cmd):
        times = []
        for _ in range(NO_ARGUMENT_RUNS):
            start = time.perf_counter()
            subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, start_new_session=True)
            times.append(time.perf_counter() - start)
        return statistics.median(times) * 1000

    return median_of([kztr]), median_of(["/bin/true"])


def terminal_redraws(kztr, folder):
    """Redraws of the line counter when standard output is a terminal (script's pty).

    Returns the count, the time from the first redraw to the last, and the shortest gap
    between two redraws before the last (the last one is drawn at the end of reading)."""
    timing = os.path.join(folder, "tty.timing")
    done = subprocess.run(["script", "-q", "-e", "-c", shlex.quote(kztr) + " bench", "--log-out",
                           "/dev/null", "--log-timing", timing], cwd=folder,
                          stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, check=True)
    text = done.stdout
    offsets, clock = [], 0.0
    stamps = []  # (end offset of a chunk, time it arrived)
    for line in open(timing):
        delay, size = line.split()
        clock += float(delay)
        end = (stamps[-1][0] if stamps else 0) + int(size)
        stamps.append((end, clock))
    at = text.find(b"\x1b8")
    while at >= 0:
        offsets.append(at)
        at = text.find(b"\x1b8", at + 1)
    times = []
    chunk = 0
    for offset in offsets:
        while chunk < len(stamps) - 1 and stamps[chunk][0] <= offset:
            chunk += 1
        times.append(stamps[chunk][1])
    span = times[-1] - times[0] if len(times) > 1 else 0.0
    gaps = [b - a for a, b in zip(times[:-2], times[1:-1])]
    return len(times), span, min(gaps) if gaps else None


def micro_read_score(build_dir):
    """The in-process figures of reading with the counter off (a file) and on (a terminal)."""
    bench = os.path.join(build_dir, "kztr_bench")
    try:
        run(["cmake", "--build", "--preset", "release", "--target", "kztr_bench"], cwd=ROOT,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except subprocess.CalledProcessError:
        return None
    if not os.path.exists(bench):
        return None
    out = run([bench, "--benchmark_filter=BM_ReadScore", "--benchmark_repetitions=5",
               "--benchmark_report_aggregates_only=true"], capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if "_median" in line]


def machine():
    model = "unknown CPU"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    compiler = run(["c++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return "%s, %d cores, Linux %s, %s" % (model, os.cpu_count(), platform.release(), compiler)


def instructions(cmd, cwd, callgrind):
    """Instructions of one run: from perf stat when the processor's counters can be read here,
    else from callgrind when `callgrind` (some 50 times slower), else None."""
    if shutil.which("perf"):
        done = subprocess.run(["perf", "stat", "-x", ",", "-e", "instructions:u"] + cmd, cwd=cwd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, text=True)
        for line in done.stderr.splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
                return int(fields[0])
    if callgrind and shutil.which("valgrind"):
        out = os.path.join(cwd, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + cmd,
                       cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL)
        if os.path.exists(out):
            for line in open(out):
                if line.startswith("summary:") or line.startswith("totals:"):
                    return int(line.split()[1])
    return None


def longest_block(path):
    """Bytes of the longest run of lines between blank lines: a block of the THM."""
    longest = size = 0
    for line in open(path, "rb"):
        size = 0 if not line.strip() else size + len(line)
        longest = max(longest, size)
    return longest


MODES = [("plain", []), ("--play", ["--play"]), ("--midi", ["--midi"]),
         ("--musicxml", ["--musicxml"])]
# The performance's budget against the plain compile, in processor time.
MODE_BUDGET = {"--play": 1.0, "--midi": 2.0, "--musicxml": 4.0}
MODE_MEMORY_MB = 64.0  # plus the longest block


def modes(kztr, work, sizes):
    """Every mode on each size, one after another: processor time (user and system, median),
    instructions, peak memory, and the budget of each mode against the plain compile."""
    print("Every mode, processor time (median of 3 at 1x, else 1 run), instructions (perf stat,"
          " or callgrind at 1x) and peak memory:")
    print()
    print("| size | mode | wall ms | cpu ms | x plain cpu | instructions | x plain instr "
          "| peak MB | longest block KB |")
    print("|---|---|---|---|---|---|---|---|---|")
    verdicts = []
    for factor in sizes:
        folder, _ = generate(work, factor)
        runs = 3 if factor == 1 else 1
        plain_cpu = plain_instr = None
        for name, flags in MODES:
            cmd = [kztr] + flags + ["bench"]
            walls, cpus = [], []
            for _ in range(runs):
                wall, cpu, status = timed(cmd, folder, os.path.join(folder, "mode.stdout"))
                if status != 0:
                    sys.exit("%s failed in %s (status %d)" % (name, folder, status))
                walls.append(wall)
                cpus.append(cpu)
            cpu = statistics.median(cpus)
            peak = peak_kb(cmd, folder, os.path.join(folder, "mode.stdout")) / 1024
            instr = instructions(cmd, folder, factor == 1)
            block = longest_block(os.path.join(folder, "bench.THM")) / 1024
            if name == "plain":
                plain_cpu, plain_instr = cpu, instr
            print("| %dx | %s | %.0f | %.0f | %.1f | %s | %s | %.0f | %.0f |" % (
                factor, name, statistics.median(walls) * 1000, cpu * 1000, cpu / plain_cpu,
                "%d" % instr if instr else "n/a",
                "%.1f" % (instr / plain_instr) if instr and plain_instr else "n/a", peak, block))
            if name in MODE_BUDGET:
                verdicts.append("- %dx %s: cpu x%.1f of the plain compile (at most x%.0f), %s; "
                                "peak %.0f MB (at most %.0f + the longest block), %s" % (
                                    factor, name, cpu / plain_cpu, MODE_BUDGET[name],
                                    verdict(cpu <= MODE_BUDGET[name] * plain_cpu), peak,
                                    MODE_MEMORY_MB,
                                    verdict(peak <= MODE_MEMORY_MB + block / 1024)))
        for stale in os.listdir(folder):
            if stale.lower().endswith((".mid", ".musicxml")):
                os.remove(os.path.join(folder, stale))
    print()
    print("Targets of the modes:")
    for line in verdicts:
        print(line)


def verdict(ok):
    return "met" if ok else "NOT MET"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--no-build", action="store_true", help="use the release build as it is")
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "bench"),
                        help="folder for the scores and outputs (default build/bench)")
    parser.add_argument("--baseline", help="another kztr binary to compare with")
    parser.add_argument("--no-peer", action="store_true", help="leave out the run beside abc2midi")
    parser.add_argument("--modes", type=int, nargs="*", default=[1, 4],
                        help="sizes for the run of every mode (default 1 4; none to leave out)")
    args = parser.parse_args()

    build_dir = os.path.join(ROOT, "build", "release")
    kztr = os.path.join(build_dir, "kztr")
    if not args.no_build:
        build()
    os.makedirs(args.work, exist_ok=True)

    print("Machine: %s" % machine())
    print("Load average before the runs: %.2f %.2f %.2f" % os.getloadavg())
    print("Scores from bench/genscore.py; wall time is the median of %s runs (1x, 4x, 16x)."
          % "/".join(str(REPEATS[f]) for f in SIZES))
    print()
    results = {}
    for factor in SIZES:
        folder, info = generate(args.work, factor)
        tools = [Tool("kztr", [kztr, "bench"], "bench.THM"),
                 Tool("cat", ["sh", "-c", "exec cat BENCH.KZT > cat.out"], "cat.out")]
        if args.baseline:
            tools.insert(1, Tool("baseline", [os.path.abspath(args.baseline), "bench"],
                                 "bench.THM"))
        measure(folder, tools)
        if args.baseline:
            same_outputs(folder, ["kztr", "baseline"])
        results[factor] = (info, tools)

    header = ("| size | lines | score MB | bars | tool | wall ms | min ms | cpu ms | MB/s "
              "| bars/s | peak MB | x cat |")
    print(header)
    print("|" + "---|" * (header.count("|") - 1))
    for factor in SIZES:
        info, tools = results[factor]
        size = int(info["bytes"])
        bars = int(info["bars"])
        cat_s = statistics.median(tools[-1].times)
        for tool in tools:
            wall = statistics.median(tool.times)
            print("| %dx | %s | %.1f | %s | %s | %.1f | %.1f | %.1f | %.0f | %.0f | %.1f | %.1f |"
                  % (factor, info["lines"], size / MB, info["bars"], tool.name, wall * 1000,
                     min(tool.times) * 1000, statistics.median(tool.cpu) * 1000,
                     size / MB / wall, bars / wall, tool.peak / 1024, wall / cat_s))
    print()

    base_info, base_tools = results[1]
    top_info, top_tools = results[16]
    kztr_1 = statistics.median(base_tools[0].times)
    kztr_16 = statistics.median(top_tools[0].times)
    time_growth = kztr_16 / kztr_1
    memory_growth = top_tools[0].peak / base_tools[0].peak
    print("Growth from 1x to 16x: time x%.2f, peak memory x%.2f" % (time_growth, memory_growth))
    no_arg, true_ms = no_argument_ms(kztr)
    print("No argument: %.2f ms (median of %d; /bin/true takes %.2f ms the same way)" % (
        no_arg, NO_ARGUMENT_RUNS, true_ms))
    rate = None
    if shutil.which("script"):
        redraws, span, gap = terminal_redraws(kztr, os.path.join(args.work, "16x"))
        # The last redraw comes when reading ends, whenever that is; the others show the pace.
        rate = 1 / gap if gap else 0.0
        print("Terminal (16x under script): %d counter redraws, %.0f ms from first to last, "
              "shortest gap between periodic redraws %s" % (
                  redraws, span * 1000, "%.0f ms" % (gap * 1000) if gap is not None else
                  "none (reading ended before a second periodic redraw)"))
    else:
        print("Terminal: script(1) is not installed, no figures")
    print("Load average after the runs: %.2f %.2f %.2f" % os.getloadavg())
    micro = micro_read_score(build_dir)
    if micro:
        print("Reading 65,535 lines in process (Google Benchmark, median of 5):")
        for line in micro:
            print("    " + " ".join(line.split()))
    print()

    top_size = int(top_info["bytes"])
    mb_per_s = top_size / MB / kztr_16
    cat_16 = statistics.median(top_tools[-1].times)
    memory_ok = all(
        results[f][1][0].peak * 1024 <= 3 * int(results[f][0]["bytes"]) + 8 * 2**20
        for f in SIZES)
    worst_memory = max(results[f][1][0].peak * 1024 / (3 * int(results[f][0]["bytes"]) +
                                                       8 * 2**20) for f in SIZES)
    print("Targets:")
    print("- time growth 1x->16x <= %.0f: x%.2f, %s" % (MAX_GROWTH, time_growth,
                                                       verdict(time_growth <= MAX_GROWTH)))
    print("- memory growth 1x->16x <= %.0f: x%.2f, %s" % (
        MAX_GROWTH, memory_growth, verdict(memory_growth <= MAX_GROWTH)))
    print("- peak memory <= 3 x score + 8 MB at every size: worst at %.0f%% of the limit, %s" % (
        worst_memory * 100, verdict(memory_ok)))
    print("- base score under %.0f ms: %.1f ms, %s" % (BASE_MS, kztr_1 * 1000,
                                                     verdict(kztr_1 * 1000 < BASE_MS)))
    print("- no argument under %.0f ms: %.2f ms, %s" % (NO_ARGUMENT_MS, no_arg,
                                                      verdict(no_arg < NO_ARGUMENT_MS)))
    print("- 16x throughput >= %.0f MB/s: %.0f MB/s (cat %.0f MB/s, kztr takes x%.1f its time), %s"
          % (MIN_MB_PER_S, mb_per_s, top_size / MB / cat_16, kztr_16 / cat_16,
             verdict(mb_per_s >= MIN_MB_PER_S)))
    if rate is not None:
        pace = "at most %.0f/s" % rate if rate else "no two periodic redraws to time"
        print("- terminal redraws at most a few dozen a second: %s, %s" % (
            pace, verdict(rate <= MAX_REDRAWS_PER_S)))

    if args.modes:
        print()
        modes(kztr, args.work, args.modes)

    if not args.no_peer:
        print()
        sys.path.insert(0, os.path.join(ROOT, "bench"))
        import peer
        peer.run(kztr, args.work, peer.SIZES)


if __name__ == "__main__":
    main()
