// Shared types of the kztr score compiler: the run's state, score lines, line ids,
// the tick constants, the semitone numbering and the limits a user can meet.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kztr {

class FileSystem;
class OutputFile;
class OutputSet;

// ---- Limits the user can meet -------------------------------------------------------------

constexpr std::size_t kMaxLineChars = 88;       // score and style line text, without its line end
constexpr std::size_t kLineReadChars = 89;      // one read piece: a line and its newline
constexpr std::size_t kMaxNameChars = 75;       // a file name before its extension
constexpr std::size_t kMaxStyleNameChars = 15;  // an R= value before ".BCD"
constexpr std::size_t kVoiceFlushChars = 76;    // a voice line longer than this is written out
constexpr int kMaxVoiceId = 12;                 // M12, the highest voice; also of `.copy` ranges
// Guards against runaway output and work: one beat may add at most kMaxBeatChars characters
// to a generated voice and read at most kMaxBeatPatternChars pattern characters, and one
// style may hold at most kMaxSettingsChars characters of settings groups, brackets included.
constexpr std::size_t kMaxBeatChars = 128;
constexpr std::size_t kMaxBeatPatternChars = 1024;
constexpr std::size_t kMaxSettingsChars = 256;

// ---- Durations ----------------------------------------------------------------------------

constexpr int kQuarterTicks = 24;
constexpr int kEighthTicks = 12;
constexpr int kSixteenthTicks = 6;
constexpr int kThirtySecondTicks = 3;
constexpr int kTripletQuarterTicks = 16;
constexpr int kStartBarTicks = 96;  // 4/4

// ---- Semitone numbering -------------------------------------------------------------------
// Letter names: A 2, B 4, C 5, D 7, E 9, F 10, G 12; '#' adds 1, '@' takes 1.

constexpr int8_t kKeyOfC = 5;

// Semitone number of a letter 'A'..'G' (either case), or 0 when it is no letter name.
constexpr int8_t letterNumber(char c) {
  constexpr int8_t numbers[7] = {2, 4, 5, 7, 9, 10, 12};
  const char lower = static_cast<char>(c | 0x20);  // 'A'..'G' and 'a'..'g' alike
  if (lower < 'a' || lower > 'g') return 0;
  return numbers[lower - 'a'];
}

// ---- Separators ---------------------------------------------------------------------------
// '|' and ':' separate the bars of score lines and pattern lines. find_first_of with a set
// would search the set once for every character of the text; two searches for one character
// each run over the text in vector steps.

inline bool isSeparator(char c) {
  return c == '|' || c == ':';
}

// The first '|' or ':' at or after `from`, or npos.
inline std::size_t findSeparator(std::string_view text, std::size_t from = 0) {
  std::size_t bar = text.find('|', from);
  std::size_t colon =
      text.substr(0, bar == std::string_view::npos ? text.size() : bar).find(':', from);
  return colon != std::string_view::npos ? colon : bar;
}

// The first character at or after `from` that is no separator, or npos.
inline std::size_t skipSeparators(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (!isSeparator(text[i])) return i;
  }
  return std::string_view::npos;
}

// ---- Line ids -----------------------------------------------------------------------------

using LineId = int;
constexpr LineId kChordLineId = 0;      // `A` or `AR`
constexpr LineId kUnknownLineId = 100;  // not a line the compiler knows

// ---- Voices -------------------------------------------------------------------------------
// The voice lines M1 to M12 by their ids: the hand-written voices, then the generated ones.

enum class VoiceGroup { kNone, kMelody, kChord, kRhythm, kBass };

constexpr LineId kFirstMelodyVoice = 1;  // M1..M5, written in the score
constexpr LineId kLastMelodyVoice = 5;
constexpr LineId kFirstChordVoice = 6;  // M6..M9, the chord voices
constexpr LineId kLastChordVoice = 9;
constexpr LineId kRhythmVoice = 10;     // M10, the rhythm line
constexpr LineId kFirstBassVoice = 11;  // M11 and M12, the bass lines
constexpr LineId kLastBassVoice = 12;

inline VoiceGroup voiceGroup(LineId id) {
  if (id >= kFirstMelodyVoice && id <= kLastMelodyVoice) return VoiceGroup::kMelody;
  if (id >= kFirstChordVoice && id <= kLastChordVoice) return VoiceGroup::kChord;
  if (id == kRhythmVoice) return VoiceGroup::kRhythm;
  if (id >= kFirstBassVoice && id <= kLastBassVoice) return VoiceGroup::kBass;
  return VoiceGroup::kNone;
}

