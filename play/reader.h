// The player's reading of a THM file: its voice lines cut into bars, the slots that the
// master voice's bars open, and the slot each bar of every voice plays in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bar/count.h"
#include "base/kztr.h"

namespace kztr {

constexpr int kNoSlot = -1;
constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);

// A time from the start of the piece, in ticks. A bar counts at most 32767 ticks, but a long
// THM holds more than 2^31 ticks in all, and the MIDI file counts four pulses to a tick.
using PieceTick = int64_t;

// What the player could not read, kept until the whole THM is read and then warned about
// in file order.
// The warning of a line whose id names a voice past M12.
inline constexpr std::string_view kVoicePastLast = "voice past M12 not played";

struct PlayWarning {
  uint32_t line = 0;           // THM line
  uint32_t bar = 0;            // bar in that line
  std::string_view message;    // one of the player's fixed texts
  char character = 0;          // the offending character, 0 for none
  std::size_t barAt = 0;       // where the bar starts in its line
  std::size_t mark = kNoMark;  // the offending character: how many characters that are no
                               // spaces stand before it in the bar; kNoMark for the bar
};

// A bar as counting leaves it. The bars of a THM repeat (a style's patterns, a tune's
// phrases): every bar written the same way and counted under the same conditions shares one.
struct CountedPlayBar {
  std::string text;                // the bar normalised
  int ticks = 0;                   // its length
  std::vector<CountedNote> notes;  // its notes in time order
  std::vector<CountFault> faults;  // its notation faults
  char keyLetter = 'c';            // the key letter of letter-name notes after it
  bool groups = false;             // the text holds a parameter group
};

// One bar of a voice line. A bar is reused for the lines read later (startBar in
// play/reader.cpp resets each field that placing sets).
struct PlayBar {
  std::string text;                               // as cut from the line; readThm
  uint32_t number = 0;                            // bar number in its line, from 1; readThm
  std::size_t at = 0;                             // where it starts in its line; readThm
  std::shared_ptr<const CountedPlayBar> counted;  // its count, none before placing; placeBars
  int ticks = 0;                                  // its length as counted; placeBars
  int slot = kNoSlot;         // slot it plays in, or none (counts 0, or none left); placeBars
  PieceTick startTick = 0;    // start of its slot; else where its parameters apply; placeBars
  int slotTicks = 0;          // length of its slot, 0 without one; placeBars
  int8_t startKey = kKeyOfC;  // key in force for the voice where the bar starts; placeBars
  int8_t startFifths = 0;     // its key signature, in fifths (keyFifths); placeBars
  bool startMinor = false;    // that key was given as a minor key (`6=`); placeBars

  // The bar as counting normalised it, "" before placing.
  const std::string& played() const;
  // Its notes in time order, none before placing.
  const std::vector<CountedNote>& notes() const;
};

// One voice line of the THM.
struct PlayLine {
  int voice = 0;              // 1 to 12; readThm
  uint32_t number = 0;        // line number in the THM; readThm
  std::size_t run = 0;        // index of its run of consecutive voice lines; readThm
  std::size_t block = 0;      // index of its block of consecutive score lines; readThm
  bool master = false;        // a line of the master voice; readThm
  int firstSlot = 0;          // a master line: the first slot its bars open; placeBars
  int endSlot = 0;            // a master line: the slot after its last one; placeBars
  std::vector<PlayBar> bars;  // its bars in order; readThm
};

// A chord line (`A` or `AR`). The player plays nothing of it; its chord symbols name the
// harmony of its block's master bars, bar for bar, as the compiler pairs them.
struct PlayChordLine {
  std::size_t block = 0;          // index of its block of consecutive score lines; readThm
  bool degrees = false;           // an `AR` line, whose roots are scale degrees; readThm
  std::vector<std::string> bars;  // its bars as cut from the line; readThm
};

// A lyrics line (`.lyrics`). Its bars give the words of its block's master bars, bar for bar.
struct PlayLyricLine {
  std::size_t block = 0;          // index of its block of consecutive score lines; readThm
  int verse = 1;                  // 1 for `L`, else its digit; readThm
  std::vector<std::string> bars;  // its bars as cut from the line; readThm
};

struct PlaySlot {
  PieceTick start = 0;  // ticks from the start of the piece
  int length = 0;       // ticks, as the master bar that opened it counted
};

// A THM file as the player reads it.
struct PlayScore {
  std::string title;            // first free-text line with words in it; readThm
  std::string credit;           // the next one, before the first voice line, "" for none; readThm
  std::string style;            // the first R= of the master voice's bars, "" for none; readThm
  bool letterNotes = false;     // a directive such as `.line5` in the header; readThm
  ScoreForms forms;             // the notation its header directives ask for; readThm
  int masterVoice = 0;          // voice of the first voice line, 0 without one; readThm
  std::vector<PlayLine> lines;  // the voice lines in file order; readThm
  std::vector<PlayChordLine> chords;  // the chord lines in file order; readThm
  std::vector<PlayLyricLine> lyrics;  // the lyrics lines in file order, under `.lyrics`; readThm
  std::vector<PlaySlot> slots;        // the slots in order (from slotBase on); placeBars
  std::size_t slotBase = 0;           // the number of slots[0]: those before are played
  PieceTick endTick = 0;              // end of the last slot; placeBars
  std::vector<PlayWarning> warnings;  // notation faults and bars without a slot; placeBars
};

