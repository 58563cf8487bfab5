#!/usr/bin/python3
"""The arrangement's figures per style, for kztr and for MMA on the same melodies and chords.

    bench/arrangement.py [--kztr KZTR] [--source DIR] [--ana ANA] [--no-mma] [--work DIR]

The runs are those of the songbook test: every tune of examples/ with the style it selects,
then every library style through the tune of its meter (ode in 4/4, CLEMENTI in 3/4, yankee
in 2/4, rowboat in 6/8, jig in 9/8). Each run is compiled with `kztr --midi` in a folder that
holds the library styles, and its MIDI file measured by the arrangement analyser (ana.py,
`ana.py kztr FILE.MID SCORE.KZT`). The same run then goes through MMA: an MMA file that takes
the melody from kztr's MIDI file (channel 1, by MidiInc into the Solo track), the chord line
of the score beat by beat, the score's tempo and the MMA groove that matches the style
(GROOVES below) and a fixed seed for MMA's humanising, measured by the same analyser as
`ana.py mma`. --source takes the examples
and styles of another checkout (an older kztr to set beside its own binary); --no-mma leaves
MMA out. mma is installed with apt-get when it is missing.

Six-eight and nine-eight: MMA's grooves count a dotted quarter as one beat of its own ticks,
so the melody goes in stretched to two thirds and the analyser is told that a beat is one
quarter of MMA's file (a bar two or three of them). Two-four tunes go under MMA's four-four
grooves two bars to one of MMA's; the analyser still measures bar by bar in two-four.

Prints one line a run with: above, unison (% of melody onsets with a chord note above it or
on it), doubled (% of chord onsets with two chord notes on one pitch), move (mean semitones
a chord voice moves), jumps (% of bar lines crossed with an octave's leap), shift (mean
register shift of the chords from bar to bar), bass gap (semitones from the bass up to the
lowest chord note), bass 2 unison (% of the second bass on the first's note, kztr only), low
limits (% of chord onsets breaking a low-interval limit, alone / with the bass), stale (% of
chord time over a chord that lacks the note), velocity spread of chords and bass, bass
accent (downbeat over the rest), distinct drum bars and fills in the first 16 bars, and
whether the last bar holds one chord (longest chord note of the last bar, in bars); then the
means over the songbook and over the library. A tune whose chords stand only on relative `AR`
lines is left out: the analyser reads `A` lines alone.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ANA = "/work/shared/checks/arrangement/ana.py"

TUNE_OF_METER = {"4/4": "ode", "3/4": "CLEMENTI", "2/4": "yankee", "6/8": "rowboat", "9/8": "jig"}

# The MMA groove for each library style: the nearest kind in MMA's standard library.
GROOVES = {
    "ballad": "Ballad",
    "ballad68": "Ballad68",
    "bossanova": "BossaNova",
    "country": "CountrySwing",
    "disco": "8Beat",
    "folk68": "68March",
    "hymn": "Hymn",
    "jig": "Waltz",
    "march": "March",
    "polka": "Polka",
    "pop": "SoftRock",
    "rock": "BasicRock",
    "rumba": "Rhumba",
    "slowwaltz": "CountryWaltz",
    "swing": "Swing",
    "waltz": "Waltz",
}

# Beats of each groove's bar in MMA's own count (a dotted quarter in the eighths meters).
GROOVE_BEATS = {"Ballad68": 4, "68March": 2, "Waltz": 3, "CountryWaltz": 3}

MODERN = {"": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "maj7": (0, 4, 7, 11),
          "m7": (0, 3, 7, 10), "sus4": (0, 5, 7), "7sus4": (0, 5, 7, 10), "dim": (0, 3, 6),
          "aug": (0, 4, 8), "6": (0, 4, 7, 9), "m6": (0, 3, 7, 9), "sus2": (0, 2, 7)}
CLASSIC_MMA = {"": "", "M": "m", "S": "7", "I": "dim", "U": "aug", "N": "m7"}
LETTERS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def is_modern(score):
    """Whether the score writes its chords as lead sheets do (`.modern` or `.chords modern`)."""
    return re.search(r"^\.(chords +)?modern\b", score, re.M) is not None


def load_ana(path):
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    import ana  # noqa: E402  (the analyser is found at run time)
    return ana


def split_symbol(sym):
    """Root letter with its accidental, and the rest."""
    i = 2 if len(sym) > 1 and sym[1] in "#@b" else 1
    return sym[:i], sym[i:]


def modern_reader(ana):
    """Teaches the analyser the chord names that lead sheets write (`.modern`, `.chords modern`), which
    its own table lacks: the quality after the root, a bass note after a slash ignored."""
    classic_parse, classic_pcs = ana.parse_sym, ana.chord_pcs

    def parse(sym):
        root, rest = split_symbol(sym.split("/")[0])
        r = (LETTERS[root[0].upper()] + {"#": 1, "@": -1, "b": -1}.get(root[1:], 0)) % 12
        return r, rest

    def pcs(sym):
        r, rest = parse(sym)
        return {(r + k) % 12 for k in MODERN.get(rest, MODERN[""])}

    def use(modern):
        ana.parse_sym, ana.chord_pcs = (parse, pcs) if modern else (classic_parse, classic_pcs)
    return use


def mma_chord(sym, modern):
    root, rest = split_symbol(sym.split("/")[0] if not modern else sym)
    root = root[0].upper() + root[1:].replace("@", "b")
    if modern:
        return root + rest.replace("@", "b")
    return root + CLASSIC_MMA.get(rest.upper(), "")


def mma_file(score, melody, groove, ana):
    """The MMA file of a run: tempo, groove, the melody from kztr's MIDI file, the chords."""
    modern = is_modern(score)
    k = ana.read_kzt_text(score)
    tempo = re.search(r"S=(\d+)", score)
    beats = GROOVE_BEATS.get(groove, 4)
    per_bar = k["beats"]
    eighths = k["d"] == 8
    lines = ["RndSeed 1", f"Tempo {tempo.group(1) if tempo else 120}", f"Groove {groove}",
             "Solo Voice Piano1",
             f"MidiInc file={melody} Solo=1" + (" Stretch=66.667" if eighths else "")]
    chords = [mma_chord(s, modern) for bar in k["bars"] for s in bar]
    while len(chords) % beats:
        chords.append(chords[-1])
    for i in range(0, len(chords), beats):
        bar = chords[i:i + beats]
        lines.append(" ".join(c if j == 0 or c != bar[j - 1] else "/" for j, c in enumerate(bar)))
    return "\n".join(lines) + "\n", (per_bar if eighths else None)