// The General MIDI program a voice starts with when the piece sets none, 1 to 128.
inline int defaultProgram(int voice) {
  switch (voiceGroup(voice)) {
    case VoiceGroup::kChord:
      return 49;
    case VoiceGroup::kBass:
      return voice == kFirstBassVoice ? 33 : 34;
    default:
      return 1;
  }
}

// ---- Score ------------------------------------------------------------------------------

constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

// The texts of the score's lines as the compile reaches them: read forward from the file as
// the walk asks for later lines, and let go once their blocks are compiled. A text stays where
// it is until its line is let go. score/reader.h makes them.
class ScoreSource {
 public:
  virtual ~ScoreSource() = default;
  // The text of line `line`, which is not let go.
  std::string_view line(std::size_t line) {
    std::size_t at = line - first_;
    return at < size_ ? lines_[at] : reach(line);
  }
  // Lets go of the lines before `first`, but for `keep` and `keepToo` (kNoLine for none),
  // which stay where they are.
  virtual void letGoBefore(std::size_t first, std::size_t keep, std::size_t keepToo) = 0;
  // Reads on to the end of the file, which must be the file as it was counted, or the run ends.
  virtual void finish() {}

 protected:
  // A line not in lines_: one still to be read, or one kept.
  virtual std::string_view reach(std::size_t line) = 0;
  // The lines in reach: line first_ + i at lines_[i] for i below size_.
  std::size_t first_ = 0;
  const std::string_view* lines_ = nullptr;
  std::size_t size_ = 0;
};

// The score, in file order. Previous and next lines are the neighbours by index; the line at
// index i is line i + 1 of the file.
struct ScoreList {
  std::size_t count = 0;                // lines of the score; readScore
  std::unique_ptr<ScoreSource> source;  // their texts; readScore

  bool empty() const { return count == 0; }
  std::size_t size() const { return count; }
  std::string_view lineText(std::size_t i) const { return source->line(i); }
  static uint32_t lineNumber(std::size_t i) { return static_cast<uint32_t>(i + 1); }
  // The lines of the blocks compiled go, but for the lines that the chord in force and the
  // checks still name.
  void letGoBefore(std::size_t first, std::size_t keep, std::size_t keepToo) const {
    if (source) source->letGoBefore(first, keep, keepToo);
  }
};

// ---- Messages -----------------------------------------------------------------------------

// The layout of the compiler's messages: its own, or FILE:LINE:COL: error: TEXT with the
// source line and a caret under the fault, the form that editors jump to.
enum class DiagnosticForm : uint8_t { kPlain, kGnu };
// Checks for mistakes that the compile passes in silence: off, warnings, or errors.
// kCount: the checks of the mistakes that lose music run without a word, to be counted.
enum class LintMode : uint8_t { kOff, kWarn, kError, kCount };

// The mistakes that lose music in silence, as the end of a run counts them.
enum LostMusic : int {
  kBlockWithoutBlankLine = 0,
  kChordLineNeverRead,
  kChordNeverHeard,
  kLostKinds
};

// A melody line of a block besides its master line, as the lint checks walk its bars.
struct LintVoice {
  std::size_t line = 0;    // index in score
  int id = 0;              // its voice, 1 to 5
  std::size_t cursor = 0;  // bar cursor in its text
  uint32_t bars = 0;       // bars taken so far
};

// A chord symbol that the chord voices meet holding the chord before it, until a chord voice
// strikes while it is in force or the next symbol of other tones comes.
struct LintHeldOver {
  std::size_t line = kNoLine;  // its chord line, index in score; kNoLine when there is none
  std::size_t at = 0;          // its offset in that line
  uint32_t bar = 0;            // the master bar it is met in
  std::string_view symbol;     // as the chord line writes it
};

// What the lint checks keep about the block being compiled.
struct LintState {
  std::vector<LintVoice> voices;  // the other melody lines of the block; walkBlock
  uint32_t chordBars = 0;         // bars the chord line has given in this block; compileScore
  LintHeldOver heldOver;          // the chord change waiting for a chord voice to strike;
                                  // carried from bar to bar and block to block
  uint16_t sounding = 0;  // the pitch classes (bit 0 for C) of the chord note still sounding at
                          // the end of the last bar under `.ties`; 0 for none
  std::array<uint32_t, kLostKinds> lost{};  // the mistakes that lose music, by LostMusic, found
                                            // so far in the run
};

