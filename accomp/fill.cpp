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
  int8_t bass = -1;  // a slash chord's bass note, placed as the bass places roots; -1 none
};

// The mark written after a finished group of a duration, with the space after it: a "T"
// for a triplet duration (16, 8 or 4 ticks) and a '/' for each doubling up to 16. Entry 0
// is the mark of a group of no ticks, which has been closed already: none; the last entry is
// that of a group longer than a triplet quarter: only the space.
struct MarkText {
  char text[kPutWidth] = {};
  uint8_t length = 0;
};

constexpr int kMarkedTicks = kTripletQuarterTicks;

constexpr std::array<MarkText, kMarkedTicks + 2> makeMarks() {
  std::array<MarkText, kMarkedTicks + 2> marks{};
  for (int ticks = 1; ticks <= kMarkedTicks; ++ticks) {
    MarkText& mark = marks[static_cast<std::size_t>(ticks)];
    bool triplet = ticks == kTripletQuarterTicks || ticks == kTripletQuarterTicks / 2 ||
                   ticks == kTripletQuarterTicks / 4;
    if (triplet) mark.text[mark.length++] = 'T';
    for (int g = ticks; g < kTripletQuarterTicks; g *= 2) mark.text[mark.length++] = '/';
    mark.text[mark.length++] = ' ';
  }
  marks[kMarkedTicks + 1].text[marks[kMarkedTicks + 1].length++] = ' ';
  return marks;
}

constexpr std::array<MarkText, kMarkedTicks + 2> kMarks = makeMarks();

const MarkText& markOf(int groupTicks) {
  return kMarks[static_cast<std::size_t>(std::clamp(groupTicks, 0, kMarkedTicks + 1))];
}

// Stores a mark on every voice of the kind, into room made for it.
template <PatternKind kind>
void putMark(GeneratedVoices& lines, int groupTicks) {
  const MarkText& mark = markOf(groupTicks);
  constexpr VoiceRange range = voicesOf(kind);
  for (int v = range.first; v < range.end; ++v) {
    putFixed(lines[static_cast<std::size_t>(v)], mark.text, mark.length);
  }
}

template <PatternKind kind>
void putKind(GeneratedVoices& lines, char c) {
  constexpr VoiceRange range = voicesOf(kind);
  for (int v = range.first; v < range.end; ++v) putVoice(lines[static_cast<std::size_t>(v)], c);
}

// Loads the kind's next pattern bar for the token reader. Fails when the list holds no bar,
// when more bars have passed since the last duration character than the list's whole
// cycle holds (then no bar of the list has one, and the beat could never be filled), and
// when the beat has read more than kMaxBeatPatternChars pattern characters.
bool loadTokenBar(CompilerState& st, PatternKind kind) {
  if (st.style.patternCharsRead > st.style.patternReadLimit) return false;
  if (static_cast<std::size_t>(st.style.idleBarLoads) > cycleLength(st.style.patterns[kind]))
    return false;
  ++st.style.idleBarLoads;
  nextPatternBar(st.style, kind);
  return !st.style.patternBar.empty();
}

// The token reader's place, which the bar loop keeps apart from the run state: the steps of
// the pattern bar not yet handed out, the duration of the token being handed out, and the
// bars loaded since the last duration character.
struct TokenReader {
  const PatternStep* step = nullptr;
  const PatternStep* stepEnd = nullptr;
  int tokenTicks = kQuarterTicks;
  int idleBarLoads = 0;
};

TokenReader readerOf(const CompilerState& st) {
  return TokenReader{st.style.step, st.style.stepEnd, st.style.tokenTicks, st.style.idleBarLoads};
}

void keepReader(CompilerState& st, const TokenReader& reader) {
  st.style.step = reader.step;
  st.style.stepEnd = reader.stepEnd;
  st.style.tokenTicks = reader.tokenTicks;
  st.style.idleBarLoads = reader.idleBarLoads;
}

// Loads pattern bars until one has steps; `loaded` is false when none is within reach.
struct LoadedSteps {
  TokenReader reader;
  bool loaded = false;
};

LoadedSteps loadSteps(CompilerState& st, PatternKind kind, TokenReader reader) {
  keepReader(st, reader);
  while (st.style.step == st.style.stepEnd) {
    if (!loadTokenBar(st, kind)) return LoadedSteps{readerOf(st), false};
  }
  return LoadedSteps{readerOf(st), true};
}

