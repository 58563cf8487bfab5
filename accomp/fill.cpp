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
#include <cstdint>
#include <cstring>
#include <functional>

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
bool loadTokenBar(StyleState& style, PatternKind kind) {
  if (style.patternCharsRead > style.patternReadLimit) return false;
  if (static_cast<std::size_t>(style.idleBarLoads) > cycleLength(style.patterns[kind]))
    return false;
  ++style.idleBarLoads;
  nextPatternBar(style, kind);
  return !style.patternBar.empty();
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

TokenReader readerOf(const StyleState& style) {
  return TokenReader{style.step, style.stepEnd, style.tokenTicks, style.idleBarLoads};
}

void keepReader(StyleState& style, const TokenReader& reader) {
  style.step = reader.step;
  style.stepEnd = reader.stepEnd;
  style.tokenTicks = reader.tokenTicks;
  style.idleBarLoads = reader.idleBarLoads;
}

// Loads pattern bars until one has steps; `loaded` is false when none is within reach.
struct LoadedSteps {
  TokenReader reader;
  bool loaded = false;
};

LoadedSteps loadSteps(StyleState& style, PatternKind kind, TokenReader reader) {
  keepReader(style, reader);
  while (style.step == style.stepEnd) {
    if (!loadTokenBar(style, kind)) return LoadedSteps{readerOf(style), false};
  }
  return LoadedSteps{readerOf(style), true};
}

// The next step of the kind's tokens, or none when the list yields no duration character
// within reach. A step that starts a token sets the token's duration.
template <PatternKind kind>
const PatternStep* takeStep(StyleState& style, TokenReader& reader) {
  if (reader.step == reader.stepEnd) {
    LoadedSteps next = loadSteps(style, kind, reader);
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
bool beatTooLong(const GeneratedVoices& generated, BarPlay& play) {
  if (++play.beatSteps <= static_cast<int>(kMaxBeatChars / kMaxStepChars)) return false;
  constexpr VoiceRange voices = voicesOf(kind);
  for (int v = voices.first; v < voices.end; ++v) {
    auto i = static_cast<std::size_t>(v);
    if (generated[i].size - play.beatStart[i] > kMaxBeatChars) return true;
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
void startGroup(GeneratedVoices& voices, BarPlay& play, int ticks) {
  if (ticks == play.groupTicks) return;
  putMark<kind>(voices, play.groupTicks);
  play.groupTicks = ticks;
}

// The mark of the last group, unless the bar was rests or ends on a group of quarters.
template <PatternKind kind>
void closeGroup(GeneratedVoices& voices, BarPlay& play) {
  MarkState& marks = voices.marks[kind];
  if (play.handedOut) marks.restFilled = false;
  if (!marks.restFilled && play.groupTicks < kQuarterTicks) startGroup<kind>(voices, play, 0);
  marks.groupTicks = static_cast<int16_t>(play.groupTicks);
}

// A dot adds half the token's duration; when that no longer fits into the bar, the dot is
// dropped and the token's duration becomes what is left, which ends the beat.
template <PatternKind kind>
void applyDot(GeneratedVoices& voices, BarPlay& play) {
  int half = play.reader.tokenTicks / 2;
  if (play.remaining + play.credit >= half) {
    play.credit -= half;
    putKind<kind>(voices, '.');
    return;
  }
  play.reader.tokenTicks = half + play.remaining;
  startGroup<kind>(voices, play, play.reader.tokenTicks);
  play.credit = 0;
}

// Hands out the beat's token characters until its credit is used up; false when the bar has
// to end in rests.
template <PatternKind kind>
bool playBeat(CompilerState& st, BarPlay& play, const PlacedChord& chord) {
  while (play.credit > 0) {
    const PatternStep* step = takeStep<kind>(st.style, play.reader);
    // No duration character within reach, or a beat that reads or writes past its
    // limits: the rest of the bar is rests.
    if (step == nullptr) return false;
    startGroup<kind>(st.voices, play, play.reader.tokenTicks);
    if ((step->flags & kStepTakesTicks) != 0) play.credit -= play.reader.tokenTicks;
    runStep<kind>(st, *step, chord);
    play.handedOut = true;
    if ((step->flags & kStepDotted) != 0) applyDot<kind>(st.voices, play);
    if (play.credit > 0 && beatTooLong<kind>(st.voices, play)) return false;
  }
  return true;
}

// The loop is made once for each kind, so that the kind's tests are decided when it is
// compiled rather than for every pattern character. Returns the beats begun.
template <PatternKind kind>
std::size_t playBar(CompilerState& st, int count, const BeatChord* chords) {
  BarPlay play;
  play.remaining = count;
  reserveBar<kind>(st.voices, count);
  nextPatternBar(st.style, kind);
  play.reader = readerOf(st.style);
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
  keepReader(st.style, play.reader);
  closeGroup<kind>(st.voices, play);
  if (rests) restBar(st.voices, kind, play.remaining + play.credit);
  // Only the chord voices carry the chord in force on into the next bar.
  if constexpr (kind == kChord) takeChordInForce(st.chord, play.beats);
  if (rests) {
    appendKindVoices(st.voices, kind, '|', 1);
  } else {
    putKind<kind>(st.voices, '|');  // the bar's room holds its close
  }
  return play.beats;
}

// ---- Bars filled again ----------------------------------------------------------------------
//
// Most bars of a piece repeat the state of a bar before them: the same program bar, chords
// placed alike, marks and octave levels. Each program keeps bars in a small table, two for
// each hash of their key, found with one or two comparisons: a new bar takes the first slot
// of its pair and moves the bar there to the second, so that the pair holds the last two bars
// that met in it. The table stays small enough to stay in the processor's caches.

// The key of a bar of the kind that starts where the program expects the reading, with the
// chords of its beats; false when the bar is not one to keep: off the program, longer than
// kFilledBeats beats, or with a beat whose symbol made a report.
template <PatternKind kind>
bool filledBarKey(const CompilerState& st, const PatternList& list, int count,
                  const BeatChord* chords, FilledBarKey& key) {
  if (!list.program.usable || !list.onProgram || list.atStart) return false;
  const std::size_t beats = beatsOf(count);
  if (count <= 0 || beats > kFilledBeats || count > UINT16_MAX ||
      (list.readLine | list.readPos) > UINT16_MAX || list.nextBar > UINT32_MAX) {
    return false;
  }
  auto byte = [](int value) { return static_cast<uint64_t>(static_cast<uint8_t>(value)); };
  const MarkState& marks = st.voices.marks[kind];
  // The top bit marks a slot in use.
  key[0] = uint64_t{1} << 63 | static_cast<uint64_t>(list.nextBar) << 32 |
           static_cast<uint64_t>(count) << 16 | static_cast<uint16_t>(st.style.tokenTicks);
  key[1] =
      static_cast<uint64_t>(list.readLine) << 48 | static_cast<uint64_t>(list.readPos) << 32 |
      byte((st.options.bassOn ? 4 : 0) | (marks.restFilled ? 8 : 0) | (marks.dotPending ? 16 : 0))
          << 16 |
      static_cast<uint16_t>(marks.groupTicks);
  // The octave levels as they lie in memory, two bytes a voice.
  uint64_t octaves = 0;
  static_assert(sizeof(st.voices.chordOctaves) <= sizeof octaves);
  if constexpr (kind == kChord) {
    std::memcpy(&octaves, st.voices.chordOctaves.data(), sizeof(st.voices.chordOctaves));
  } else if constexpr (kind == kBass) {
    std::memcpy(&octaves, st.voices.bassOctaves.data(), sizeof(st.voices.bassOctaves));
  }
  key[2] = octaves;
  // 32 bits a beat: the root as the kind places it against the key, the type and, for the
  // bass, whether a slash bass is given and where it is placed. The key and the kind of chord
  // line are read only in placing, so a bar in another key that places the same is the same
  // bar.
  std::array<uint32_t, kFilledBeats> placed{};
  static_assert(sizeof placed == 4 * sizeof(uint64_t));
  if constexpr (kind != kRhythm) {
    // Without a report in the bar no beat has one to check.
    const bool reported = !st.chord.chordReports.empty();
    const bool relative = st.chord.relativeChords;
    for (std::size_t beat = 0; beat < beats; ++beat) {
      const BeatChord& chord = chords[beat];
      if (reported && chord.firstReport != chord.endReport) return false;
      uint32_t packed = static_cast<uint32_t>(
          byte(placeRoot(kind, chord.root, relative, st.bar.key)) << 16 | byte(chord.type) << 8);
      if (kind == kBass && chord.bass != 0) {
        packed |= uint32_t{1} << 24 |
                  static_cast<uint32_t>(byte(placeRoot(kind, chord.bass, relative, st.bar.key)));
      }
      placed[beat] = packed;
    }
  }
  std::memcpy(&key[3], placed.data(), sizeof placed);
  return true;
}

// The two slots of the key in the program's table, made at the first bar kept.
FilledBar* filledSlots(PatternProgram& program, const FilledBarKey& key) {
  std::vector<FilledBar>& slots = program.filled.slots;
  if (slots.empty()) slots.resize(kFilledWays << kFilledSlotBits);
  // Each word is multiplied apart, so that the products are made side by side.
  static constexpr FilledBarKey kOdd = {
      0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL, 0xD6E8FEB86659FD93ULL,
      0xFF51AFD7ED558CCDULL, 0xC4CEB9FE1A85EC53ULL, 0x94D049BB133111EBULL};
  uint64_t h = 0;
  for (std::size_t i = 0; i < key.size(); ++i) h += key[i] * kOdd[i];
  return slots.data() + kFilledWays * static_cast<std::size_t>(h >> (64 - kFilledSlotBits));
}

// Word by word: the key was just stored a word at a time, and a load of two words at once
// would have to wait for those stores to reach the cache.
bool sameKey(const FilledBarKey& a, const FilledBarKey& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The kind's octave levels, as many as it has voices that take them.
template <PatternKind kind>
std::array<OctaveState, 4> octavesOf(const GeneratedVoices& voices) {
  std::array<OctaveState, 4> octaves{};
  if constexpr (kind == kChord) {
    octaves = voices.chordOctaves;
  } else if constexpr (kind == kBass) {
    octaves[0] = voices.bassOctaves[0];
    octaves[1] = voices.bassOctaves[1];
  }
  return octaves;
}

template <PatternKind kind>
void setOctaves(GeneratedVoices& voices, const std::array<OctaveState, 4>& octaves) {
  if constexpr (kind == kChord) {
    voices.chordOctaves = octaves;
  } else if constexpr (kind == kBass) {
    voices.bassOctaves[0] = octaves[0];
    voices.bassOctaves[1] = octaves[1];
  }
}

// Writes a kept bar again and leaves the state it left.
template <PatternKind kind>
void writeFilledBar(CompilerState& st, PatternList& list, const FilledBar& bar) {
  constexpr VoiceRange range = voicesOf(kind);
  for (int v = range.first; v < range.end; ++v) {
    VoiceLine& line = st.voices[static_cast<std::size_t>(v)];
    const auto i = static_cast<std::size_t>(v - range.first);
    // The whole slot is copied, which is a few moves; only its length counts.
    reserveVoice(line, kFilledVoiceChars);
    std::memcpy(line.storage.get() + VoiceLine::kHeadRoom + line.size, bar.text[i].data(),
                kFilledVoiceChars);
    line.size += bar.lengths[i];
  }
  list.nextBar = bar.nextBar;
  list.readLine = bar.readLine;
  list.readPos = bar.readPos;
  st.style.patternCharsRead += bar.charsRead;
  // The bar was kept as a place in the program's text, which it lies in.
  st.style.patternBar =
      std::string_view(list.program.text.data() + bar.patternBarAt, bar.patternBarLength);
  st.style.tokenTicks = bar.tokenTicks;
  st.style.idleBarLoads = bar.idleBarLoads;
  st.voices.marks[kind] = bar.marks;
  setOctaves<kind>(st.voices, bar.octaves);
  if constexpr (kind == kChord) takeChordInForce(st.chord, bar.beats);
}

// What the voices of a kind held, and the characters read, before a bar was filled.
struct FillStart {
  std::array<std::size_t, 4> sizes{};
  uint64_t charsRead = 0;
};

template <PatternKind kind>
FillStart fillStart(const CompilerState& st) {
  constexpr VoiceRange range = voicesOf(kind);
  FillStart start;
  for (int v = range.first; v < range.end; ++v) {
    start.sizes[static_cast<std::size_t>(v - range.first)] =
        st.voices[static_cast<std::size_t>(v)].size;
  }
  start.charsRead = st.style.patternCharsRead;
  return start;
}

// Keeps the bar just filled in its slot: what it added to each voice, and the state it left.
// A bar that left the program, or wrote more than a slot holds, is not kept.
template <PatternKind kind>
void keepFilledBar(const CompilerState& st, const PatternList& list, const FilledBarKey& key,
                   const FillStart& start, std::size_t beats, FilledBar& bar) {
  if (!list.onProgram || list.atStart) return;
  // On the program, the last pattern bar taken lies in the program's text.
  const std::string_view programText = list.program.text;
  const char* taken = st.style.patternBar.data();
  if (std::less<const char*>{}(taken, programText.data()) ||
      std::less<const char*>{}(programText.data() + programText.size(), taken)) {
    return;
  }
  constexpr VoiceRange range = voicesOf(kind);
  for (int v = range.first; v < range.end; ++v) {
    const auto i = static_cast<std::size_t>(v - range.first);
    const VoiceLine& line = st.voices[static_cast<std::size_t>(v)];
    const std::size_t length = line.size - start.sizes[i];
    if (length > kFilledVoiceChars) {
      bar.key = FilledBarKey{};
      return;
    }
    // The room that the bar was given holds a whole slot's worth from its start.
    std::memcpy(bar.text[i].data(), line.storage.get() + VoiceLine::kHeadRoom + start.sizes[i],
                kFilledVoiceChars);
    bar.lengths[i] = static_cast<uint8_t>(length);
  }
  bar.key = key;
  bar.beats = static_cast<uint8_t>(beats);
  bar.nextBar = static_cast<uint32_t>(list.nextBar);
  bar.readLine = static_cast<uint32_t>(list.readLine);
  bar.readPos = static_cast<uint32_t>(list.readPos);
  bar.charsRead = static_cast<uint32_t>(st.style.patternCharsRead - start.charsRead);
  // The program's text moves with the program when its style is parked, so the bar is kept
  // as a place in it.
  bar.patternBarAt = static_cast<uint32_t>(taken - programText.data());
  bar.patternBarLength = static_cast<uint32_t>(st.style.patternBar.size());
  bar.tokenTicks = static_cast<int16_t>(st.style.tokenTicks);
  bar.idleBarLoads = static_cast<int16_t>(st.style.idleBarLoads);
  bar.marks = st.voices.marks[kind];
  bar.octaves = octavesOf<kind>(st.voices);
}

// Whether the bar is to be looked up, and the end of a round of lookups.
bool lookingUp(FilledBars& kept) {
  if (kept.paused != 0) {
    --kept.paused;
    return false;
  }
  if (kept.looked == kFilledRound) {
    if (4 * kept.found < kept.looked) kept.paused = kFilledPause;
    kept.looked = kept.found = 0;
    if (kept.paused != 0) return false;
  }
  ++kept.looked;
  return true;
}

template <PatternKind kind>
void fillFromPattern(CompilerState& st, int count) {
  PatternList& list = st.style.patterns[kind];
  const BeatChord* chords = nullptr;  // the chord of each beat, for the chord voices and bass
  if constexpr (kind != kRhythm) chords = chordBeats(st, beatsOf(count));
  FilledBarKey key;
  FilledBars& kept = list.program.filled;
  if (!lookingUp(kept) || !filledBarKey<kind>(st, list, count, chords, key)) {
    playBar<kind>(st, count, chords);
    return;
  }
  FilledBar* slots = filledSlots(list.program, key);
  for (std::size_t way = 0; way < kFilledWays; ++way) {
    if (sameKey(slots[way].key, key)) {
      ++kept.found;
      writeFilledBar<kind>(st, list, slots[way]);
      return;
    }
  }
  // The newest bar takes the first slot; the one there moves on to the second.
  static_assert(kFilledWays == 2);
  slots[1] = slots[0];
  const FillStart start = fillStart<kind>(st);
  const std::size_t beats = playBar<kind>(st, count, chords);
  keepFilledBar<kind>(st, list, key, start, beats, slots[0]);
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