// ---- Console ------------------------------------------------------------------------------

// Standard output of a run. Text is gathered and handed to the platform in large pieces.
struct Console {
  OutputFile* out = nullptr;     // standard output; set by the caller of runCompiler
  OutputFile* banner = nullptr;  // the controlling terminal, or standard error
  OutputFile* err = nullptr;     // standard error
  bool terminal = false;         // standard output is a terminal: cursor control allowed
  std::string pending;           // text not yet handed to `out`
  char last = '\n';              // the last character printed, a newline before the first
  bool outFailed = false;        // a write to standard output failed; nothing more goes there
  std::string outFailure;        // why, as the system says it
  bool errFailed = false;        // a write to standard error (or the banner's device) failed
  // Once the run says what it wrote, what it prints is held until its outputs are in place,
  // and what announces a file goes if they are not.
  bool holding = false;                                        // announce() was called
  std::string held;                                            // text printed since
  std::vector<std::pair<std::size_t, std::size_t>> announced;  // in `held`: offset, length
};

// ---- Accompaniment ------------------------------------------------------------------------

// The seven generated voice lines by index: the chord voices, the bass voices, then M10.
enum VoiceIndex : int { kM6 = 0, kM7, kM8, kM9, kM11, kM12, kM10, kVoiceCount };

enum PatternKind : int { kBass = 0, kChord = 1, kRhythm = 2, kKindCount = 3 };

// One character that the token reader of a kind hands out, worked out when the style's lines
// are first read: the character, what its kind does with it, and the duration of its token.
struct PatternStep {
  char character = 0;  // as written in the pattern
  uint8_t flags = 0;   // kStep... below
  uint8_t degree = 0;  // for a bass note: the pattern degree '1'..'7' less '1'
  int16_t ticks = 0;   // for the first character of a token: the token's duration
};

constexpr uint8_t kStepStartsToken = 1 << 0;  // the first character of its token
constexpr uint8_t kStepDotted = 1 << 1;       // a '.' follows it inside its token
constexpr uint8_t kStepTakesTicks = 1 << 2;   // a duration character of the kind
constexpr uint8_t kStepNote = 1 << 3;         // a chord 'z' or 'Z', or a bass degree '1'..'7'
constexpr uint8_t kStepLetter = 1 << 4;       // 'A'..'G': the kind's octave levels are reset

// Duration bookkeeping of one generator.
struct MarkState {
  int16_t groupTicks = 0;   // duration of the note group being written; 24 at a styled bar start
  bool restFilled = false;  // the last bar was filled with rests; cleared after every token
  bool dotPending = false;  // the character just handed out carried a dot
};

// Octave bookkeeping of one chord or bass voice.
struct OctaveState {
  int8_t currentLevel = 0;  // level at which the marks written so far leave the voice
  int8_t wantedLevel = 0;   // level wanted for the voice's next note
};

// A bar that a generator filled from its program, kept so that a bar filled from the same
// state is written again from its text. The key packs what the filler reads: the program bar
// and reading position, the bar's ticks, the token reader's duration, the kind's marks and
// octave levels, and each beat's chord as the kind places it against the key.
constexpr std::size_t kFilledBeats = 8;        // the beats of the longest bar kept
constexpr std::size_t kFilledVoiceChars = 32;  // the characters it adds to one voice at most
constexpr std::size_t kFilledSlotBits = 7;     // a program keeps bars in 2^7 pairs of slots
constexpr std::size_t kFilledWays = 2;         // the slots of a pair
using FilledBarKey = std::array<uint64_t, 7>;

struct FilledBar {
  FilledBarKey key{};                // the state it was filled from; all 0 for an empty slot
  std::array<uint8_t, 4> lengths{};  // what it added to each voice of its kind ...
  std::array<std::array<char, kFilledVoiceChars>, 4> text{};  // ... and the characters
  uint8_t beats = 0;                                          // the beats it began
  uint32_t nextBar = 0;                  // the program bar the reading stands before after it
  uint32_t readLine = 0;                 // the reading position after it: line ...
  uint32_t readPos = 0;                  // ... and position in its text
  uint32_t charsRead = 0;                // the pattern characters it took
  int16_t tokenTicks = 0;                // the token reader's duration after it
  int16_t idleBarLoads = 0;              // bars loaded since its last duration character
  MarkState marks;                       // the kind's marks after it
  std::array<OctaveState, 4> octaves{};  // the kind's octave levels after it
  uint32_t patternBarAt = 0;             // the last pattern bar it took: where it starts in
  uint32_t patternBarLength = 0;         // the program's text, and its length
};

