#!/usr/bin/python3
"""Times kztr against abc2midi (Debian's abcmidi) on the same music, side by side.

    bench/peer.py [--kztr KZTR] [--work DIR] [--bars N ...]

One random source writes each piece twice: as a kztr score with its style (PEER.KZT,
PEER.BCD) and as ABC (peer.abc). The music is 4/4: a melody of quarters, eighths, halves
and dotted quarters, one or two chords a bar (major, minor and seventh chords on the
degrees of a pop progression), a key change every 32 bars, and bass, chords and drums that
each tool generates from the chords: kztr from the style's patterns, abc2midi from
%%MIDI gchord and %%MIDI drum. For each size (4,000 and 40,000 bars unless --bars says
otherwise) the tools run in turn, one run of each before the next of any: `kztr peer`
(score to THM), `kztr --midi peer` (score to THM and MIDI file) and `abc2midi peer.abc`
(ABC to MIDI files, one for each tune of 4,000 bars). It prints each tool's median wall time, bars a second, and kztr's
bars a second against abc2midi's, then the targets with their verdicts. abc2midi is
installed with apt-get when it is missing.

bench/bench.py runs this after its own sizes; run alone it takes the release build.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = [4000, 40000]
REPEATS = {4000: 7, 40000: 3}
KEY_BARS = 32  # a key change every 32 bars
# abc2midi stops a MIDI file that grows past a few thousand bars of this music ("file
# runaway"), so the ABC text holds the piece as tunes of this many bars, one file each.
TUNE_BARS = 4000
MAX_LINE = 80  # kztr score lines stay under its 88 characters

# Targets: kztr's bars a second at least this many times abc2midi's, on the largest piece.
PLAIN_RATIO = 12.0
MIDI_RATIO = 3.0

# Keys as kztr and ABC write them, with the pitch class of the tonic.
KEYS = [("C", "C", 0), ("G", "G", 7), ("D", "D", 2), ("A", "A", 9), ("F", "F", 5),
        ("B@", "Bb", 10), ("E@", "Eb", 3)]
LETTERS = "CDEFGAB"
NATURAL = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
MAJOR = [0, 2, 4, 5, 7, 9, 11]
# A progression of four chords: scale degree and quality ("" major, "m" minor, "7" seventh).
PROGRESSIONS = [
    [(1, ""), (4, ""), (5, "7"), (1, "")],
    [(1, ""), (6, "m"), (4, ""), (5, "")],
    [(2, "m"), (5, "7"), (1, ""), (1, "")],
    [(1, ""), (5, ""), (6, "m"), (4, "")],
]
# Melody figures of one or two beats: the scale degrees they take and, for each, the kztr
# text and the ABC note lengths (L:1/8).
FIGURES = [
    (1, 1, "{}", ["2"]),          # a quarter
    (1, 2, "{}{}/", ["", ""]),    # two eighths
    (2, 1, "{}-", ["4"]),         # a half
    (2, 2, "{}. {}/", ["3", ""]),  # a dotted quarter and an eighth
]

# Both accompany alike: the root on beat 1 and the fifth on beat 3 (abc2midi's "f" plays
# the root on both), chords on beats 2 and 4, a drum on every beat.
KZTR_STYLE = """; PEER: root and fifth on 1 and 3, chords on 2 and 4, a drum on every beat
Bass [I=33,V=100]  | 1 0 5 0 |
Chord [I=1,V=70]   | 0 z 0 z |
Rhythm [V=90]      | X X X X |
"""

# The tune's number goes in by replace(): Python's % formatting would make each "%%MIDI"
# directive a "%MIDI" comment, and abc2midi would play no drums, chords or bass program.
ABC_HEAD = """X:{number}
T:Peer benchmark
M:4/4
L:1/8
Q:1/4=120
K:C
%%MIDI program 1
%%MIDI chordprog 1
%%MIDI bassprog 33
%%MIDI gchord fcfc
%%MIDI drum dddd 36 38 36 38 100 90 100 90
%%MIDI drumon
"""


def chord_name(key, degree, quality):
    """The chord on a degree of the key: its root letter and accidental as kztr and ABC spell
    them, and its quality as each writes it."""
    _, abc_key, tonic = key
    letter = LETTERS[(LETTERS.index(abc_key[0]) + degree - 1) % 7]
    diff = (tonic + MAJOR[degree - 1] - NATURAL[letter]) % 12
    kztr_accidental, abc_accidental = {0: ("", ""), 1: ("#", "#"), 11: ("@", "b")}[diff]
    kztr_quality = {"": "", "m": "M", "7": "S"}[quality]
    return letter + kztr_accidental + kztr_quality, letter + abc_accidental + quality


def abc_note(key, degree):
    """A scale degree 1 to 7 of the key as an ABC note from the tonic upward; the key
    signature supplies the accidentals."""
    index = LETTERS.index(key[1][0]) + degree - 1
    letter = LETTERS[index % 7]
    return letter if index < 7 else letter.lower()


class Piece:
    """Both texts of one piece, written bar by bar from one random source."""

    def __init__(self, bars, seed):
        self.rng = random.Random(seed)
        self.bars = bars

    def half_bar(self, key):
        """Two beats of melody, as kztr figures and as ABC notes."""
        kztr_notes, abc_notes = [], []
        beats = 0
        while beats < 2:
            fitting = [f for f in FIGURES if f[0] <= 2 - beats]
            length, count, kztr_text, abc_lengths = self.rng.choice(fitting)
            degrees = [self.rng.randint(1, 7) for _ in range(count)]
            kztr_notes.append(kztr_text.format(*degrees))
            abc_notes.append("".join(abc_note(key, d) + n for d, n in zip(degrees, abc_lengths)))
            beats += length
        return kztr_notes, abc_notes

    def bar(self, key, progression, step):
        """One bar: its kztr figures, its ABC text with the chord symbols on beats 1 and 3,
        and its one or two chords."""
        chords = []
        for _ in range(1 if self.rng.random() < 0.6 else 2):
            degree, quality = progression[step % len(progression)]
            step += 1
            chords.append(chord_name(key, degree, quality))
        kztr_notes, abc_text = [], ""
        for half in range(2):
            notes, abc_notes = self.half_bar(key)
            kztr_notes += notes
            if half < len(chords):
                abc_text += '"%s"' % chords[half][1]
            abc_text += " ".join(abc_notes) + " "
        return kztr_notes, abc_text.rstrip(), chords, step

    def write(self, folder):
        score = ["Peer benchmark", ""]
        abc = []
        master, chord_line, abc_line = "M1|", "A|", ""
        key = KEYS[0]
        progression = PROGRESSIONS[0]
        step = 0
        for number in range(self.bars):
            prefix = ""
            abc_prefix = ""
            if number % TUNE_BARS == 0:
                if abc_line:
                    abc.append(abc_line.rstrip())
                    abc_line = ""
                abc += ([""] if abc else []) + [
                    ABC_HEAD.rstrip("\n").replace("{number}", str(number // TUNE_BARS + 1))]
            if number % KEY_BARS == 0:
                key = self.rng.choice(KEYS)
                progression = self.rng.choice(PROGRESSIONS)
                prefix = "[%s1=%s] " % ("R=PEER," if number == 0 else "", key[0])
                abc_prefix = "[K:%s] " % key[1]
            kztr_notes, abc_text, chords, step = self.bar(key, progression, step)
            # kztr reads one chord symbol a beat: two chords of two beats each are written
            # twice each.
            kztr_chords = [chords[0][0]] if len(chords) == 1 else [
                chords[0][0], chords[0][0], chords[1][0], chords[1][0]]
            bar_text = " %s%s |" % (prefix, " ".join(kztr_notes))
            chord_text = " %s |" % " ".join(kztr_chords)
            if len(master) + len(bar_text) > MAX_LINE or len(chord_line) + len(chord_text) > MAX_LINE:
                score += [master, chord_line, ""]
                master, chord_line = "M1|", "A|"
            master += bar_text
            chord_line += chord_text
            abc_line += abc_prefix + abc_text + " | "
            if len(abc_line) > MAX_LINE:
                abc.append(abc_line.rstrip())
                abc_line = ""
        score += [master, chord_line]
        if abc_line:
            abc.append(abc_line.rstrip())
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "PEER.KZT"), "w") as f:
            f.write("\n".join(score) + "\n")
        with open(os.path.join(folder, "PEER.BCD"), "w") as f:
            f.write(KZTR_STYLE)
        with open(os.path.join(folder, "peer.abc"), "w") as f:
            f.write("\n".join(abc) + "\n")


def ensure_abc2midi():
    if shutil.which("abc2midi"):
        return True
    print("abc2midi is missing: installing Debian's abcmidi")
    subprocess.run(["apt-get", "update", "-q"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["apt-get", "install", "-y", "-q", "abcmidi"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return shutil.which("abc2midi") is not None


def timed(cmd, folder):
    """Wall and processor seconds (user and system) of one run and its status; standard
    output to a file, no controlling terminal."""
    with open(os.path.join(folder, "run.stdout"), "wb") as out:
        start = time.perf_counter()
        child = subprocess.Popen(cmd, cwd=folder, stdout=out, stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL, start_new_session=True)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
    return seconds, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def measure(folder, bars, kztr):
    tools = [
        ("kztr", [kztr, "peer"], "peer.THM"),
        ("kztr --midi", [kztr, "--midi", "peer"], "peer.MID"),
        ("abc2midi", ["abc2midi", "peer.abc"], "peer1.mid"),
    ]
    times = {name: [] for name, _, _ in tools}
    cpu = {name: [] for name, _, _ in tools}
    for _ in range(REPEATS.get(bars, 3)):
        for name, cmd, output in tools:  # side by side: one run of each in turn
            for stale in os.listdir(folder):
                if stale.lower().endswith((".thm", ".mid")):
                    os.remove(os.path.join(folder, stale))
            seconds, processor, status = timed(cmd, folder)
            if status != 0 or not os.path.exists(os.path.join(folder, output)):
                text = open(os.path.join(folder, "run.stdout"), "rb").read()[-2000:]
                sys.exit("%s failed on %d bars (status %d):\n%s" % (name, bars, status,
                                                                   text.decode(errors="replace")))
            if name.startswith("kztr"):
                text = open(os.path.join(folder, "run.stdout"), "rb").read()
                if b"\nJob done.\n" not in text:
                    sys.exit("%s did not end with Job done. on %d bars" % (name, bars))
            times[name].append(seconds)
            cpu[name].append(processor)
    return {name: (statistics.median(times[name]), statistics.median(cpu[name]))
            for name in times}


def run(kztr, work, sizes, seed=1):
    """Measures every size and prints the table and the verdicts; returns the table rows."""
    if not ensure_abc2midi():
        print("Peer run: abc2midi could not be installed, no figures")
        return None
    results = {}
    for bars in sizes:
        folder = os.path.join(work, "peer-%d" % bars)
        Piece(bars, seed + bars).write(folder)
        results[bars] = measure(folder, bars, kztr)
    print("Side by side with abc2midi (Debian's abcmidi) on the same 4/4 music; times are the "
          "median of %s runs; kztr's wall time includes syncing its outputs to the disk."
          % "/".join(str(REPEATS.get(b, 3)) for b in sizes))
    print()
    print("| bars | tool | wall ms | cpu ms | bars/s | x abc2midi | cpu x abc2midi |")
    print("|---|---|---|---|---|---|---|")
    for bars in sizes:
        peer_wall, peer_cpu = results[bars]["abc2midi"]
        for name, (wall, processor) in results[bars].items():
            print("| %d | %s | %.1f | %.1f | %.0f | %.1f | %.1f |" % (
                bars, name, wall * 1000, processor * 1000, bars / wall, peer_wall / wall,
                peer_cpu / processor if processor > 0 else float("inf")))
    print()
    top = results[sizes[-1]]
    plain = top["abc2midi"][0] / top["kztr"][0]
    midi = top["abc2midi"][0] / top["kztr --midi"][0]
    print("Peer targets (%d bars):" % sizes[-1])
    print("- plain compile >= %.0fx abc2midi's bars a second: x%.1f, %s" % (
        PLAIN_RATIO, plain, "met" if plain >= PLAIN_RATIO else "NOT MET"))
    print("- kztr --midi >= %.0fx abc2midi's bars a second: x%.1f, %s" % (
        MIDI_RATIO, midi, "met" if midi >= MIDI_RATIO else "NOT MET"))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kztr", default=os.path.join(ROOT, "build", "release", "kztr"))
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--bars", type=int, nargs="+", default=SIZES)
    args = parser.parse_args()
    run(os.path.abspath(args.kztr), args.work, args.bars)


if __name__ == "__main__":
    main()