def figures(r, doubled):
    dyn = r["dynamics"]
    return {
        "above": 100 * r["above"], "unison": 100 * r["unison"], "doubled": doubled,
        "move": r["vl_mean"] or 0, "jumps": 100 * r["bar_jump_share"],
        "shift": (r["reg_shift"] or {}).get("mean", 0), "bass gap": (r["bass_gap"] or {}).get("mean", 0),
        "bass2 unison": 100 * r.get("bass2_unison_share", 0), "mud": 100 * r["mud_chords"],
        "mud+bass": 100 * r["mud_share"], "stale": 100 * r["stale_time"],
        "chord vsd": dyn.get("chord", {}).get("vsd", 0), "bass vsd": dyn.get("bass", {}).get("vsd", 0),
        "bass accent": dyn.get("bass", {}).get("accent") or 0,
        "drum bars": r["rhythm"]["drum"]["distinct"], "fills": r["rhythm"]["drum"].get("fills", 0),
        "last chord": r["last_bar_longest_chord"],
    }


def doubled_share(ana, kind, mid):
    """% of chord onsets where two chord notes strike one pitch (kztr's four voices are
    channels 6 to 9; MMA's chord tracks each a channel)."""
    _, raw, *_ = ana.tracks_notes(mid)
    onsets = {}
    for name, ch, p, a, b, v in raw:
        if ana.role_of(kind, name, ch) == "chord":
            onsets.setdefault(a, []).append(p)
    if not onsets:
        return 0.0
    return 100 * sum(1 for ps in onsets.values() if len(ps) != len(set(ps))) / len(onsets)


COLUMNS = [("above", "%5.1f"), ("unison", "%5.1f"), ("doubled", "%5.1f"), ("move", "%5.2f"),
           ("jumps", "%5.1f"), ("shift", "%5.2f"), ("bass gap", "%5.1f"),
           ("bass2 unison", "%5.1f"), ("mud", "%5.1f"), ("mud+bass", "%5.1f"),
           ("stale", "%5.2f"), ("chord vsd", "%5.1f"), ("bass vsd", "%5.1f"),
           ("bass accent", "%+5.1f"), ("drum bars", "%3d"), ("fills", "%2d"), ("last chord", "%4.2f")]
HEADS = ["above", "unis", "dbl", "move", "jump", "shift", "bgap", "b2un", "low", "low+b",
         "stale", "chvsd", "bsvsd", "bacc", "drm", "fl", "last"]


