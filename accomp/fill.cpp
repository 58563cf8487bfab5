// The bar-filling loop shared by the chord, bass and rhythm generators. It walks a bar beat
// by beat, hands the characters of the kind's pattern tokens to the generator's token
// action, takes the duration characters' ticks from the beat, writes the group marks and
// dots, and closes the bar with '|'. Without a playable style the bar is rests.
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
struct BeatChord {
  int8_t root = 0;
  uint8_t type = 0;
};

// The voices of a kind are neighbours in voiceTable order.
struct VoiceRange {
  int first;
  int end;
};

VoiceRange voicesOf(PatternKind kind) {
  switch (kind) {
    case kChord:
      return {kM6, kM9 + 1};
    case kBass:
      return {kM11, kM12 + 1};
    case kRhythm:
      return {kM10, kM10 + 1};
    default:
      return {0, 0};
  }
}

// The characters that end the characters of a token: a space, or the start of its marks.
bool endsToken(char c) {
  return c == ' ' || c == 'T' || c == 't' || c == '/';
}

// The durations that pattern tokens take in triplets: a 'T' quarter, halved by one or two '/'.
bool isTripletTicks(int ticks) {
  return ticks == kTripletQuarterTicks || ticks == kTripletQuarterTicks / 2 ||
         ticks == kTripletQuarterTicks / 4;
}

// Halving a duration stops at 1 tick, so that every duration character takes time.
int halve(int ticks) {
  return ticks > 1 ? ticks / 2 : 1;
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
  st.patternCursor = 0;
  return !st.patternBar.empty();
}

// Takes the next token of the pattern bar as the pending characters and sets its duration
// from the marks after it. A token without characters leaves nothing pending.
void readToken(CompilerState& st) {
  const std::string& bar = st.patternBar;
  std::size_t& at = st.patternCursor;
  while (at < bar.size() && bar[at] == ' ') ++at;
  st.tokenAt = at;
  while (at < bar.size() && !endsToken(bar[at])) ++at;
  st.tokenEnd = at;
  st.tokenTicks = kQuarterTicks;
  if (at >= bar.size()) return;
  char stop = bar[at++];
  if (stop == ' ') return;
  st.tokenTicks = stop == '/' ? halve(kQuarterTicks) : kTripletQuarterTicks;
  for (; at < bar.size() && bar[at] == '/'; ++at) st.tokenTicks = halve(st.tokenTicks);
}

int8_t placeRoot(PatternKind kind, int root, bool relativeChords, int8_t key) {
  if (kind == kChord) {
    int8_t placed = static_cast<int8_t>(relativeChords ? root - 1 : root - (key - 1));
    return placed < 1 ? static_cast<int8_t>(placed + 12) : placed;
  }
  int8_t placed = static_cast<int8_t>(relativeChords ? root - 2 : root - key);
  return placed < 0 ? static_cast<int8_t>(placed + 12) : placed;
}

BeatChord readBeatChord(CompilerState& st, PatternKind kind) {
  if (kind != kChord && kind != kBass) return {};
  BeatChord chord;
  int root = parseChordSymbol(st, chord.type);
  chord.root = placeRoot(kind, root, st.relativeChords, st.key);
  return chord;
}

void runTokenAction(CompilerState& st, PatternKind kind, char c, const BeatChord& chord) {
  switch (kind) {
    case kChord:
      chordTokenAction(st, c, chord.root, chord.type);
      break;
    case kBass:
      bassTokenAction(st, c, chord.root, chord.type);
      break;
    case kRhythm:
      appendVoice(st, kM10, c, 1);  // rhythm characters are copied as written
      break;
    default:
      break;
  }
}

// The lengths of the voices when a beat begins.
using VoiceLengths = std::array<std::size_t, kVoiceCount>;

VoiceLengths beatStart(CompilerState& st) {
  st.patternReadLimit = st.patternCharsRead + kMaxBeatPatternChars;
  VoiceLengths lengths{};
  for (std::size_t v = 0; v < lengths.size(); ++v) lengths[v] = st.voices[v].size();
  return lengths;
}

// A beat that has added more than kMaxBeatChars to a voice of the kind.
bool beatTooLong(const CompilerState& st, PatternKind kind, const VoiceLengths& start) {
  VoiceRange voices = voicesOf(kind);
  for (auto v = static_cast<std::size_t>(voices.first); v < static_cast<std::size_t>(voices.end);
       ++v) {
    if (st.voices[v].size() - start[v] > kMaxBeatChars) return true;
  }
  return false;
}

