// The bar-filling loop shared by the chord, bass and rhythm generators. It walks a bar beat
// by beat, hands the characters of the kind's pattern tokens to the generator's token
// action, takes the duration characters' ticks from the beat, writes the group marks and
// dots, and closes the bar with '|'. Without a playable style the bar is rests.
//
// The tokens come as steps of the kind's pattern program (accomp/patterns.h): what each
// character is and does was worked out when the style was read, so a step costs a few table
// entries. Room on the kind's voices is made once for each beat; the steps then store their
// characters directly.
#include "accomp/fill.h"

#include <algorithm>
#include <array>

#include "accomp/bass.h"
#include "accomp/chord_symbol.h"
#include "accomp/chords.h"
#include "accomp/patterns.h"
#include "accomp/voices.h"

namespace kztr {

namespace {

// The chord of one beat, placed against the key as the kind wants it.
struct PlacedChord {
  int8_t root = 0;
  uint8_t type = 0;
};

// The mark written after a finished group of a duration, with the space after it: a "T"
// for a triplet duration (16, 8 or 4 ticks) and a '/' for each doubling up to 16.
struct MarkText {
  char text[6] = {};
  uint8_t length = 0;
};

constexpr int kMarkedTicks = kTripletQuarterTicks;

constexpr std::array<MarkText, kMarkedTicks + 1> makeMarks() {
  std::array<MarkText, kMarkedTicks + 1> marks{};
  for (int ticks = 1; ticks <= kMarkedTicks; ++ticks) {
    MarkText& mark = marks[static_cast<std::size_t>(ticks)];
    bool triplet = ticks == kTripletQuarterTicks || ticks == kTripletQuarterTicks / 2 ||
                   ticks == kTripletQuarterTicks / 4;
    if (triplet) mark.text[mark.length++] = 'T';
    for (int g = ticks; g < kTripletQuarterTicks; g *= 2) mark.text[mark.length++] = '/';
    mark.text[mark.length++] = ' ';
  }
  return marks;
}

constexpr std::array<MarkText, kMarkedTicks + 1> kMarks = makeMarks();

// The mark of a finished group; a group of no ticks has been closed already and gets none,
// and one longer than a triplet quarter only its space.
std::string_view markOf(int groupTicks) {
  if (groupTicks <= 0) return {};
  if (groupTicks > kMarkedTicks) return " ";
  const MarkText& mark = kMarks[static_cast<std::size_t>(groupTicks)];
  return {mark.text, mark.length};
}

// Stores text on every voice of the kind, into room made for it.
template <PatternKind kind>
void putKind(CompilerState& st, std::string_view text) {
  constexpr VoiceRange voices = voicesOf(kind);
  for (int v = voices.first; v < voices.end; ++v) {
    putVoice(st.voices[static_cast<std::size_t>(v)], text);
  }
}

template <PatternKind kind>
void putKind(CompilerState& st, char c) {
  constexpr VoiceRange voices = voicesOf(kind);
  for (int v = voices.first; v < voices.end; ++v)
    putVoice(st.voices[static_cast<std::size_t>(v)], c);
}

// markDuration into room made for it.
template <PatternKind kind>
void putMark(CompilerState& st, int ticks) {
  MarkState& marks = st.marks[kind];
  int group = marks.groupTicks;
  marks.groupTicks = static_cast<int16_t>(ticks);
  if (ticks != group) putKind<kind>(st, markOf(group));
}

// Loads the kind's next pattern bar for the token reader. Fails when the list holds no bar,
// when more bars have passed since the last duration character than the list's whole
// cycle holds (then no bar of the list has one, and the beat could never be filled), and
// when the beat has read more than kMaxBeatPatternChars pattern characters.
bool loadTokenBar(CompilerState& st, PatternKind kind) {
  if (st.patternCharsRead > st.patternReadLimit) return false;
  if (static_cast<std::size_t>(st.idleBarLoads) > cycleLength(st.patterns[kind])) return false;
  ++st.idleBarLoads;
  nextPatternBar(st, kind);
  return !st.patternBar.empty();
}

// nextPatternToken as the bar loop takes it: the next step, or none when the list yields no
// duration character within reach.
template <PatternKind kind>
const PatternStep* takeStep(CompilerState& st) {
  while (st.step == st.stepEnd) {
    if (!loadTokenBar(st, kind)) return nullptr;
  }
  const PatternStep* step = st.step++;
  if ((step->flags & kStepStartsToken) != 0) st.tokenTicks = step->ticks;
  if ((step->flags & kStepDotted) != 0) st.marks[kind].dotPending = true;
  if ((step->flags & kStepTakesTicks) != 0) st.idleBarLoads = 0;
  return step;
}

int8_t placeRoot(PatternKind kind, int root, bool relativeChords, int8_t key) {
  if (kind == kChord) {
    int8_t placed = static_cast<int8_t>(relativeChords ? root - 1 : root - (key - 1));
    return placed < 1 ? static_cast<int8_t>(placed + 12) : placed;
  }
  int8_t placed = static_cast<int8_t>(relativeChords ? root - 2 : root - key);
  return placed < 0 ? static_cast<int8_t>(placed + 12) : placed;
}

// The generator's token action for one step.
template <PatternKind kind>
void runStep(CompilerState& st, const PatternStep& step, const PlacedChord& chord) {
  if constexpr (kind == kChord) {
    if ((step.flags & kStepNote) != 0) {
      writeChord(st, chord.root, chord.type);
      return;
    }
    if ((step.flags & kStepLetter) != 0) resetChordLevels(st);
  } else if constexpr (kind == kBass) {
    if ((step.flags & kStepNote) != 0) {
      writeBassNote(st, chord.root, step.degree, chord.type);
      return;
    }
    if ((step.flags & kStepLetter) != 0) resetBassLevels(st);
  }
  putKind<kind>(st, step.character);  // everything else is copied as written
}

// The lengths of the voices when a beat begins.
using VoiceLengths = std::array<std::size_t, kVoiceCount>;

// A beat may read kMaxBeatPatternChars pattern characters, and its voices get room for what
// it may write before it is stopped (beatTooLong) and for the bar's close.
template <PatternKind kind>
VoiceLengths beatStart(CompilerState& st) {
  st.patternReadLimit = st.patternCharsRead + kMaxBeatPatternChars;
  constexpr VoiceRange voices = voicesOf(kind);
  VoiceLengths lengths{};
  for (int v = voices.first; v < voices.end; ++v) {
    VoiceLine& line = st.voices[static_cast<std::size_t>(v)];
    reserveVoice(line, kMaxBeatChars + kMaxStepChars + kMaxCloseChars);
    lengths[static_cast<std::size_t>(v)] = line.size;
  }
  return lengths;
}

// A beat that has added more than kMaxBeatChars to a voice of the kind.
template <PatternKind kind>
bool beatTooLong(const CompilerState& st, const VoiceLengths& start) {
  constexpr VoiceRange voices = voicesOf(kind);
  for (int v = voices.first; v < voices.end; ++v) {
    auto i = static_cast<std::size_t>(v);
    if (st.voices[i].size - start[i] > kMaxBeatChars) return true;
  }
  return false;
}

void restBar(CompilerState& st, PatternKind kind, int ticks) {
  VoiceRange voices = voicesOf(kind);
  for (int v = voices.first; v < voices.end; ++v) fillRests(st, v, ticks);
  st.marks[kind].restFilled = true;
}

// The mark of the last group, unless the bar was rests or ends on a group of quarters.
template <PatternKind kind>
void closeGroup(CompilerState& st) {
  const MarkState& marks = st.marks[kind];
  if (!marks.restFilled && marks.groupTicks < kQuarterTicks) putMark<kind>(st, 0);
}

// A dot adds half the token's duration; when that no longer fits into the bar, the dot is
// dropped and the token's duration becomes what is left, which ends the beat.
template <PatternKind kind>
void applyDot(CompilerState& st, int remaining, int& credit) {
  st.marks[kind].dotPending = false;
  int half = st.tokenTicks / 2;
  if (remaining + credit >= half) {
    credit -= half;
    putKind<kind>(st, '.');
    return;
  }
  st.tokenTicks = half + remaining;
  putMark<kind>(st, st.tokenTicks);
  credit = 0;
}

// The loop is made once for each kind, so that the kind's tests are decided when it is
// compiled rather than for every pattern character.
template <PatternKind kind>
void playBar(CompilerState& st, int count) {
  MarkState& marks = st.marks[kind];
  marks.groupTicks = kQuarterTicks;
  nextPatternBar(st, kind);
  int remaining = count;  // ticks of the bar not yet credited to a beat
  int credit = 0;         // ticks of the current beat still to fill; below 0 after an overrun
  std::size_t beats = 0;  // beats begun, and chords read
  bool rests = false;     // the bar ended in rests
  while (remaining > 0 && !rests) {
    PlacedChord chord;
    if constexpr (kind != kRhythm) {
      const BeatChord& read = beatChord(st, beats);
      chord = PlacedChord{placeRoot(kind, read.root, st.relativeChords, st.key), read.type};
    }
    ++beats;
    int beat = std::min(remaining, kQuarterTicks);
    remaining -= beat;
    credit += beat;
    const VoiceLengths start = beatStart<kind>(st);
    while (credit > 0) {
      const PatternStep* step = takeStep<kind>(st);
      // No duration character within reach, or a beat that reads or writes past its
      // limits: the rest of the bar is rests.
      if (step == nullptr) break;
      // Most tokens continue the group; only a change of duration calls for a mark.
      if (st.tokenTicks != marks.groupTicks) putMark<kind>(st, st.tokenTicks);
      if ((step->flags & kStepTakesTicks) != 0) credit -= st.tokenTicks;
      runStep<kind>(st, *step, chord);
      marks.restFilled = false;
      if (marks.dotPending) applyDot<kind>(st, remaining, credit);
      if (credit > 0 && beatTooLong<kind>(st, start)) break;
    }
    if (credit > 0) {
      closeGroup<kind>(st);
      restBar(st, kind, remaining + credit);
      rests = true;
    }
  }
  if (!rests) closeGroup<kind>(st);
  // Only the chord voices carry the chord in force on into the next bar.
  if constexpr (kind == kChord) takeChordInForce(st, beats);
}

}  // namespace

char nextPatternToken(CompilerState& st, PatternKind kind) {
  const PatternStep* step = nullptr;
  switch (kind) {
    case kChord:
      step = takeStep<kChord>(st);
      break;
    case kBass:
      step = takeStep<kBass>(st);
      break;
    default:
      step = takeStep<kRhythm>(st);
      break;
  }
  return step != nullptr ? step->character : '\0';
}

void markDuration(CompilerState& st, PatternKind kind, int ticks) {
  MarkState& marks = st.marks[kind];
  int group = marks.groupTicks;
  marks.groupTicks = static_cast<int16_t>(ticks);
  if (ticks == group) return;
  for (char c : markOf(group)) appendKindVoices(st, kind, c, 1);
}

void fillRests(CompilerState& st, int voice, int ticks) {
  if (ticks >= kQuarterTicks) {
    appendVoice(st, voice, '0', ticks / kQuarterTicks);
    ticks %= kQuarterTicks;
  }
  struct Rest {
    int ticks;
    const char* text;
  };
  static constexpr Rest shorter[] = {
      {kEighthTicks, " 0/"}, {kSixteenthTicks, " 0//"}, {kThirtySecondTicks, " 0///"}};
  for (const Rest& rest : shorter) {
    if (ticks < rest.ticks) continue;
    for (const char* p = rest.text; *p != '\0'; ++p) appendVoice(st, voice, *p, 1);
    ticks -= rest.ticks;
  }
}

void fillBar(CompilerState& st, PatternKind kind, int count) {
  st.step = st.stepEnd = nullptr;
  st.idleBarLoads = 0;
  // The pattern bar that starts the bar is held to the same reading limit as a beat.
  st.patternReadLimit = st.patternCharsRead + kMaxBeatPatternChars;
  if (st.styleLoaded && st.patterns[kind].playable) {
    switch (kind) {
      case kChord:
        playBar<kChord>(st, count);
        break;
      case kBass:
        playBar<kBass>(st, count);
        break;
      default:
        playBar<kRhythm>(st, count);
        break;
    }
  } else {
    restBar(st, kind, count);
  }
  st.patternReadLimit = UINT64_MAX;
  appendKindVoices(st, kind, '|', 1);
}

}  // namespace kztr
