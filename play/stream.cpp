// The performance a block at a time. A block's master lines are placed as soon as it is read.
// A block that opens slots starts a group, which takes the blocks after it that open none:
// the lines that go on in its slots (the compiler writes a voice's bars that do not fit a
// line in a block of their own after it). The group's other lines are placed once the next
// group's master lines are, since a bar at the group's end takes the key that the next
// master bar sets there. The group is then played, its warnings printed, its accompaniment
// and its events sent with a flush. What is in
// order across the whole piece (a voice's notes, the tempo map, the keys) is in order within
// a block, since blocks follow one another in time; changes at a block's very end wait for
// the next block, where one given at the same tick takes their place. Under `.ties` a voice's
// last note may be held on by its next bar, in a later group: the events from the measure of
// the earliest such note on wait in the stretch until no bar can hold it any more. The
// syllables of a lyrics line fall on the master notes of its own block, and a pickup is the
// first measure against the time signature at tick 0, known once that measure is played. A
// line that would play before the block is a THM that cannot be played so, and
// NotStreamable says so.
#include "play/stream.h"

#include <algorithm>

#include "play/lyrics.h"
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

// The last master line of a block's lines, nullptr for none.
const PlayLine* lastMaster(const std::vector<PlayLine>& lines) {
  const PlayLine* master = nullptr;
  for (const PlayLine& line : lines) {
    if (line.master) master = &line;
  }
  return master;
}

// Moves the items of a list in order of ticks that come before `upTo` to the end of `to`;
// returns how many.
template <typename Item, typename Tick>
std::size_t moveBefore(std::vector<Item>& from, std::vector<Item>& to, PieceTick upTo,
                       Tick tickOf) {
  auto kept = std::partition_point(from.begin(), from.end(),
                                   [&](const Item& item) { return tickOf(item) < upTo; });
  const auto moved = static_cast<std::size_t>(kept - from.begin());
  if (moved == 0) return 0;
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(kept));
  from.erase(from.begin(), kept);
  return moved;
}

// Puts a list in order of ticks, keeping the order of those at one tick.
template <typename Item, typename Tick>
void sortByTick(std::vector<Item>& items, Tick tickOf) {
  const auto byTick = [&](const Item& a, const Item& b) { return tickOf(a) < tickOf(b); };
  if (!std::is_sorted(items.begin(), items.end(), byTick)) {
    std::stable_sort(items.begin(), items.end(), byTick);
  }
}

// Sorts the notes from `from` on by their start, as a stable sort, and returns where the one
// at `held` stands then (`held` itself when it is before `from` or none).
int sortNotesFrom(std::vector<TimedNote>& notes, std::size_t from, int held) {
  const auto byStart = [](const TimedNote& a, const TimedNote& b) { return a.start < b.start; };
  const auto first = notes.begin() + static_cast<std::ptrdiff_t>(from);
  if (std::is_sorted(first, notes.end(), byStart)) return held;
  if (held >= 0 && static_cast<std::size_t>(held) >= from) {
    // Before it come the notes that start earlier, and those that start with it and stood
    // before it.
    const auto at = notes.begin() + held;
    const PieceTick start = at->start;
    const auto earlier =
        std::count_if(first, notes.end(), [&](const TimedNote& n) { return n.start < start; });
    const auto beside =
        std::count_if(first, at, [&](const TimedNote& n) { return n.start == start; });
    held = static_cast<int>(static_cast<std::ptrdiff_t>(from) + earlier + beside);
  }
  std::stable_sort(first, notes.end(), byStart);
  return held;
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
  // The header is read once a block is.
  if (!formsRead_) chords_ = ChordReader(window_.forms);
  formsRead_ = true;
  std::vector<PlayLine> lines = std::move(window_.lines);
  std::vector<PlayChordLine> chordLines = std::move(window_.chords);
  window_.lines.clear();
  window_.chords.clear();
  window_.lyrics.clear();
  placer_.placeMasters(window_, lines);
  chords_.block(lastMaster(lines), chordLines.empty() ? nullptr : &chordLines.back(), ready_);
  // Only the number of slots counts here.
  window_.slotBase += window_.slots.size();
  window_.slots.clear();
  window_.warnings.clear();
  placer_.forgetBefore(slotCount(window_));
  reader_.recycle(lines);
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
                         ChordFile* chordsFrom, CopyFinder* copies)
    : st_(st),
      thmPath_(std::move(thmPath)),
      out_(out),
      chordSymbols_(chordSymbols),
      chordsFrom_(chordsFrom),
      copies_(copies) {}

