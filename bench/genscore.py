#!/usr/bin/python3
"""Generates a large, realistic kztr score and the styles it uses.

The score is a song collection: a header, then blocks of a master line (M1), a chord line
(A with letter names or AR with scale degrees) and often a second voice (M2), separated by
free text. It moves through sections, each opened by a bar that selects a style, a time
signature and a key; keys also change inside sections. All generators stay on, every bar
has the length of its time signature, and nothing in it is an error, so a run ends with
"Job done." and writes the whole accompaniment.

    genscore.py DIR --bars N     about N bars (whole blocks)
    genscore.py DIR --lines N    exactly N lines

It writes DIR/BENCH.KZT and DIR/*.BCD and prints one line: lines=.. bars=.. bytes=..
"""

import argparse
import os
import random
import sys

MAX_LINE = 88  # longest score line kztr accepts

STYLES = {
    "POP": """; POP: a steady pop accompaniment in 4/4
; bass walks root and fifth, chords on every beat, a rock beat on the drums

Bass [I=33,V=100] | 1 5 1 5 | 1 3 5 3 |
Chord [I=1,V=70]  | z z z z | z z/ z/ z z |
Rhythm [V=90]     | 1 3 2 3 | 1 3 2 33/ |
""",
    "ROCK": """; ROCK: driving eighths in 4/4
Bass [I=34,V=110] | 11/ 11/ 55/ 55/ | 11/ 33/ 55/ 33/ |
Bass              | 11/ 11/ 11/ 11/ | 55/ 55/ 66/ 77/ |
Chord [I=30]      | z - z z | z. z/ z z |
Rhythm            | 1X/ 3X/ 1X/ 3X/ | 1X/ 3X/ 11/ 3X/ |
""",
    "SWING": """; SWING: walking bass, shuffled drums in 4/4
Bass [I=32]  | 1 3 5 6 | 5 4 3 2 | 1 2 3 5 | 6 5 4 3 |
Chord [I=5]  | 0 z 0 z | z0zT z z |
Rhythm       | 1X3T/ 2X3T/ 1X3T/ 2X3T/ | 1X3T/ 2X3T/ 1XXT/ 2 |
""",
    "WALTZ": """; WALTZ: oom-pah-pah in 3/4
Bass [I=33]   | 1 5 5 | 1 3 5 |
Chord [I=1]   | 0 z z |
Rhythm        | 1 3 3 | 1 3 x |
""",
    "BALLAD": """; BALLAD: a slow 6/8 with broken chords
Bass [I=33,V=80] | 1. 5. | 1/ 3/ 5/ 3. |
Chord [I=1,V=60] | z/ z/ z/ z/ z/ z/ | z. z. |
Rhythm [V=70]    | 1/ 3/ 3/ 2/ 3/ 3/ | 1. 2. |
""",
    "MARCH": """; MARCH: two in a bar
Bass [I=58]  | 1 5 | 1 5 | 3 5 |
Chord [I=57] | 0 z | z/ z/ z |
Rhythm       | 1 2 | 1 22/ |
""",
}

# Style, time signature, ticks of a bar, ticks of one melody figure step.
SECTIONS = [
    ("POP", "4/4", 96),
    ("ROCK", "4/4", 96),
    ("SWING", "4/4", 96),
    ("WALTZ", "3/4", 72),
    ("BALLAD", "6/8", 72),
    ("MARCH", "2/4", 48),
    ("POP", "3/4", 72),
]

# Melody figures in quarter-note time: text with {} for notes, and their ticks.
QUARTER_FIGURES = [
    ("{}", 24, 8),
    ("{}{}/", 24, 4),
    ("{}{}{}T/", 24, 1),
    ("{}{}{}{}//", 24, 1),
    ("{}. {}/", 48, 2),
    ("{} -", 48, 3),
    ("{}{}{}T", 48, 1),
    ("{} - -", 72, 1),
    ("{} - - -", 96, 1),
    ("0", 24, 1),
]
# Melody figures in eighth-note time (6/8): groups of three eighths.
EIGHTH_FIGURES = [
    ("{}{}{}/", 36, 4),
    ("{}/ {}", 36, 2),
    ("{}.", 36, 2),
    ("{} {}/", 36, 2),
]

KEYS = ["C", "G", "D", "A", "F", "B@", "E@"]
LETTERS = "CDEFGAB"
# Scale degrees of the key's major scale as semitones from the tonic.
MAJOR = [0, 2, 4, 5, 7, 9, 11]
PITCH = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
# Chord progressions by scale degree: degree and quality letter ('' major, M minor, S 7th).
PROGRESSIONS = [
    [(1, ""), (4, ""), (5, "S"), (1, "")],
    [(1, ""), (6, "M"), (4, ""), (5, "")],
    [(2, "M"), (5, "S"), (1, ""), (1, "")],
    [(1, ""), (5, ""), (6, "M"), (4, "")],
    [(4, ""), (1, ""), (5, ""), (1, "")],
]

TEXT_LINES = [
    "",
    "",
    "",
    "; next verse",
    "; chorus, a little louder",
    "Verse two",
    "Refrain",
    "; bridge",
    "(repeat from the sign)",
]


def letter_chord(key, degree, quality):
    """The chord on a degree of the key as a letter symbol: C, F#M, B@S."""
    tonic = key[0]
    semis = PITCH[tonic] + (-1 if key.endswith("@") else 0) + MAJOR[degree - 1]
    letter = LETTERS[(LETTERS.index(tonic) + degree - 1) % 7]
    diff = (semis - PITCH[letter]) % 12
    accidental = {0: "", 1: "#", 11: "@"}[diff]
    return letter + accidental + quality


POOL_BARS = 4096  # distinct melody bars per bar length; a collection repeats its figures