// The next step of the kind's tokens, or none when the list yields no duration character
// within reach. A step that starts a token sets the token's duration.
template <PatternKind kind>
const PatternStep* takeStep(CompilerState& st, TokenReader& reader) {
  if (reader.step == reader.stepEnd) {
    LoadedSteps next = loadSteps(st, kind, reader);
    reader = next.reader;
    if (!next.loaded) return nullptr;
  }
  const PatternStep* step = reader.step++;
  if ((step->flags & kStepStartsToken) != 0) reader.tokenTicks = step->ticks;
  if ((step->flags & kStepTakesTicks) != 0) reader.idleBarLoads = 0;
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
      writeChord(st.voices, chord.root, chord.type, st.options.bassOn);
      return;
    }
    if ((step.flags & kStepLetter) != 0) resetChordLevels(st.voices);
  } else if constexpr (kind == kBass) {
    if ((step.flags & kStepNote) != 0) {
      // A slash chord's bass note takes the place of the pattern's 1.
      if (step.degree == 0 && chord.bass >= 0) {
        writeBassNote(st.voices, chord.bass, 0, 0);
      } else {
        writeBassNote(st.voices, chord.root, step.degree, chord.type);
      }
      return;
    }
    if ((step.flags & kStepLetter) != 0) resetBassLevels(st.voices);
  }
  putKind<kind>(st.voices, step.character);  // everything else is copied as written
}

// The working values of one styled bar of a kind, apart from the run state, where the bar
// loop keeps them while it writes.
struct BarPlay {
  int remaining = 0;               // ticks of the bar not yet credited to a beat
  int credit = 0;                  // ticks of the current beat still to fill; below 0 after
                                   // an overrun
  int groupTicks = kQuarterTicks;  // duration of the note group being written
  std::size_t beats = 0;           // beats begun, and chords read
  int beatSteps = 0;               // steps of the current beat
  bool handedOut = false;          // a token character was handed to the action
  TokenReader reader;              // where the kind's tokens are read
  std::array<std::size_t, kVoiceCount> beatStart{};  // the voices' lengths when the beat began
};

// A beat writes at most kMaxBeatChars and the step that passes them before it is stopped
// (beatTooLong), so a bar's voices get room for that much in each beat and for the close.
// The beats of a bar: one for each quarter, the last one perhaps shorter.
std::size_t beatsOf(int count) {
  return static_cast<std::size_t>(std::max(0, count + kQuarterTicks - 1) / kQuarterTicks);
}

template <PatternKind kind>
void reserveBar(GeneratedVoices& lines, int count) {
  const std::size_t beats = beatsOf(count);
  constexpr VoiceRange range = voicesOf(kind);
  for (int v = range.first; v < range.end; ++v) {
    reserveVoice(lines[static_cast<std::size_t>(v)],
                 beats * (kMaxBeatChars + kMaxStepChars) + kMaxCloseChars + kPutWidth);
  }
}

// A beat may read kMaxBeatPatternChars pattern characters.
template <PatternKind kind>
void startBeat(CompilerState& st, BarPlay& play) {
  st.style.patternReadLimit = st.style.patternCharsRead + kMaxBeatPatternChars;
  play.beatSteps = 0;
  constexpr VoiceRange voices = voicesOf(kind);
  for (int v = voices.first; v < voices.end; ++v) {
    play.beatStart[static_cast<std::size_t>(v)] = st.voices[static_cast<std::size_t>(v)].size;
  }
}

// A beat that has added more than kMaxBeatChars to a voice of the kind. No step adds more
// than kMaxStepChars, so a beat of fewer steps than fit into kMaxBeatChars is not looked at.
template <PatternKind kind>
bool beatTooLong(const CompilerState& st, BarPlay& play) {
  if (++play.beatSteps <= static_cast<int>(kMaxBeatChars / kMaxStepChars)) return false;
  constexpr VoiceRange voices = voicesOf(kind);
  for (int v = voices.first; v < voices.end; ++v) {
    auto i = static_cast<std::size_t>(v);
    if (st.voices[i].size - play.beatStart[i] > kMaxBeatChars) return true;
  }
  return false;
}

// Appends rests worth the ticks, rounded down to a multiple of 3, to one voice.
void fillRests(GeneratedVoices& voices, int voice, int ticks) {
  if (ticks >= kQuarterTicks) {
    appendVoice(voices, voice, '0', ticks / kQuarterTicks);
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
    for (const char* p = rest.text; *p != '\0'; ++p) appendVoice(voices, voice, *p, 1);
    ticks -= rest.ticks;
  }
}

void restBar(GeneratedVoices& voices, PatternKind kind, int ticks) {
  const VoiceRange range = voicesOf(kind);
  for (int v = range.first; v < range.end; ++v) fillRests(voices, v, ticks);
  voices.marks[kind].restFilled = true;
}

// A change of duration closes the group being written with its mark.
template <PatternKind kind>
void startGroup(CompilerState& st, BarPlay& play, int ticks) {
  if (ticks == play.groupTicks) return;
  putMark<kind>(st.voices, play.groupTicks);
  play.groupTicks = ticks;
}