void BlockStream::line(std::string_view text) {
  bool wasInBlock = reader_.inBlock();
  reader_.take(text, window_);
  if (copies_ != nullptr) copies_->take(text);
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
  // The header is read once a block is: the notation it asks for holds from the first bar.
  if (!formsRead_) {
    performer_ = LinePerformer(window_.forms);
    harmony_ = ChordReader(window_.forms);
    formsRead_ = true;
  }
  Block block;
  block.lines = std::move(window_.lines);
  block.chords = std::move(window_.chords);
  std::vector<PlayLyricLine> words = std::move(window_.lyrics);
  window_.lines.clear();
  window_.chords.clear();
  window_.lyrics.clear();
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
  const PlayLine* master = lastMaster(block.lines);
  if (chordSymbols_ && chordsFrom_ == nullptr) {
    harmony_.block(master, block.chords.empty() ? nullptr : &block.chords.back(), block.harmony);
  }
  // The words fall on the notes of the block's master bars, placed now.
  if (master != nullptr) {
    for (const PlayLyricLine& line : words) {
      timeLyricLine(*master, line, window_.masterVoice, block.lyrics);
    }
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
  // The notes not yet sent go on in the voices' lists, where the notes held stand.
  std::array<std::size_t, kMaxVoiceId + 1> carried{};
  for (int v = 1; v <= kMaxVoiceId; ++v) {
    perf.voices[v].notes.swap(stretch_.perf.voices[v].notes);
    carried[v] = perf.voices[v].notes.size();
  }
  if (first_) LinePerformer::start(perf);
  first_ = false;
  std::vector<PlayWarning> warnings;
  std::string text;
  for (Block& block : group_) {
    placer_.placeOthers(window_, block.lines);
    append(block.warnings, window_.warnings);
    append(warnings, block.warnings);
    for (const PlayLine& line : block.lines) performer_.play(line, perf, flushed_);
    append(perf.lyrics, block.lyrics);
    text += block.text;
  }
  append(warnings, perf.warnings);
  printWarnings(st_, std::move(warnings), text, thmPath_, group_.front().firstLine,
                copies_ != nullptr ? &copies_->copies() : nullptr);
  if (copies_ != nullptr) copies_->forgetBefore(nextLine);
  printedTo_ = nextLine;

  // The time signature at tick 0, of which the last given holds.
  for (const MeterChange& meter : perf.meters) {
    if (meter.tick == 0) startMeter_ = meter;
  }
  // In order, as performScore leaves the whole piece. The notes carried start before the
  // group's.
  for (int v = 1; v <= kMaxVoiceId; ++v) {
    VoicePart& part = perf.voices[v];
    const int held = performer_.heldNote(v);
    const int moved = sortNotesFrom(part.notes, carried[v], held);
    if (moved != held) performer_.moveHeldNote(v, moved);
    sortByTick(part.settings, [](const VoiceSetting& s) { return s.tick; });
    inOrderBefore(voiceKeys_[v], part.keys, voiceKeyInForce_[v], endTick, false, sameKey);
  }
  sortByTick(perf.lyrics, [](const TimedLyric& l) { return l.tick; });
  inOrderBefore(tempos_, perf.tempos, tempoInForce_, endTick, false, sameTempo);
  inOrderBefore(meters_, perf.meters, meterInForce_, endTick, false, sameMeter);
  inOrderBefore(keys_, perf.keys, keyInForce_, endTick, false, samePieceKey);

  // Into the stretch that waits to be sent.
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
  append(stretch_.perf.lyrics, perf.lyrics);
  const auto own = static_cast<std::ptrdiff_t>(endSlot - firstSlot);
  stretch_.slots.insert(stretch_.slots.end(), window_.slots.begin(), window_.slots.begin() + own);
  // A pickup: a first measure shorter than the time signature in force at tick 0, which no
  // later bar can change once that measure is played.
  if (window_.forms.pickup && firstSlot == 0 && endSlot > 0) {
    stretch_.perf.pickup = window_.slots.front().length <
                           startMeter_.numerator * 4 * kQuarterTicks / startMeter_.denominator;
  }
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
  // The lines played give their buffers to the lines read next.
  for (Block& block : group_) reader_.recycle(block.lines);
  group_.clear();
  send(heldFrom());
}

PieceTick BlockStream::heldFrom() const {
  PieceTick held = INT64_MAX;
  for (int v = 1; v <= kMaxVoiceId; ++v) {
    const int note = performer_.heldNote(v);
    if (note >= 0) {
      held = std::min(held, stretch_.perf.voices[v].notes[static_cast<std::size_t>(note)].start);
    }
  }
  if (held == INT64_MAX) return held;
  // From the start of its measure, so that every flush falls where a measure starts.
  auto after =
      std::upper_bound(stretch_.slots.begin(), stretch_.slots.end(), held,
                       [](PieceTick tick, const PlaySlot& slot) { return tick < slot.start; });
  return after == stretch_.slots.begin() ? held : std::prev(after)->start;
}

void BlockStream::send(PieceTick upTo) {
  if (!started_) out_.pieceStart(PieceStartEvent{window_.title, window_.masterVoice});
  started_ = true;
  Stretch& s = stretch_;
  if (upTo == INT64_MAX) {
    sendPerformed(s.perf, s.slots, s.slotBase, s.harmony, out_);
    out_.flush(FlushEvent{s.endTick});
    flushedTo_ = s.endTick;
    clearPerformance(s.perf);
    s.slotBase += s.slots.size();
    s.slots.clear();
    s.harmony.clear();
    return;
  }
  // What comes before `upTo` is taken out and sent, so that a stretch that waits long costs
  // only what each block adds.
  Stretch& out = sending_;
  clearPerformance(out.perf);
  out.slots.clear();
  out.harmony.clear();
  out.perf.pickup = s.perf.pickup;
  out.slotBase = s.slotBase;
  for (int v = 1; v <= kMaxVoiceId; ++v) {
    VoicePart& part = s.perf.voices[v];
    VoicePart& to = out.perf.voices[v];
    const auto sent =
        moveBefore(part.notes, to.notes, upTo, [](const TimedNote& n) { return n.start; });
    const int held = performer_.heldNote(v);
    if (held >= 0 && sent > 0) performer_.moveHeldNote(v, held - static_cast<int>(sent));
    moveBefore(part.settings, to.settings, upTo, [](const VoiceSetting& x) { return x.tick; });
    moveBefore(part.keys, to.keys, upTo, [](const SpelledKey& k) { return k.tick; });
  }
  moveBefore(s.perf.tempos, out.perf.tempos, upTo, [](const TempoChange& t) { return t.tick; });
  moveBefore(s.perf.meters, out.perf.meters, upTo, [](const MeterChange& m) { return m.tick; });
  moveBefore(s.perf.keys, out.perf.keys, upTo, [](const KeySignature& k) { return k.tick; });
  moveBefore(s.perf.lyrics, out.perf.lyrics, upTo, [](const TimedLyric& l) { return l.tick; });
  s.slotBase +=
      moveBefore(s.slots, out.slots, upTo, [](const PlaySlot& slot) { return slot.start; });
  // The chord symbols are in the order of their measures.
  const auto base = static_cast<int>(s.slotBase);
  moveBefore(s.harmony, out.harmony, base, [](const ChordChange& c) { return c.slot; });
  // Nothing is due before a flush that went out already.
  if (upTo <= flushedTo_) return;
  sendPerformed(out.perf, out.slots, out.slotBase, out.harmony, out_);
  out_.flush(FlushEvent{upTo});
  flushedTo_ = upTo;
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
  for (int v = 1; v <= kMaxVoiceId; ++v) append(stretch_.perf.voices[v].keys, rest.voices[v].keys);
  append(stretch_.perf.tempos, rest.tempos);
  append(stretch_.perf.meters, rest.meters);
  append(stretch_.perf.keys, rest.keys);
  stretch_.endTick = window_.endTick;
  send(INT64_MAX);
  out_.pieceEnd(PieceEndEvent{window_.endTick, window_.title, window_.credit, window_.style});
}

}  // namespace kztr