class Writer:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.pools = {}
        self.lines = []
        self.bars = 0
        self.section = None
        self.section_bars = 0
        self.key = "C"
        self.relative = False
        self.progression = PROGRESSIONS[0]
        self.step = 0

    def note(self, level, last):
        """A melody note and the octave level after it. '+' and '_' move the voice's level for
        the rest of the piece, so a bar keeps within an octave of its start and its last note
        goes back there: the tune stays in range however long the collection is."""
        r = self.rng.random()
        digit = str(self.rng.randint(1, 7))
        if last and level != 0:
            return ("_" if level > 0 else "+") + digit, 0
        if r < 0.06 and level < 1 and not last:
            return "+" + digit, level + 1
        if r < 0.10 and level > -1 and not last:
            return "_" + digit, level - 1
        if r < 0.13:
            return "#" + digit, level
        return digit, level

    def melody_bar(self, ticks):
        key = (self.section[1], ticks)
        pool = self.pools.get(key)
        if pool is None:
            pool = self.pools[key] = [self.new_melody_bar(ticks) for _ in range(POOL_BARS)]
        return pool[int(self.rng.random() * POOL_BARS)]

    def new_melody_bar(self, ticks):
        figures = EIGHTH_FIGURES if self.section[1] == "6/8" else QUARTER_FIGURES
        chosen = []
        left = ticks
        while left > 0:
            fitting = [f for f in figures if f[1] <= left]
            text, length, _ = self.rng.choices(fitting, [f[2] for f in fitting])[0]
            chosen.append(text)
            left -= length
        count = sum(text.count("{}") for text in chosen)
        parts = []
        level = 0
        for text in chosen:
            notes = []
            for _ in range(text.count("{}")):
                count -= 1
                note, level = self.note(level, count == 0)
                notes.append(note)
            parts.append(text.format(*notes))
        return " ".join(parts)

    def chord_bar(self, ticks):
        """The bar's chords as (key, degree, quality); the block's line kind writes them."""
        symbols = []
        for _ in range(1 if ticks <= 48 or self.rng.random() < 0.6 else 2):
            degree, quality = self.progression[self.step % len(self.progression)]
            self.step += 1
            symbols.append((self.key, degree, quality))
        return symbols

    def start_section(self):
        self.section = self.rng.choice(SECTIONS)
        self.section_bars = self.rng.randint(12, 40)
        self.key = self.rng.choice(KEYS)
        self.relative = self.rng.random() < 0.3
        self.progression = self.rng.choice(PROGRESSIONS)
        style = "0" if self.rng.random() < 0.05 else self.section[0]
        extra = self.rng.choice(["", "", ",S=100", ",V=90", ",I=1"])
        return "[R=%s,T=%s,1=%s%s] " % (style, self.section[1], self.key, extra)

    def block(self):
        """One block: master line, chord line, sometimes a second voice."""
        master, chords, second = [], [], []
        while len(master) < 6:
            saved_key = self.key
            prefix = ""
            if self.section is None or self.section_bars <= 0:
                prefix = self.start_section()
            elif self.rng.random() < 0.01:
                self.key = self.rng.choice(KEYS)
                prefix = "[1=%s] " % self.key
            ticks = self.section[2]
            bar = " %s " % (prefix + self.melody_bar(ticks))
            voice = " %s " % self.melody_bar(ticks)
            if not master:
                relative = self.relative  # one kind of chord line for the whole block
            symbols = self.chord_bar(ticks)
            chord = " %s " % " ".join(
                (str(d) + q) if relative else letter_chord(k, d, q) for k, d, q in symbols)
            if master and max(len(line("M1|", master + [bar])), len(line("M2|", second + [voice])),
                              len(line("A |", chords + [chord]))) > MAX_LINE:
                # The bar stays out; so do the settings it would have brought.
                if prefix.startswith("[R="):
                    self.section = None
                self.key = saved_key
                break
            master.append(bar)
            second.append(voice)
            chords.append(chord)
            self.section_bars -= 1
        lines = [line("M1|", master), line("AR|" if relative else "A |", chords)]
        if self.rng.random() < 0.5:
            lines.append(line("M2|", second))
        return lines, len(master)


def line(name, bars):
    return name + "|".join(bars) + "|"


def header(seed):
    return [
        "Benchmark song collection",
        "Generated by bench/genscore.py with seed %d" % seed,
        "; numbered notation; every section selects a style, a time signature and a key",
        "",
    ]


def generate(bars, lines, seed):
    w = Writer(seed)
    w.lines = header(seed)
    while bars is None or w.bars < bars:
        block, block_bars = w.block()
        text = [w.rng.choice(TEXT_LINES)] if len(w.lines) > 4 else []
        if lines is not None and len(w.lines) + len(text) + len(block) > lines:
            break
        w.lines += text + block
        w.bars += block_bars
    if lines is not None:
        while len(w.lines) < lines:
            w.lines.append("; end of the collection" if len(w.lines) % 2 else "")
    return w


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir")
    size = parser.add_mutually_exclusive_group(required=True)
    size.add_argument("--bars", type=int)
    size.add_argument("--lines", type=int)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    os.makedirs(args.dir, exist_ok=True)
    w = generate(args.bars, args.lines, args.seed)
    text = "\n".join(w.lines) + "\n"
    with open(os.path.join(args.dir, "BENCH.KZT"), "w", newline="\n") as f:
        f.write(text)
    for name, style in STYLES.items():
        with open(os.path.join(args.dir, name + ".BCD"), "w", newline="\n") as f:
            f.write(style)
    print("lines=%d bars=%d bytes=%d" % (len(w.lines), w.bars, len(text.encode())))


if __name__ == "__main__":
    sys.exit(main())