def row(label, f):
    cells = [fmt % f[c] for c, fmt in COLUMNS]
    return f"{label:32} " + " ".join(f"{c:>5}" for c in cells)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--kztr", default=os.path.join(ROOT, "build", "release", "kztr"))
    ap.add_argument("--source", default=ROOT, help="checkout whose examples and styles to use")
    ap.add_argument("--ana", default=ANA)
    ap.add_argument("--no-mma", action="store_true")
    ap.add_argument("--work", default=None)
    a = ap.parse_args()
    ana = load_ana(a.ana)
    use_modern = modern_reader(ana)
    if not a.no_mma and shutil.which("mma") is None:
        subprocess.run(["apt-get", "install", "-y", "mma"], check=True, capture_output=True)
    examples = os.path.join(a.source, "examples")
    styles = sorted(f for f in os.listdir(os.path.join(a.source, "styles")) if f.lower().endswith(".bcd"))
    work = a.work or tempfile.mkdtemp(prefix="kztr-arrangement-")
    os.makedirs(work, exist_ok=True)
    for s in styles:
        shutil.copy(os.path.join(a.source, "styles", s), work)
    tunes = {os.path.splitext(f)[0]: os.path.join(examples, f) for f in sorted(os.listdir(examples))
             if f.lower().endswith(".kzt")}
    runs = []  # (group, label, style, score text)
    for name, path in tunes.items():
        score = open(path, errors="replace").read()
        style = re.search(r"R=([A-Za-z0-9]+)", score).group(1).lower()
        runs.append(("songbook", name, style, score))
    for s in styles:
        first = open(os.path.join(a.source, "styles", s), errors="replace").readline()
        meter = re.search(r"T=(\d/\d)", first).group(1)
        style = os.path.splitext(s)[0].lower()
        tune = TUNE_OF_METER[meter]
        score = re.sub(r"([\[,] *[Rr] *= *)[^,\]]*", lambda m: m.group(1) + style.upper(),
                       open(tunes[tune], errors="replace").read())
        runs.append(("library", f"{style} with {tune}", style, score))
    results = {"kztr": {}, "mma": {}}
    unread = []
    for group, label, style, score in runs:
        use_modern(is_modern(score))
        if not ana.read_kzt_text(score)["bars"]:
            unread.append(label)  # chords only on relative `AR` lines, which the analyser skips
            continue
        kzt = os.path.join(work, "RUN.KZT")
        open(kzt, "w").write(score)
        for made in ("RUN.THM", "RUN.MID"):
            if os.path.exists(os.path.join(work, made)):
                os.remove(os.path.join(work, made))
        subprocess.run([os.path.abspath(a.kztr), "--midi", "RUN"], cwd=work, check=True,
                       capture_output=True)
        mid = os.path.join(work, "RUN.MID")
        r = ana.analyse("kztr", mid, kzt)
        results["kztr"][(group, label)] = figures(r, doubled_share(ana, "kztr", mid))
        if a.no_mma:
            continue
        groove = GROOVES[style]
        text, eighths = mma_file(score, "RUN.MID", groove, ana)
        open(os.path.join(work, "RUN.mma"), "w").write(text)
        out = os.path.join(work, "RUN-mma.mid")
        subprocess.run(["mma", "RUN.mma", "-f", out], cwd=work, check=True, capture_output=True)
        division = ana.smf.read(out)["division"]
        opt = {}
        if eighths:  # a dotted quarter of the score is one quarter of MMA's file
            opt = {"beat_ticks": division, "bar_ticks": division * eighths}
        r = ana.analyse("mma", out, kzt, **opt)
        results["mma"][(group, label)] = figures(r, doubled_share(ana, "mma", out))
    if unread:
        print("not measured (no `A |` chord line for the analyser): " + ", ".join(unread))
    print(f"{'':32} " + " ".join(f"{h:>5}" for h in HEADS))
    for kind in ("kztr", "mma"):
        if not results[kind]:
            continue
        print(f"-- {kind}" + ("" if kind == "kztr" else " (grooves: " + ", ".join(
            f"{s} {g}" for s, g in GROOVES.items()) + ")"))
        for group in ("songbook", "library"):
            rows = [(label, f) for (g, label), f in results[kind].items() if g == group]
            for label, f in rows:
                print(row(label, f))
            mean = {c: statistics.mean(f[c] for _, f in rows) for c, _ in COLUMNS}
            print(row(f"mean of the {group}", mean))
            print(f"{'':32} shift over 1.5 in: " + (", ".join(
                label for label, f in rows if f["shift"] > 1.5) or "none"))


if __name__ == "__main__":
    main()