constexpr uint32_t kFilledRound = 256;
constexpr uint32_t kFilledPause = 2048;

// The rounds of a table of work done before (bars counted, chord bars read). Where too few
// lookups find their entry, looking costs more than it saves: a round of kFilledRound lookups
// that finds fewer than half of them pauses the lookups for kFilledPause bars, twice as long
// after each such round in a row, up to 2^kLookupPauseDoublings times as long.
constexpr uint32_t kLookupPauseDoublings = 5;
struct LookupRounds {
  uint32_t looked = 0;        // lookups in this round
  uint32_t found = 0;         // ... and the entries they found
  uint32_t paused = 0;        // bars still to go without a lookup
  uint32_t failedRounds = 0;  // rounds in a row that found fewer than half their entries
};

// The slot, of a table of 2^`bits` slots, that a key of up to seven 64-bit words falls in.
template <std::size_t Words>
std::size_t lookupSlot(const std::array<uint64_t, Words>& key, unsigned bits) {
  static constexpr std::array<uint64_t, 7> kOdd = {
      0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL, 0xD6E8FEB86659FD93ULL,
      0xFF51AFD7ED558CCDULL, 0xC4CEB9FE1A85EC53ULL, 0x94D049BB133111EBULL};
  static_assert(Words <= kOdd.size());
  uint64_t h = 0;
  for (std::size_t i = 0; i < Words; ++i) h += key[i] * kOdd[i];
  return static_cast<std::size_t>(h >> (64 - bits));
}

// Whether the lookups are paused; a bar in a pause counts towards its end.
inline bool lookupsPaused(LookupRounds& rounds) {
  if (rounds.paused == 0) return false;
  --rounds.paused;
  return true;
}

// Whether to look up the entry of a bar that has one, after lookupsPaused; the end of a round.
inline bool lookingUp(LookupRounds& rounds) {
  if (rounds.looked == kFilledRound) {
    const bool few = 2 * rounds.found < rounds.looked;
    rounds.failedRounds = few ? std::min(rounds.failedRounds + 1, kLookupPauseDoublings + 1) : 0;
    if (few) rounds.paused = kFilledPause << (rounds.failedRounds - 1);
    rounds.looked = rounds.found = 0;
    if (rounds.paused != 0) return false;
  }
  ++rounds.looked;
  return true;
}

// The bars kept for one program. Where too few bars repeat, looking them up costs more than
// it saves: a round of kFilledRound lookups with fewer than a quarter of them found turns
// the lookups off for the next kFilledPause bars: a bar found saves several times what
// looking a bar up and keeping it cost.
struct FilledBars {
  std::vector<FilledBar> slots;  // by the slot of their key, made at the first bar kept
  uint32_t looked = 0;           // lookups in this round
  uint32_t found = 0;            // ... and the bars they found
  uint32_t paused = 0;           // bars still to fill without a lookup
};

// One pattern bar of a kind's cycle: its text and steps, and what taking it after the bar
// before it costs and leaves.
struct PatternBarProgram {
  uint32_t text = 0;        // its text in PatternProgram::text ...
  uint32_t length = 0;      // ... and its length
  uint32_t firstStep = 0;   // its steps in PatternProgram::steps ...
  uint32_t endStep = 0;     // ... up to here
  uint32_t cost = 0;        // characters the cycle yields to take it after the bar before it
  bool withinLine = false;  // those characters lie in one line, before its end
  uint32_t endLine = 0;     // the reading position after it: line ...
  uint32_t endPos = 0;      // ... and position in its text
};

// The pattern bars of a list's cycle, read out once, so that taking the next bar is an index
// step and a token character a table entry.
struct PatternProgram {
  bool built = false;                   // made from the lines as they stand; buildPatternProgram
  bool usable = false;                  // every line begins with a separator and some bar exists
  std::string text;                     // the bar texts, one after another
  std::vector<PatternStep> steps;       // the steps of every bar, in bar order
  std::vector<PatternBarProgram> bars;  // the bars in cycle order
  uint32_t freshCost = 0;               // bar 0 from the start of the list: what it costs ...
  bool freshWithinLine = false;         // ... and whether it lies in the first line
  FilledBars filled;                    // bars filled from it; fillBar
};