void restBar(CompilerState& st, PatternKind kind, int ticks) {
  VoiceRange voices = voicesOf(kind);
  for (int v = voices.first; v < voices.end; ++v) fillRests(st, v, ticks);
  st.marks[kind].restFilled = true;
}

// The mark of the last group, unless the bar was rests or ends on a group of quarters.
void closeGroup(CompilerState& st, PatternKind kind) {
  const MarkState& marks = st.marks[kind];
  if (!marks.restFilled && marks.groupTicks < kQuarterTicks) markDuration(st, kind, 0);
}

// A dot adds half the token's duration; when that no longer fits into the bar, the dot is
// dropped and the token's duration becomes what is left, which ends the beat.
void applyDot(CompilerState& st, PatternKind kind, int remaining, int& credit) {
  st.marks[kind].dotPending = false;
  int half = st.tokenTicks / 2;
  if (remaining + credit >= half) {
    credit -= half;
    appendKindVoices(st, kind, '.', 1);
    return;
  }
  st.tokenTicks = half + remaining;
  markDuration(st, kind, st.tokenTicks);
  credit = 0;
}

// nextPatternToken for a kind fixed when it is compiled; the bar loop below calls it.
template <PatternKind kind>
char takeToken(CompilerState& st) {
  while (st.tokenAt >= st.tokenEnd) {
    if (st.patternCursor >= st.patternBar.size() && !loadTokenBar(st, kind)) return '\0';
    readToken(st);
  }
  char c = st.patternBar[st.tokenAt++];
  if (st.tokenAt < st.tokenEnd && st.patternBar[st.tokenAt] == '.') {
    ++st.tokenAt;
    st.marks[kind].dotPending = true;
  }
  if (isDurationChar(kind, c)) st.idleBarLoads = 0;
  return c;
}

// The loop is made once for each kind, so that the kind's tests are decided when it is
// compiled rather than for every pattern character.
template <PatternKind kind>
void playBar(CompilerState& st, int count) {
  MarkState& marks = st.marks[kind];
  marks.groupTicks = kQuarterTicks;
  nextPatternBar(st, kind);
  st.patternCursor = 0;
  int remaining = count;  // ticks of the bar not yet credited to a beat
  int credit = 0;         // ticks of the current beat still to fill; below 0 after an overrun
  while (remaining > 0) {
    BeatChord chord = readBeatChord(st, kind);
    int beat = std::min(remaining, kQuarterTicks);
    remaining -= beat;
    credit += beat;
    const VoiceLengths start = beatStart(st);
    while (credit > 0) {
      char c = takeToken<kind>(st);
      // No duration character within reach, or a beat that reads or writes past its
      // limits: the rest of the bar is rests.
      if (c == '\0') break;
      // Most tokens continue the group; only a change of duration calls for a mark.
      if (st.tokenTicks != marks.groupTicks) markDuration(st, kind, st.tokenTicks);
      if (isDurationChar(kind, c)) credit -= st.tokenTicks;
      runTokenAction(st, kind, c, chord);
      marks.restFilled = false;
      if (marks.dotPending) applyDot(st, kind, remaining, credit);
      if (credit > 0 && beatTooLong(st, kind, start)) break;
    }
    if (credit > 0) {
      closeGroup(st, kind);
      restBar(st, kind, remaining + credit);
      return;
    }
  }
  closeGroup(st, kind);
}

}  // namespace

char nextPatternToken(CompilerState& st, PatternKind kind) {
  switch (kind) {
    case kChord:
      return takeToken<kChord>(st);
    case kBass:
      return takeToken<kBass>(st);
    default:
      return takeToken<kRhythm>(st);
  }
}

void markDuration(CompilerState& st, PatternKind kind, int ticks) {
  MarkState& marks = st.marks[kind];
  int group = marks.groupTicks;
  marks.groupTicks = static_cast<int16_t>(ticks);
  // A group of no ticks has been closed already (its mark written), so it gets nothing.
  if (ticks == group || group <= 0) return;
  if (isTripletTicks(group)) appendKindVoices(st, kind, 'T', 1);
  for (; group < kTripletQuarterTicks; group *= 2) appendKindVoices(st, kind, '/', 1);
  appendKindVoices(st, kind, ' ', 1);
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
  // The chord voices and the bass read the bar's chords from its start; only the chord
  // voices carry the chord in force on into the next bar.
  if (kind != kRhythm) st.chordPos = 0;
  const int8_t chordRoot = st.chordRoot;
  const uint8_t chordType = st.chordType;
  st.tokenAt = st.tokenEnd = 0;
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
  if (kind == kBass) {
    st.chordRoot = chordRoot;
    st.chordType = chordType;
  }
}

}  // namespace kztr