// The mark of the last group, unless the bar was rests or ends on a group of quarters.
template <PatternKind kind>
void closeGroup(CompilerState& st, BarPlay& play) {
  MarkState& marks = st.voices.marks[kind];
  if (play.handedOut) marks.restFilled = false;
  if (!marks.restFilled && play.groupTicks < kQuarterTicks) startGroup<kind>(st, play, 0);
  marks.groupTicks = static_cast<int16_t>(play.groupTicks);
}

// A dot adds half the token's duration; when that no longer fits into the bar, the dot is
// dropped and the token's duration becomes what is left, which ends the beat.
template <PatternKind kind>
void applyDot(CompilerState& st, BarPlay& play) {
  int half = play.reader.tokenTicks / 2;
  if (play.remaining + play.credit >= half) {
    play.credit -= half;
    putKind<kind>(st.voices, '.');
    return;
  }
  play.reader.tokenTicks = half + play.remaining;
  startGroup<kind>(st, play, play.reader.tokenTicks);
  play.credit = 0;
}

// Hands out the beat's token characters until its credit is used up; false when the bar has
// to end in rests.
template <PatternKind kind>
bool playBeat(CompilerState& st, BarPlay& play, const PlacedChord& chord) {
  while (play.credit > 0) {
    const PatternStep* step = takeStep<kind>(st, play.reader);
    // No duration character within reach, or a beat that reads or writes past its
    // limits: the rest of the bar is rests.
    if (step == nullptr) return false;
    startGroup<kind>(st, play, play.reader.tokenTicks);
    if ((step->flags & kStepTakesTicks) != 0) play.credit -= play.reader.tokenTicks;
    runStep<kind>(st, *step, chord);
    play.handedOut = true;
    if ((step->flags & kStepDotted) != 0) applyDot<kind>(st, play);
    if (play.credit > 0 && beatTooLong<kind>(st, play)) return false;
  }
  return true;
}

// The loop is made once for each kind, so that the kind's tests are decided when it is
// compiled rather than for every pattern character.
template <PatternKind kind>
void fillFromPattern(CompilerState& st, int count) {
  BarPlay play;
  play.remaining = count;
  reserveBar<kind>(st.voices, count);
  nextPatternBar(st.style, kind);
  play.reader = readerOf(st);
  const BeatChord* chords = nullptr;  // the chord of each beat, for the chord voices and bass
  if constexpr (kind != kRhythm) chords = chordBeats(st, beatsOf(count));
  bool rests = false;  // the bar ended in rests
  while (play.remaining > 0 && !rests) {
    PlacedChord chord;
    if constexpr (kind != kRhythm) {
      const BeatChord& read = chords[play.beats];
      reportBeat(st, read);
      chord = PlacedChord{placeRoot(kind, read.root, st.chord.relativeChords, st.bar.key),
                          read.type, -1};
      if (kind == kBass && read.bass != 0) {
        chord.bass = placeRoot(kind, read.bass, st.chord.relativeChords, st.bar.key);
      }
    }
    ++play.beats;
    int beat = std::min(play.remaining, kQuarterTicks);
    play.remaining -= beat;
    play.credit += beat;
    startBeat<kind>(st, play);
    rests = !playBeat<kind>(st, play, chord);
  }
  keepReader(st, play.reader);
  closeGroup<kind>(st, play);
  if (rests) restBar(st.voices, kind, play.remaining + play.credit);
  // Only the chord voices carry the chord in force on into the next bar.
  if constexpr (kind == kChord) takeChordInForce(st.chord, play.beats);
  if (rests) {
    appendKindVoices(st.voices, kind, '|', 1);
  } else {
    putKind<kind>(st.voices, '|');  // the bar's room holds its close
  }
}

}  // namespace

std::string_view groupMark(int groupTicks) {
  const MarkText& mark = markOf(groupTicks);
  return {mark.text, mark.length};
}

void fillBar(CompilerState& st, PatternKind kind, int count) {
  st.style.step = st.style.stepEnd = nullptr;
  st.style.idleBarLoads = 0;
  // The pattern bar that starts the bar is held to the same reading limit as a beat.
  st.style.patternReadLimit = st.style.patternCharsRead + kMaxBeatPatternChars;
  if (st.style.styleLoaded && st.style.patterns[kind].playable) {
    switch (kind) {
      case kChord:
        fillFromPattern<kChord>(st, count);
        break;
      case kBass:
        fillFromPattern<kBass>(st, count);
        break;
      default:
        fillFromPattern<kRhythm>(st, count);
        break;
    }
  } else {
    restBar(st.voices, kind, count);
    appendKindVoices(st.voices, kind, '|', 1);
  }
  st.style.patternReadLimit = UINT64_MAX;
}

}  // namespace kztr