// The stored lines of one pattern kind, read as one cycle, with the reading position.
struct PatternList {
  std::vector<std::string> lines;  // stored texts, each beginning with a separator, in file
                                   // order; addPatternText
  std::size_t readLine = 0;        // reading position: line ...
  std::size_t readPos = 0;         // ... and position in its text; restartPatternList
  bool playable = false;           // some pattern bar holds a duration character of the kind
  std::size_t cycleChars = 0;      // characters of all lines; addPatternText
  PatternProgram program;          // the bars of the lines; rebuilt after they change
  std::size_t nextBar = 0;         // the program bar the reading position stands before, ...
  bool onProgram = true;           // ... when this is set; nextPatternBar
  bool atStart = true;             // the reading position is the start of the list
};

// The settings groups of a style with their kinds, in file order.
using StyleSettings = std::vector<std::pair<PatternKind, std::string>>;

// A style as read once in a run: its lists, kept here while another style is in use, and
// the settings groups that every selection of it writes again.
struct StyleRecord {
  std::array<PatternList, kKindCount> lists;  // the style's lists while they are parked
  StyleSettings settings;                     // its groups; loadStyle
  std::string meter;     // the time signature its first line names ("3/4" of "T=3/4"), "" none
  std::string dynamics;  // what its "; dynamics:" comment line says after the colon, "" none
};

// One generated voice line. Its storage is made larger ahead of the writes (reserveVoice), so
// that the characters of a bar are stored without a capacity check for each. They are stored
// as char8_t, through which no other object of the run can be changed, so that the compiler
// may keep the bar filler's state in registers across the stores; as char, they are read.
// In front of the text there is room for the line's name and '|', which go there when the
// line is written, so that it goes to the output in one piece.
struct VoiceLine {
  static constexpr std::size_t kHeadRoom = 4;  // "M10|", the longest name and its '|'
  std::unique_ptr<char8_t[]> storage;          // kHeadRoom, then room for `capacity` characters;
                                               // reserveVoice
  std::size_t capacity = 0;
  std::size_t size = 0;  // characters of text, after the head room
  std::string_view text() const {
    if (!storage) return {};
    return {reinterpret_cast<const char*>(storage.get()) + kHeadRoom, size};
  }
};

// The chord of one beat of the current chord bar, read once for every generator.
struct BeatChord {
  int8_t root = kKeyOfC;     // the chord in force after the beat's symbol
  uint8_t type = 0;          // its ChordType
  int8_t bass = 0;           // its slash bass, numbered as the root; 0 for none
  uint16_t firstReport = 0;  // the reports that reading the symbol made, in
  uint16_t endReport = 0;    // ChordState::chordReports (an 88-character chord bar
                             // makes fewer than 2^16)
};

// A report that a chord symbol made, kept to be printed for each generator that reads it.
struct ChordReport {
  std::string_view message;  // a message of the chord symbol parser
  char character = 0;        // the character it names, 0 for none
  std::size_t offset = 0;    // where that character stands in the chord bar
};

// The notation beyond the plain score language that a score asks for in its header; every
// form is off unless its directive is there, so that other scores read as they always have.
struct ScoreForms {
  bool modernChords = false;  // `.chords modern`: chord names as lead sheets write them
  bool ties = false;          // `.ties`: a '-' that starts a bar, and '~', tie notes
  bool pickup = false;        // `.pickup`: a short first bar of a block is a pickup
  bool lyrics = false;        // `.lyrics`: `L` lines carry the words under the melody
  bool minor = false;         // `.minor`: a key given as `6=` is a minor key
  bool any() const { return modernChords || ties || pickup || lyrics || minor; }
};

// The master line's notes as ties, pickups and lyrics see them, across bars and blocks.
struct MelodyNotes {
  bool noteSeen = false;    // a note or rest of the master line has been counted in this run
  char last = 0;            // the last one's digit ('0' a rest), 0 before any
  char lastAccidental = 0;  // its '#' or '@', 0 for none
  bool tied = false;        // a '~' follows it: the next note must sound the same
  bool moved = false;       // an octave mark stands between that '~' and the next note
  bool pickupOpen = false;  // no bar of the block has counted yet
  int pickupTicks = 0;      // the length of the block's pickup bar, 0 for none
  // The block's lyrics lines: each one's index in score and its bar cursor; walkBlock.
  std::vector<std::pair<std::size_t, std::size_t>> lyrics;
};

