// The performance a block at a time: the lines of a THM go in as they are read, and each
// block, once placed and played, goes out to the sink as events in time order with a flush,
// so that what is kept is one block (and the next one's master lines), never the piece.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/kztr.h"
#include "outputs/sink.h"
#include "play/harmony.h"
#include "play/player.h"
#include "play/reader.h"
#include "play/timing.h"

namespace kztr {

// The lines of a file read a piece at a time, as the player reads a whole text: DOS text mode
// undone (a CR before an LF goes, a byte 0x1A ends the file), each line without its newline.
class LineSource {
 public:
  explicit LineSource(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}
  // The next line; false at the end of the file.
  bool next(std::string& line);
  // A read failed.
  bool failed() const { return file_->failed(); }

 private:
  bool fill();
  std::unique_ptr<InputFile> file_;  // the file
  std::string buffer_;               // bytes read and not yet handed out, from at_
  std::size_t at_ = 0;               // first byte of buffer_ not handed out
  std::size_t scanned_ = 0;          // bytes of buffer_ searched for a newline
  bool ended_ = false;               // the end of the file (or a 0x1A) was read
};

// The chord symbols of a score read beside the THM, as the player reads the score's chord
// lines: only its master lines and chord lines, a block at a time, as far as they are asked.
class ChordFile {
 public:
  explicit ChordFile(std::unique_ptr<InputFile> file) : lines_(std::move(file)) {}
  // Appends the changes of every slot before `slotEnd` not yet handed out.
  void upTo(int slotEnd, std::vector<ChordChange>& out);

 private:
  void closeBlock();
  LineSource lines_;
  bool ended_ = false;              // every line is read
  ThmLineReader reader_;            // the score's lines
  PlayScore window_;                // the block being read; the slots as counted
  BlockPlacer placer_;              // its master lines' slots and keys
  ChordReader chords_;              // the symbols
  bool formsRead_ = false;          // chords_ reads the notation the score's header asks for
  std::vector<ChordChange> ready_;  // read and not yet handed out
};

class BlockStream {
 public:
  // Plays into `out`, printing warnings through `st` (in the GNU layout naming `thmPath`,
  // or the score's line that `copies` finds a line copied from, nullptr for none).
  // `chordsFrom` gives the chord symbols; nullptr for the THM's own chord lines, and with
  // `chordSymbols` false there are none.
  BlockStream(CompilerState& st, std::string thmPath, Sink& out, bool chordSymbols,
              ChordFile* chordsFrom, CopyFinder* copies = nullptr);
  // The next line of the THM. Throws NotStreamable for a THM that cannot be played a block
  // at a time; what was printed is then the warnings of the lines before printedTo().
  void line(std::string_view text);
  // The end of the THM: the rest is played and the piece ends.
  void end();
  // The first line whose warnings are not yet printed.
  uint32_t printedTo() const { return printedTo_; }

 private:
  // A block read and its master lines placed, waiting for the next group.
  struct Block {
    std::vector<PlayLine> lines;        // its voice lines in file order
    std::vector<PlayChordLine> chords;  // its chord lines in file order
    std::vector<PlayWarning> warnings;  // of its lines, as placing and playing found them
    std::vector<ChordChange> harmony;   // the chord symbols of its own chord lines
    std::vector<TimedLyric> lyrics;     // the syllables of its lyrics lines, as sung
    std::string text;                   // its lines, for the places of the GNU layout
    uint32_t firstLine = 1;             // the THM line its text starts at
    int endSlot = 0;                    // the slot after its master lines' slots
    PieceTick endTick = 0;              // where that slot starts
  };
  // Events played and not yet sent: the last group's, and under `.ties` those from the
  // measure of the earliest note that a later bar may still hold on.
  struct Stretch {
    Performance perf;                  // in order of ticks
    std::vector<PlaySlot> slots;       // its slots, from slotBase on, up to the window's
    std::size_t slotBase = 0;          // number of slots[0]
    std::vector<ChordChange> harmony;  // its chord symbols
    PieceTick endTick = 0;             // where it ends
  };

  void closeBlock();
  // Plays the group; `nextLine` is the first line after it.
  void playGroup(uint32_t nextLine);
  // Where the events that must wait start: the measure of the earliest note held, or
  // INT64_MAX when none is.
  PieceTick heldFrom() const;
  // Sends the stretch before `upTo`, all of it for INT64_MAX, with a flush.
  void send(PieceTick upTo);

  CompilerState& st_;
  std::string thmPath_;
  Sink& out_;
  bool chordSymbols_;
  ChordFile* chordsFrom_;
  CopyFinder* copies_;  // finds the score line of each copied line, nullptr for none
  ThmLineReader reader_;
  PlayScore window_;       // lines of the block being read; slots still needed
  std::string text_;       // the text of the block being read (GNU layout only)
  uint32_t textLine_ = 1;  // its first line
  BlockPlacer placer_;
  ChordReader harmony_;
  LinePerformer performer_;
  std::vector<Block> group_;         // read, waiting for the next group
  bool started_ = false;             // pieceStart went out
  bool first_ = true;                // no block has been played
  bool formsRead_ = false;           // the performer knows the notation the header asks for
  MeterChange startMeter_;           // the time signature at tick 0, as given so far
  PieceTick flushed_ = INT64_MIN;    // events before this tick went out
  uint32_t printedTo_ = 1;           // warnings of lines before this one are printed
  Performance played_;               // the group being played; its lists kept for the next one
  Stretch stretch_;                  // played, not yet sent
  Stretch sending_;                  // the part of it being sent; its lists kept for the next
  PieceTick flushedTo_ = INT64_MIN;  // the last flush sent
  // Changes put in order across blocks: those at a block's end wait for the next block,
  // where one given there later at the same tick takes their place.
  std::vector<TempoChange> tempos_;
  std::vector<MeterChange> meters_;
  std::vector<KeySignature> keys_;
  std::array<std::vector<SpelledKey>, kMaxVoiceId + 1> voiceKeys_;
  std::optional<TempoChange> tempoInForce_;
  std::optional<MeterChange> meterInForce_;
  std::optional<KeySignature> keyInForce_;
  std::array<std::optional<SpelledKey>, kMaxVoiceId + 1> voiceKeyInForce_;
};

}  // namespace kztr