// A THM whose lines play in the slots of a block that was already played: it cannot be
// played a block at a time (a run without a master line goes on where its voice stopped,
// far back), and is played whole instead.
struct NotStreamable {};

// Reads a THM line by line, as readThm reads the whole text.
class ThmLineReader {
 public:
  // Takes the next line (without its newline, DOS text mode undone) into `score`: a voice
  // line to score.lines, a chord line to score.chords, the title, the header's directives.
  void take(std::string_view text, PlayScore& score);
  // The last line taken was a score line.
  bool inBlock() const { return inBlock_; }
  // Lines taken so far.
  uint32_t lines() const { return number_; }
  // Takes back the voice lines of a block played, so that the next lines taken cut their
  // bars into the buffers these hold; empties `lines`.
  void recycle(std::vector<PlayLine>& lines);

 private:
  uint32_t number_ = 0;     // lines read
  bool inRun_ = false;      // the last line was a voice line
  bool inBlock_ = false;    // the last line was a score line
  bool inHeader_ = true;    // no line has ended the header yet
  std::size_t runs_ = 0;    // runs of consecutive voice lines so far
  std::size_t blocks_ = 0;  // blocks of consecutive score lines so far
  std::string line_;        // the line being taken, its control characters blanked
  static constexpr std::size_t kMostSpare = 4096;  // lines kept for their buffers at most
  std::vector<PlayLine> spare_;  // lines given back, whose bars the next lines reuse
};

// Reads the text of a THM file (DOS text mode already undone) into lines and bars.
void readThm(std::string_view text, PlayScore& score);
// Counts every bar, opens the slots and gives each bar its slot and starting key. Notation
// faults and bars that find no slot go to score.warnings.
void placeBars(PlayScore& score);

// What placing carries from line to line.
namespace placing {

// The key in force for a voice, from the master voice's changes and its own.
struct KeyChange {
  int slot = 0;          // first slot it applies to
  int8_t key = 0;        // semitone number of the tonic
  char keyLetter = 'c';  // key letter of letter-name notes
  int8_t fifths = 0;     // key signature as the key is spelled
  bool minor = false;    // given as a minor key (`6=`)
};

struct VoiceKey {
  KeyChange own{-1, kKeyOfC, 'c', 0, false};  // the voice's own last change; slot -1 before any
};

// What counting a bar depends on besides its text.
struct CountWay {
  char keyLetter = 'c';      // the key letter of letter-name notes before the bar
  bool ties = false;         // `.ties`
  bool letterNotes = false;  // letter-name notes are converted
};

// Bars counted before, by their text and the way they were counted: a bar counted again
// counts the same, and shares the count of the first.
class BarCounts {
 public:
  // The count of `bar` as written, as countPlayBar counts it the way `way` gives; the one
  // handed out before for the same bar counted the same way. The reference holds until the
  // next count: keep a copy of the pointer.
  const std::shared_ptr<const CountedPlayBar>& count(std::string_view bar, const CountWay& way);

 private:
  // A bar counted, in a table of open addressing: an entry without a count is free.
  struct Entry {
    uint64_t hash = 0;                              // of the bar as written and the way
    std::string written;                            // the bar as written
    CountWay way;                                   // how it was counted
    std::shared_ptr<const CountedPlayBar> counted;  // its count
  };
  void grow();
  static constexpr std::size_t kMostBars = 4096;  // kept at once; then all are forgotten
  std::vector<Entry> entries_;                    // a power of two of them, at most half used
  std::size_t kept_ = 0;                          // entries used
  std::string text_;                              // the bar being counted
  PlayCount play_;                                // its counting
};

// Where a voice line starts and the slot it must stay below.
struct Placement {
  int next = 0;   // the slot the voice's next bar plays in
  int limit = 0;  // the slot it must stay below
};

}  // namespace placing

// Places the bars of a THM a block at a time, as placeBars places them all: the master lines
// of a block as it is read, the other lines once the master lines after them have opened the
// next slot (a bar at the end of a block takes the key set there), or at the end of the THM.
// The slots and warnings go to a window that keeps the slots from `slotBase` on.
class BlockPlacer {
 public:
  BlockPlacer();
  // Counts the master lines of a block and opens their slots.
  void placeMasters(PlayScore& window, std::vector<PlayLine>& lines);
  // Counts and places the other lines of the block. Throws NotStreamable for a line that
  // would play before the window's slots.
  void placeOthers(PlayScore& window, std::vector<PlayLine>& lines);
  // The master's key changes before `slot` are no longer asked for.
  void forgetBefore(int slot);

 private:
  using KeyChange = placing::KeyChange;
  using VoiceKey = placing::VoiceKey;
  using Placement = placing::Placement;
  placing::BarCounts counts_;         // the bars counted so far
  VoiceKey masterKey_;                // the master voice's key as its lines go
  std::vector<KeyChange> changes_;    // the master's key changes, by slot
  std::vector<Placement> voiceNext_;  // by voice
  std::vector<VoiceKey> keys_;        // by voice
  int lastMasterEnd_ = 0;             // the slot after the last master line placed
};

}  // namespace kztr