// ---- The run ------------------------------------------------------------------------------

// The switches and options of a run: those of the command line, which the entry sets, and
// those of the score's header, which its directives set (runDirective).
struct RunOptions {
  bool bassOn = true;        // M11, M12 generated; cleared by `.xbass`
  bool chordOn = true;       // M6..M9 generated; cleared by `.xchord`
  bool rhythmOn = true;      // M10 generated; cleared by `.xrythm`
  bool letterNotes = false;  // master bars may use letter names; set by `.line5` and others
  ScoreForms forms;          // the notation the header asks for; runDirective
  int copyFirst = 0;         // first voice receiving master copies, 0 none; parseCopyRange
  int copyLast = 0;          // last voice receiving master copies, 0 none; parseCopyRange
  DiagnosticForm diagnostics = DiagnosticForm::kPlain;  // layout of messages; the entry
  LintMode lint = LintMode::kOff;                       // lint checks; the entry
  bool countIn = false;  // --count-in: the played files start with a bar of sticks; the entry
};

// Whether the generator of a kind is on (`.xbass`, `.xchord` and `.xrythm` turn them off).
inline bool generatorOn(const RunOptions& options, PatternKind kind) {
  switch (kind) {
    case kBass:
      return options.bassOn;
    case kChord:
      return options.chordOn;
    case kRhythm:
      return options.rhythmOn;
    default:
      return false;
  }
}

// Where a style is looked for when the current folder and the score's folder lack it, as the
// entry finds them (stylePlaces); accomp/search.h looks there.
struct StylePlaces {
  std::string styleLibrary;               // the style library's folder, "" none
  std::vector<std::string> styleFolders;  // the folders of KZTR_STYLES, in order
};

// The files a run writes: the THM while it is written, the set that they are put in place
// with, their names (runNames), and whether a report has doomed them. Its procedures are
// driver/run.cpp's and the writers of base/diagnostics.h.
struct RunOutputs {
  // Out of line, where the file layer's types are complete.
  RunOutputs();
  ~RunOutputs();
  RunOutputs(RunOutputs&&) noexcept;
  RunOutputs& operator=(RunOutputs&&) noexcept;

  std::unique_ptr<OutputFile> output;  // the THM file while it is open; runCompiler
  std::unique_ptr<OutputSet> outputs;  // the files the run writes, put in place together;
                                       // runCompiler
  std::string outputName;              // THM file name; runCompiler
  std::string midiName;      // MIDI file the run writes, now or after its THM; runCompiler
  std::string musicXmlName;  // MusicXML score the run writes after its THM or MIDI file
  bool errorSeen = false;    // a report was made, so the outputs go; report
};

// The generated voice lines, with what their generators keep from bar to bar: the duration
// mark of the group being written and the octave levels. Its procedures are accomp/'s:
// voices.h, chords.h, bass.h. Indexed as its lines are, by VoiceIndex.
struct GeneratedVoices {
  std::array<VoiceLine, kVoiceCount> lines;                     // by VoiceIndex
  std::array<MarkState, kKindCount> marks;                      // one per generator, by PatternKind
  std::array<OctaveState, 4> chordOctaves;                      // chord voices M6..M9
  std::array<OctaveState, 2> bassOctaves = {{{0, 0}, {1, 0}}};  // M11 starts at 0, M12 at 1

  VoiceLine& operator[](std::size_t voice) { return lines[voice]; }
  const VoiceLine& operator[](std::size_t voice) const { return lines[voice]; }
  auto begin() { return lines.begin(); }
  auto end() { return lines.end(); }
  auto begin() const { return lines.begin(); }
  auto end() const { return lines.end(); }
};

