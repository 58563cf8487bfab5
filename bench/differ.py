#!/usr/bin/python3
"""Runs random scores and styles through two kztr binaries and reports every difference.

    bench/differ.py NEW_KZTR OLD_KZTR [--cases N] [--seed S] [--midi] [--workers W]

A change that is to leave the output as it was (a faster procedure, a new data structure)
is held to the build from before it: each case is a score with its two styles, A.BCD and
B.BCD, written into a folder of its own and compiled by both binaries, and their exit
status, standard output and every THM and MIDI file they leave must be the same bytes.

Six cases in ten are tame: musical bars, known parameters and good chord symbols, so that
most runs end with "Job done." and their THM files are compared; the others mix in odd
characters, bad parameters, unclosed groups, unknown chord characters and unknown lines,
so that the reports and the fatal ends are compared too. The styles are always odd: pattern
lines of every kind with separators, marks, dots, letters and settings groups in any order.
Some runs take --diagnostics=gnu or --lint; with --midi some are `kztr --midi`. A case that
differs is kept under build/differ/fail-SEED-N with a note of its command line.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "differ")

BAR_CHARS = "0123456789 .-/TtWXYwxyabcdefgABCG#@+_%]=[;"
FIGURES = ["1", "2", "3", "5", "12/", "123T/", "1234//", "5. 6/", "1 -", "1 - - -", "0", "+5",
           "_3", "#4", "6.", "7/"]
PARAMETERS = ["R=A", "R=B", "R=a.x", "R=0", "T=3/4", "T=6/8", "T=2/4", "T=5/4", "T=3", "1=G",
              "1=E@", "1=C#", "1=Eb", "1=H", "Q=1", "X=2", "", "T", "1 = D", " t = 6 / 8 ",
              "1=C>G", "R=A,T=4/4"]
GOOD_PARAMETERS = ["R=A", "R=B", "R=0", "T=3/4", "T=6/8", "T=2/4", "T=4/4", "1=G", "1=E@",
                   "1=C#", "X=2", "1 = D", " t = 6 / 8 ", "1=C>G", "R=A,T=4/4", "R=B,1=A@"]
CHORD_CHARS = "ABCDEFGabcdefg#@MSIUNmsiun 1234567890x "
GOOD_CHORDS = ["C", "G", "AM", "FS", "D@", "B@S", "E", "GS", "1", "5S", "4", "6M", "F#N", "CU",
               "BI"]
PATTERN_CHARS = "zZ0123456789-/.TtXxWwYy AaBbCcDdEeFfGg+_#@%|:"
TOKENS = ["1", "5", "3", "z", "Z", "0", "-", "11/", "55/", "z/", "z.", "1.", "X", "x", "123T",
          "zzzT/", "1//", "A", "c", "+1", "_5", "#4", "X3T/", "2 ", "1X/"]


class Case:
    def __init__(self, rng, tame):
        self.rng = rng
        self.tame = tame

    def bar(self):
        r = self.rng
        if self.tame or r.random() < 0.5:
            text = " " + " ".join(r.choice(FIGURES) for _ in range(r.randint(0, 5))) + " "
        else:
            text = "".join(r.choice(BAR_CHARS) for _ in range(r.randint(0, 14)))
        if r.random() < 0.3:
            items = ",".join(r.choice(GOOD_PARAMETERS if self.tame else PARAMETERS)
                             for _ in range(r.randint(1, 3)))
            at = 0 if self.tame else r.randint(0, len(text))
            close = "]" if self.tame or r.random() < 0.9 else ""
            text = text[:at] + "[" + items + close + text[at:]
        return text

    def chords(self):
        r = self.rng
        if self.tame or r.random() < 0.6:
            return " " + " ".join(r.choice(GOOD_CHORDS) for _ in range(r.randint(0, 4))) + " "
        return "".join(r.choice(CHORD_CHARS) for _ in range(r.randint(0, 8)))

    def line(self, bars, make):
        text = ""
        for _ in range(bars):
            text += self.rng.choice(["|", "|", "|", ":", "||"]) + make()
        return text + ("|" if self.rng.random() < 0.7 else "")

    def score(self):
        r = self.rng
        lines = [d for d in r.sample([".xbass", ".xchord", ".xrythm", ".line5", ".copy M1 M3",
                                      ".copy M2 M4", ".foo", "title", ""], r.randint(0, 3))
                 if not (d in (".xbass", ".xchord", ".xrythm") and r.random() < 0.6)]
        for block in range(r.randint(1, 6)):
            if r.random() < 0.6:
                lines.append(r.choice(["", "; comment", "verse", "text line"]))
            bars = r.randint(1, 8)
            master = self.line(bars, self.bar)
            if block == 0 and r.random() < 0.8 and not master.startswith(":"):
                master = "M1|[R=%s]%s" % (r.choice("AB"), master.lstrip("|:"))
            else:
                master = r.choice(["M1", "M1 ", "M2", "m1"]) + master
            lines_of_block = [master]
            if r.random() < 0.8:
                lines_of_block.append(r.choice(["A", "AR", "A ", "a"]) +
                                      self.line(r.randint(0, bars + 1), self.chords))
            if r.random() < 0.3:
                lines_of_block.append("M2" + self.line(bars, self.bar))
            if not self.tame and r.random() < 0.05:
                lines_of_block.append(r.choice(["M6|1|", "M10|1|", "M11|1|", "X|1|", "M13|1|"]))
            r.shuffle(lines_of_block)
            lines += lines_of_block
        return "\n".join(line[:88] for line in lines) + ("\n" if r.random() < 0.9 else "")

    def pattern(self):
        r = self.rng
        if r.random() < 0.5:
            return " " + " ".join(r.choice(TOKENS) for _ in range(r.randint(0, 6))) + " "
        return "".join(r.choice(PATTERN_CHARS) for _ in range(r.randint(0, 12)))

    def style(self):
        r = self.rng
        lines = []
        for _ in range(r.randint(0, 6)):
            text = r.choice(["B", "C", "R", "Bass ", "chord", "r", "X", "; B", "b:"])
            if r.random() < 0.2:
                text += " [" + r.choice(["I=33", "V=1", "X", "I=1,V=70", "a|b"])
                text += "]" if r.random() < 0.95 else ""
            text += self.line(r.randint(0, 4), self.pattern)
            if r.random() < 0.1:
                text += " ; comment"
            lines.append(text[:88])
        if r.random() < 0.1:
            lines.append("B" + "|" * 80)
        return "\n".join(lines) + ("\n" if r.random() < 0.9 else "")


def outcome(binary, folder, args):
    done = subprocess.run([binary] + args, cwd=folder, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=60)
    files = {}
    for name in sorted(os.listdir(folder)):
        if name.upper().endswith((".THM", ".MID")):
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
            os.remove(os.path.join(folder, name))
    return done.returncode, done.stdout, files


def run_case(job):
    new, old, seed, number, midi = job
    rng = random.Random(seed * 1000003 + number)
    case = Case(rng, rng.random() < 0.6)
    folder = tempfile.mkdtemp(prefix="case", dir=WORK)
    try:
        with open(os.path.join(folder, "S.KZT"), "w") as f:
            f.write(case.score())
        for name, chance in (("A.BCD", 0.95), ("B.BCD", 0.7)):
            if rng.random() < chance:
                with open(os.path.join(folder, name), "w") as f:
                    f.write(case.style())
        args = ["--midi", "s"] if midi and rng.random() < 0.5 else ["s"]
        extra = rng.random()
        if extra < 0.25:
            args = ["--diagnostics=gnu"] + args
        elif extra < 0.4:
            args = ["--lint"] + args
        if outcome(new, folder, args) == outcome(old, folder, args):
            return None
        kept = os.path.join(WORK, "fail-%d-%d" % (seed, number))
        shutil.rmtree(kept, ignore_errors=True)
        shutil.copytree(folder, kept)
        with open(os.path.join(kept, "command"), "w") as f:
            f.write("kztr " + " ".join(args) + "\n")
        return kept
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("new")
    parser.add_argument("old")
    parser.add_argument("--cases", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--midi", action="store_true", help="let half the runs be --midi")
    parser.add_argument("--workers", type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()
    os.makedirs(WORK, exist_ok=True)
    jobs = [(os.path.abspath(args.new), os.path.abspath(args.old), args.seed, n, args.midi)
            for n in range(args.cases)]
    with ProcessPoolExecutor(args.workers) as pool:
        kept = [k for k in pool.map(run_case, jobs, chunksize=50) if k]
    print("%d cases, %d differ" % (args.cases, len(kept)))
    for folder in kept[:10]:
        print("  " + folder)
    sys.exit(1 if kept else 0)


if __name__ == "__main__":
    main()
