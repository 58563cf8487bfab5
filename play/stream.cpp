// The performance a block at a time. A block's master lines are placed as soon as it is read.
// A block that opens slots starts a group, which takes the blocks after it that open none:
// the lines that go on in its slots (the compiler writes a voice's bars that do not fit a
// line in a block of their own after it). The group's other lines are placed once the next
// group's master lines are, since a bar at the group's end takes the key that the next
// master bar sets there. The group is then played, its warnings printed, its accompaniment
// and its events sent with a flush. What is in
// order across the whole piece (a voice's notes, the tempo map, the keys) is in order within
// a block, since blocks follow one another in time; changes at a block's very end wait for
// the next block, where one given at the same tick takes their place. A line that would play
// before the block is a THM that cannot be played so, and NotStreamable says so.
#include "play/stream.h"

#include <algorithm>

#include "play/player.h"
#include "play/replay.h"

namespace kztr {

namespace {

constexpr std::size_t kReadBytes = 1 << 16;

// Puts the changes carried and given in order of ticks and hands out those before
// `boundary` (all of them when `last`) in `changes`, in place of those given, as performScore
// orders the whole piece: of several at one tick the last given holds, and one that changes
// nothing is dropped. The rest wait in `carried`; `inForce` is the last one handed out.
template <typename Change, typename Same>
void inOrderBefore(std::vector<Change>& carried, std::vector<Change>& changes,
                   std::optional<Change>& inForce, PieceTick boundary, bool last, Same same) {
  carried.insert(carried.end(), changes.begin(), changes.end());
  changes.clear();
  const auto byTick = [](const Change& a, const Change& b) { return a.tick < b.tick; };
  if (!std::is_sorted(carried.begin(), carried.end(), byTick)) {
    std::stable_sort(carried.begin(), carried.end(), byTick);
  }
  auto split = last ? carried.end()
                    : std::partition_point(carried.begin(), carried.end(),
                                           [&](const Change& c) { return c.tick < boundary; });
  // The one in force comes before every change here and is never replaced.
  for (auto it = carried.begin(); it != split; ++it) {
    if (!changes.empty() && changes.back().tick == it->tick) changes.pop_back();
    const Change* before = !changes.empty() ? &changes.back() : inForce ? &*inForce : nullptr;
    if (before != nullptr && same(*before, *it)) continue;
    changes.push_back(*it);
  }
  carried.erase(carried.begin(), split);
  if (!changes.empty()) inForce = changes.back();
}

// Changes that set what is in force already.
bool sameKey(const SpelledKey& a, const SpelledKey& b) {
  return a.fifths == b.fifths && a.minor == b.minor;
}
bool sameTempo(const TempoChange& a, const TempoChange& b) {
  return a.quartersPerMinute == b.quartersPerMinute;
}
bool sameMeter(const MeterChange& a, const MeterChange& b) {
  return a.numerator == b.numerator && a.denominator == b.denominator;
}
bool samePieceKey(const KeySignature& a, const KeySignature& b) {
  return a.key == b.key && a.minor == b.minor;
}

// Moves the items of `from` to the end of `to`; what each held stays allocated for the next
// block.
template <typename Item>
void append(std::vector<Item>& to, std::vector<Item>& from) {
  if (to.empty()) {
    to.swap(from);
  } else {
    to.insert(to.end(), from.begin(), from.end());
  }
  from.clear();
}

// Empties every list of a performance, keeping what each holds allocated.
void clearPerformance(Performance& perf) {
  for (VoicePart& part : perf.voices) {
    part.notes.clear();
    part.settings.clear();
    part.keys.clear();
  }
  perf.tempos.clear();
  perf.meters.clear();
  perf.keys.clear();
  perf.warnings.clear();
  perf.lyrics.clear();
}

int slotCount(const PlayScore& window) {
  return static_cast<int>(window.slotBase + window.slots.size());
}

}  // namespace

// ---- Lines ----------------------------------------------------------------------------------

bool LineSource::fill() {
  if (ended_) return false;
  buffer_.erase(0, at_);
  scanned_ -= at_;
  at_ = 0;
  std::size_t size = buffer_.size();
  buffer_.resize(size + kReadBytes);
  std::size_t got = file_->read(buffer_.data() + size, kReadBytes);
  buffer_.resize(size + got);
  std::size_t stop = buffer_.find('\x1a', size);
  if (stop != std::string::npos) {
    buffer_.resize(stop);
    ended_ = true;
  }
  if (got == 0) ended_ = true;
  return true;
}

bool LineSource::next(std::string& line) {
  scanned_ = std::max(scanned_, at_);
  for (;;) {
    std::size_t newline = buffer_.find('\n', scanned_);
    scanned_ = newline == std::string::npos ? buffer_.size() : newline + 1;
    if (newline != std::string::npos) {
      std::size_t end = newline;
      if (end > at_ && buffer_[end - 1] == '\r') --end;
      line.assign(buffer_, at_, end - at_);
      at_ = newline + 1;
      return true;
    }
    if (!fill()) break;
  }
  if (at_ >= buffer_.size()) return false;
  line.assign(buffer_, at_);
  at_ = buffer_.size();
  return true;
}

// ---- Chord symbols of another file ----------------------------------------------------------

void ChordFile::closeBlock() {
  std::vector<PlayLine> lines = std::move(window_.lines);
  std::vector<PlayChordLine> chordLines = std::move(window_.chords);
  window_.lines.clear();
  window_.chords.clear();
  placer_.placeMasters(window_, lines);
  const PlayLine* master = nullptr;
  for (const PlayLine& line : lines) {
    if (line.master) master = &line;
  }
  chords_.block(master, chordLines.empty() ? nullptr : &chordLines.back(), ready_);
  // Only the number of slots counts here.
  window_.slotBase += window_.slots.size();
  window_.slots.clear();
  window_.warnings.clear();
  placer_.forgetBefore(slotCount(window_));
}

void ChordFile::upTo(int slotEnd, std::vector<ChordChange>& out) {
  std::string line;
  while (!ended_ && slotCount(window_) < slotEnd) {
    if (!lines_.next(line)) {
      ended_ = true;
      closeBlock();
      break;
    }
    bool wasInBlock = reader_.inBlock();
    reader_.take(line, window_);
    if (wasInBlock && !reader_.inBlock()) closeBlock();
  }
  auto later = std::stable_partition(ready_.begin(), ready_.end(),
                                     [&](const ChordChange& c) { return c.slot < slotEnd; });
  out.insert(out.end(), ready_.begin(), later);
  ready_.erase(ready_.begin(), later);
}

// ---- The stream -----------------------------------------------------------------------------

BlockStream::BlockStream(CompilerState& st, std::string thmPath, Sink& out, bool chordSymbols,
                         ChordFile* chordsFrom)
    : st_(st),
      thmPath_(std::move(thmPath)),
      out_(out),
      chordSymbols_(chordSymbols),
      chordsFrom_(chordsFrom) {}

void BlockStream::line(std::string_view text) {
  bool wasInBlock = reader_.inBlock();
  reader_.take(text, window_);
  bool gnu = st_.options.diagnostics == DiagnosticForm::kGnu;
  if (wasInBlock && !reader_.inBlock()) {
    closeBlock();
    text_.clear();
    textLine_ = reader_.lines();
  }
  if (gnu) {
    text_ += text;
    text_ += '\n';
  }
}

void BlockStream::closeBlock() {
  // The notation beyond the plain language (ties over the bar line, lyrics, pickups, minor
  // keys, lead-sheet chords) is played whole.
  if (window_.forms.any()) throw NotStreamable{};
  Block block;
  block.lines = std::move(window_.lines);
  block.chords = std::move(window_.chords);
  window_.lines.clear();
  window_.chords.clear();
  // The next block is mostly as long.
  window_.lines.reserve(block.lines.size());
  window_.chords.reserve(block.chords.size());
  block.text = std::move(text_);
  block.firstLine = textLine_;
  const int slotsBefore = slotCount(window_);
  placer_.placeMasters(window_, block.lines);
  block.warnings = std::move(window_.warnings);
  window_.warnings.clear();
  block.endSlot = slotCount(window_);
  block.endTick = window_.endTick;
  if (chordSymbols_ && chordsFrom_ == nullptr) {
    const PlayLine* master = nullptr;
    for (const PlayLine& line : block.lines) {
      if (line.master) master = &line;
    }
    harmony_.block(master, block.chords.empty() ? nullptr : &block.chords.back(), block.harmony);
  }
  // A block that opens slots starts a new group; the group before is complete, since the
  // lines after it go on in the new slots, and its last bars know the key set there.
  if (block.endSlot > slotsBefore && !group_.empty()) playGroup(block.firstLine);
  group_.push_back(std::move(block));
}

void BlockStream::playGroup(uint32_t nextLine) {
  const int firstSlot = static_cast<int>(window_.slotBase);
  const Block& last = group_.back();
  const int endSlot = last.endSlot;
  const PieceTick endTick = last.endTick;
  Performance& perf = played_;
  clearPerformance(perf);
  if (first_) LinePerformer::start(perf);
  first_ = false;
  std::vector<PlayWarning> warnings;
  std::string text;
  for (Block& block : group_) {
    placer_.placeOthers(window_, block.lines);
    append(block.warnings, window_.warnings);
    append(warnings, block.warnings);
    for (const PlayLine& line : block.lines) performer_.play(line, perf, flushed_);
    text += block.text;
  }
  append(warnings, perf.warnings);
  printWarnings(st_, std::move(warnings), text, thmPath_, group_.front().firstLine);
  printedTo_ = nextLine;

  // In order, as performScore leaves the whole piece.
  const auto byStart = [](const TimedNote& a, const TimedNote& b) { return a.start < b.start; };
  for (int v = 1; v <= kMaxVoiceId; ++v) {
    VoicePart& part = perf.voices[v];
    if (!std::is_sorted(part.notes.begin(), part.notes.end(), byStart)) {
      std::stable_sort(part.notes.begin(), part.notes.end(), byStart);
    }
    inOrderBefore(voiceKeys_[v], part.keys, voiceKeyInForce_[v], endTick, false, sameKey);
  }
  inOrderBefore(tempos_, perf.tempos, tempoInForce_, endTick, false, sameTempo);
  inOrderBefore(meters_, perf.meters, meterInForce_, endTick, false, sameMeter);
  inOrderBefore(keys_, perf.keys, keyInForce_, endTick, false, samePieceKey);

  // Into the stretch that waits to be sent.
  if (!stretchOpen_) {
    stretch_.slotBase = static_cast<std::size_t>(firstSlot);
    stretchOpen_ = true;
  }
  for (int v = 1; v <= kMaxVoiceId; ++v) {
    VoicePart& to = stretch_.perf.voices[v];
    VoicePart& from = perf.voices[v];
    append(to.notes, from.notes);
    append(to.settings, from.settings);
    append(to.keys, from.keys);
  }
  append(stretch_.perf.tempos, perf.tempos);
  append(stretch_.perf.meters, perf.meters);
  append(stretch_.perf.keys, perf.keys);
  const auto own = static_cast<std::ptrdiff_t>(endSlot - firstSlot);
  stretch_.slots.insert(stretch_.slots.end(), window_.slots.begin(), window_.slots.begin() + own);
  if (chordsFrom_ != nullptr) {
    if (chordSymbols_) chordsFrom_->upTo(endSlot, stretch_.harmony);
  } else {
    for (Block& block : group_) append(stretch_.harmony, block.harmony);
  }
  stretch_.endTick = endTick;
  flushed_ = endTick;
  window_.slots.erase(window_.slots.begin(), window_.slots.begin() + own);
  window_.slotBase = static_cast<std::size_t>(endSlot);
  placer_.forgetBefore(endSlot);
  group_.clear();
  send();
}

// Sends the stretch.
void BlockStream::send() {
  if (!stretchOpen_) return;
  if (!started_) out_.pieceStart(PieceStartEvent{window_.title, window_.masterVoice});
  started_ = true;
  sendPerformed(stretch_.perf, stretch_.slots, stretch_.slotBase, stretch_.harmony, out_);
  out_.flush(FlushEvent{stretch_.endTick});
  clearPerformance(stretch_.perf);
  stretch_.slots.clear();
  stretch_.harmony.clear();
  stretchOpen_ = false;
}

void BlockStream::end() {
  closeBlock();
  playGroup(reader_.lines() + 1);
  // The changes at the very end of the piece.
  Performance rest;
  for (int v = 1; v <= kMaxVoiceId; ++v) {
    inOrderBefore(voiceKeys_[v], rest.voices[v].keys, voiceKeyInForce_[v], 0, true, sameKey);
  }
  inOrderBefore(tempos_, rest.tempos, tempoInForce_, 0, true, sameTempo);
  inOrderBefore(meters_, rest.meters, meterInForce_, 0, true, sameMeter);
  inOrderBefore(keys_, rest.keys, keyInForce_, 0, true, samePieceKey);
  if (!stretchOpen_) {
    stretch_.slotBase = window_.slotBase;
    stretchOpen_ = true;
  }
  for (int v = 1; v <= kMaxVoiceId; ++v) append(stretch_.perf.voices[v].keys, rest.voices[v].keys);
  append(stretch_.perf.tempos, rest.tempos);
  append(stretch_.perf.meters, rest.meters);
  append(stretch_.perf.keys, rest.keys);
  stretch_.endTick = window_.endTick;
  send();
  if (!started_) out_.pieceStart(PieceStartEvent{window_.title, window_.masterVoice});
  started_ = true;
  out_.pieceEnd(PieceEndEvent{window_.endTick, window_.title, window_.credit, window_.style});
}

}  // namespace kztr