// The style in force with its pattern programs and the reading of their bars, and the
// styles read in the run. Its procedures are accomp/'s: style.h, patterns.h, fill.h.
struct StyleState {
  bool styleLoaded = false;                      // a style is in force; loadStyle
  std::array<PatternList, kKindCount> patterns;  // pattern lists by PatternKind
  std::string_view patternBar;  // last pattern bar taken by nextPatternBar, valid until the
                                // next bar is taken or a style is loaded
  std::string barRead;          // a pattern bar read character by character; nextPatternBar
  std::vector<PatternStep> barReadSteps;   // its steps
  const PatternStep* step = nullptr;       // the steps of the pattern bar not yet handed out:
  const PatternStep* stepEnd = nullptr;    // [step, stepEnd); nextPatternBar, fillBar
  int tokenTicks = kQuarterTicks;          // duration of the current token; fillBar
  int idleBarLoads = 0;                    // bars loaded since the last duration character;
                                           // fillBar, 0 at each bar
  uint64_t patternCharsRead = 0;           // characters taken from the pattern cycles, all
                                           // told; nextPatternBar
  uint64_t patternReadLimit = UINT64_MAX;  // reading stops once patternCharsRead passes it;
                                           // fillBar, for each beat

  // Styles read in this run, each read from its file once.
  std::map<std::string, StyleRecord> styles;  // by file name; loadStyle
  std::string styleInLists;                   // style whose lines the lists hold, "" none
  StyleSettings styleSettings;                // groups of the last file read; emitStyleSettings
  std::string styleMeter;                     // the meter of the last file read; readStyleFile
  std::string styleDynamics;  // its "; dynamics:" line after the colon, "" none; readStyleFile
  std::string dynamicsAtEnd;  // that of the style in force when the compile ended; compileScore
};

// The chord in force and the beats of the current chord bar as the generators read them,
// with the reports their symbols made. Its procedures are accomp/chord_symbol.h's.
// A chord bar read before, kept so that the same bar read again is a lookup: the chords of
// its beats and where the reading ended. Only a bar read from its start whose symbols made
// no report is kept; its key is its text, the beats read, the kind of chord line, the form of
// the chord names and the chord in force before it.
constexpr std::size_t kReadChordWords = 3;
constexpr std::size_t kReadChordChars = 8 * kReadChordWords;  // the longest chord bar kept
constexpr unsigned kReadChordSlotBits = 10;  // 2^10 bars, 64 KB: the key holds the chord in force
using ReadChordKey = std::array<uint64_t, kReadChordWords + 1>;  // the text, then the rest
struct ReadChord {
  int8_t root = 0;   // as BeatChord's
  uint8_t type = 0;  //
  int8_t bass = 0;   //
};
struct ReadChordBar {
  ReadChordKey key{};                            // 0s for a slot not in use
  std::array<ReadChord, kFilledBeats> chords{};  // the chord of each beat read
  uint8_t end = 0;                               // where the reading stood after them
};
struct ReadChordBars {
  std::vector<ReadChordBar> slots;  // by the slot of their key, made at the first bar kept
  LookupRounds rounds;              // the lookups' rounds and pauses
};

struct ChordState {
  int8_t chordRoot = kKeyOfC;             // root of the chord in force; takeChordInForce
  uint8_t chordType = 0;                  // ChordType of the chord in force; takeChordInForce
  int8_t chordBass = 0;                   // slash bass of the chord in force, 0 none; the same
  bool relativeChords = false;            // the last chord line classified was `AR`; classifyLine
  std::size_t chordPos = 0;               // read pointer of readChordBeats in the chord bar
  std::vector<BeatChord> beatChords;      // the beats of the chord bar read so far; newChordBar
  std::vector<ChordReport> chordReports;  // the reports their symbols made; readChordBeats
  ReadChordBars readBars;                 // chord bars read before; readChordBeats
  // Chord faults printed for the chord bar at chordFaultsBar (line, offset), so that a bar
  // read again prints each fault once in the GNU layout; printBeatReports.
  std::pair<std::size_t, std::size_t> chordFaultsBar = {kNoLine, 0};
  std::vector<std::pair<std::size_t, std::string_view>> chordFaults;  // offset, message
};

// The score as the run reads it: its file, its lines and the line the walk stands on. Its
// procedures are score/'s: reader.h, header.h.
struct ScoreReader {
  std::string inputName;              // score file name as opened; runCompiler
  std::string inputPath;              // the score's path as found on disk; readScore
  ScoreList score;                    // the score as read; readScore
  std::size_t currentLine = kNoLine;  // where the block walk stands; walkHeader, walkBlock
};

// The block being compiled: its master and chord lines, where the walk of their bars stands,
// and where the bars just taken stand in the score, for the places that messages name. Its
// procedures are compile/block.h's.
struct BlockCursor {
  LineId masterId = 0;                 // id of the master line, 0 until the first known line;
                                       // walkBlock
  std::size_t masterLine = kNoLine;    // master line of the block, index in score; walkBlock
  std::size_t masterCursor = kNoLine;  // position in the master line's text, or none; nextBar
  uint32_t barNumber = 0;              // bar of the master line, 0 at each block start; nextBar
  std::size_t masterBarAt = 0;         // offset of the master bar in its line; nextBar
  std::size_t chordLine = kNoLine;     // chord line of the block, index in score; walkBlock
  std::size_t chordCursor = kNoLine;   // position in the chord line's text, or none; nextBar
  std::string_view chordBar;           // current chord bar in the score, kept across bars;
                                       // nextBar
  std::size_t chordBarLine = kNoLine;  // line of chordBar, index in score; nextBar
  std::size_t chordBarAt = 0;          // offset of chordBar in that line; nextBar
  uint32_t chordBarNumber = 0;         // bar number of chordBar in its line; nextBar
};

// A master bar counted before, kept so that the same bar is counted again by a lookup. Only a
// bar whose count depends on its text alone is kept: one that applied no parameter group,
// converted no letter-name note and reported nothing; and whether a '-' may hold the note
// before the bar line is part of the key.
constexpr std::size_t kCountedBarWords = 6;
constexpr std::size_t kCountedBarChars = 8 * kCountedBarWords;  // the longest bar kept
constexpr unsigned kCountedSlotBits = 8;
using CountedBarKey = std::array<uint64_t, kCountedBarWords + 1>;  // the text, then its length
                                                                   // and the hold-over flag
struct CountedBar {
  CountedBarKey key{};                           // 0s for a slot not in use
  std::array<char8_t, kCountedBarChars> text{};  // the normalised text ...
  uint8_t textLength = 0;                        // ... and its length
  bool lengthFree = false;                       // the text holds a '%'
  int ticks = 0;                                 // the bar's count
};

// The bars counted before, by the slot of their key.
struct CountedBars {
  std::vector<CountedBar> slots;  // made at the first bar kept
  LookupRounds rounds;            // the lookups' rounds and pauses
};

// The master bar being counted and its parameters, with the meter and key in force that
// they set. Its procedures are bar/'s: count.h, params.h.
struct BarState {
  int barTicks = kStartBarTicks;  // expected bar length; setTimeSignature
  int8_t key = kKeyOfC;           // semitone number of the tonic, 1..13; setKey
  char keyLetter = 'c';           // key letter of letter-name notes; written by convertLetterNotes
  std::u8string barText;          // the master bar as countBar normalised it, sized to the longest
  std::string scratch;            // countBar's parameter list
  std::string_view masterBar;     // the master bar counted so far, in barText; countBar
  std::size_t groupAt = 0;        // the '[' in masterBar of the group being applied; countBar
  std::size_t itemAt = 0;         // the item being applied, offset in its parameter list;
                                  // applyBarParameters
  uint64_t commaNoted = 0;        // the parameter group that has had its note on commas: its line
                                  // number above 32 bits and its '[' column below; reportItem
  CountedBars counted;            // master bars counted before; countBar
};

// Everything one run of the compiler knows. Created per run, so that runs share nothing.
struct CompilerState {
  // Out of line, where the file layer's types are complete.
  CompilerState();
  ~CompilerState();
  CompilerState(CompilerState&&) noexcept;
  CompilerState& operator=(CompilerState&&) noexcept;

  // The run and its platform.
  RunOptions options;           // the switches of the command line and of the score's header
  StylePlaces places;           // where styles are looked for beyond the current and the
                                // score's folder
  FileSystem* files = nullptr;  // where files are read and written; set by the caller
  Console console;              // standard output and banner
  RunOutputs written;           // the files the run writes, their names, whether they go

  // The score and the block being compiled.
  ScoreReader reader;       // the score file, its lines, where the walk stands
  BlockCursor block;        // the block's master and chord lines and where their bars stand
  BarState bar;             // the master bar being counted, the meter and key in force
  MelodyNotes melodyNotes;  // the master line's notes for ties, pickups and lyrics
  LintState lintState;      // the lint checks' view of the block; walkBlock, compileScore

  // Accompaniment.
  ChordState chord;        // the chord in force and the beats of the chord bar
  StyleState style;        // the style in force, its lists, the styles read
  GeneratedVoices voices;  // the generated lines and their generators' bookkeeping
};

}  // namespace kztr
