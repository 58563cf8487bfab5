// The replay of a whole performance: a cursor over each list of the performance, and at each
// step the earliest tick any of them stands at.
#include "play/replay.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>

#include "accomp/chord_quality.h"
#include "outputs/spelling.h"

namespace kztr {

namespace {

// A chord change with the tick it starts at.
struct TimedChord {
  PieceTick tick = 0;
  const ChordChange* change = nullptr;
};

PieceTick tickOf(const PlaySlot& slot) {
  return slot.start;
}
PieceTick tickOf(const TimedNote& note) {
  return note.start;
}
template <typename Item>
PieceTick tickOf(const Item& item) {
  return item.tick;
}

// The lists of the performance, each a lane walked in the order of ticks; at one tick the
// lanes are sent in this order, the voices' three after the piece's six.
enum Lane : std::size_t { kBars, kMeters, kTempos, kKeys, kChords, kLyrics, kVoiceLanes };
constexpr std::size_t kLanes = kVoiceLanes + 3 * static_cast<std::size_t>(kMaxVoiceId);
constexpr std::size_t kSettingLane = 0;  // of a voice's three: its settings ...
constexpr std::size_t kKeyLane = 1;      // ... its keys ...
constexpr std::size_t kNoteLane = 2;     // ... its notes

// The voice of each of the voices' lanes, and which of its three the lane is.
constexpr auto kVoiceOfLane = [] {
  std::array<int, kLanes> voices{};
  for (std::size_t lane = kVoiceLanes; lane < kLanes; ++lane) {
    voices[lane] = static_cast<int>((lane - kVoiceLanes) / 3) + 1;
  }
  return voices;
}();
constexpr auto kKindOfLane = [] {
  std::array<std::size_t, kLanes> kinds{};
  for (std::size_t lane = kVoiceLanes; lane < kLanes; ++lane)
    kinds[lane] = (lane - kVoiceLanes) % 3;
  return kinds;
}();

// Where each lane stands: its next item and that item's tick (INT64_MAX once the lane is
// sent out), and the lanes that have items left, in order. A step finds the earliest tick
// among those and the lanes due there, and sends the due lanes in their order.
class Lanes {
 public:
  template <typename Item>
  void open(std::size_t lane, const std::vector<Item>& items) {
    size_[lane] = items.size();
    next_[lane] = 0;
    tick_[lane] = items.empty() ? INT64_MAX : tickOf(items.front());
    if (!items.empty()) live_[liveCount_++] = static_cast<uint8_t>(lane);
  }
  // The earliest tick of a lane's next item, and the lanes due there, one bit each (the
  // first lane the lowest); false once every lane is sent out. Lanes are opened in order.
  bool takeDue(PieceTick& tick, uint64_t& due) {
    // The lanes sent out leave the list first; the rest keep their order.
    if (ended_) {
      std::size_t kept = 0;
      for (std::size_t i = 0; i < liveCount_; ++i) {
        if (tick_[live_[i]] != INT64_MAX) live_[kept++] = live_[i];
      }
      liveCount_ = kept;
      ended_ = false;
    }
    PieceTick earliest = INT64_MAX;
    uint64_t lanes = 0;
    const std::size_t count = liveCount_;
    for (std::size_t i = 0; i < count; ++i) {
      const uint8_t lane = live_[i];
      const PieceTick t = tick_[lane];
      if (t < earliest) {
        earliest = t;
        lanes = 0;
      }
      if (t == earliest) lanes |= uint64_t{1} << lane;
    }
    tick = earliest;
    due = lanes;
    return count != 0;
  }
  // Sends the items of `lane` at `tick` from `items`, the list it was opened with.
  template <typename Item, typename Send>
  void sendAt(std::size_t lane, PieceTick tick, const std::vector<Item>& items, Send send) {
    const std::size_t size = size_[lane];
    const Item* const first = items.data();
    std::size_t i = next_[lane];
    for (; i < size && tickOf(first[i]) == tick; ++i) send(i, first[i]);
    next_[lane] = i;
    tick_[lane] = i < size ? tickOf(first[i]) : INT64_MAX;
    if (i == size) ended_ = true;
  }

 private:
  std::array<PieceTick, kLanes> tick_{};    // by lane: the tick of its next item
  std::array<std::size_t, kLanes> next_{};  // by lane: its next item
  std::array<std::size_t, kLanes> size_{};  // by lane: its items
  std::array<uint8_t, kLanes> live_{};      // the lanes with items left, in order
  std::size_t liveCount_ = 0;               // how many of them
  bool ended_ = false;                      // a lane among them was sent out since
};
static_assert(kLanes <= 64, "a lane is a bit of a step's lanes");

// The chord symbol of a change.
ChordEvent chordEvent(const TimedChord& c) {
  const ChordChange& change = *c.change;
  ChordEvent e;
  e.bar = change.slot;
  e.tick = c.tick;
  e.rootStep = change.root.step;
  e.rootAlter = change.root.alter;
  e.rootPitchClass = ((naturalPitchClass(change.root.step) + change.root.alter) % 12 + 12) % 12;
  e.type = change.type;
  // The qualities of the lead-sheet names have their own kinds; the six of the quality
  // letters keep the ones they have always had.
  if (change.type >= kChordLetterTypes) {
    const ChordQuality& quality = chordQuality(change.type);
    e.kind = quality.kind;
    e.kindText = quality.name;
    e.degree = quality.addDegree;
    e.degreeAlter = quality.addAlter;
  }
  e.hasBass = change.hasBass;
  e.bassStep = change.bass.step;
  e.bassAlter = change.bass.alter;
  return e;
}

// A list in the order of ticks: `items` itself, or when it is not, a sorted copy in `sorted`.
template <typename Item>
const std::vector<Item>& inTickOrder(const std::vector<Item>& items, std::vector<Item>& sorted) {
  const auto byTick = [](const Item& a, const Item& b) { return tickOf(a) < tickOf(b); };
  if (std::is_sorted(items.begin(), items.end(), byTick)) return items;
  sorted = items;
  std::stable_sort(sorted.begin(), sorted.end(), byTick);
  return sorted;
}

// The lists of one stretch of the performance, each opened as its lane, and the sending of a
// lane's items at a tick.
class Replay {
 public:
  Replay(const Performance& perf, const std::vector<PlaySlot>& slots, std::size_t slotBase,
         const std::vector<ChordChange>& chords, Sink& out)
      : perf_(perf), slots_(slots), slotBase_(slotBase), out_(out) {
    for (const ChordChange& chord : chords) {
      if (chord.slot < static_cast<int>(slotBase) ||
          static_cast<std::size_t>(chord.slot) - slotBase >= slots.size()) {
        continue;
      }
      const PlaySlot& slot = slots[static_cast<std::size_t>(chord.slot) - slotBase];
      if (chord.offset < slot.length) chords_.push_back({slot.start + chord.offset, &chord});
    }
    lanes_.open(kBars, slots);
    lanes_.open(kMeters, perf.meters);
    lanes_.open(kTempos, perf.tempos);
    lanes_.open(kKeys, perf.keys);
    lanes_.open(kChords, chords_);
    lanes_.open(kLyrics, perf.lyrics);
    for (int v = 1; v <= kMaxVoiceId; ++v) {
      const VoicePart& part = perf.voices[v];
      settings_[v] = &inTickOrder(part.settings, sortedSettings_[v]);
      notes_[v] = &inTickOrder(part.notes, sortedNotes_[v]);
      const std::size_t first = kVoiceLanes + 3 * static_cast<std::size_t>(v - 1);
      lanes_.open(first + kSettingLane, *settings_[v]);
      lanes_.open(first + kKeyLane, part.keys);
      lanes_.open(first + kNoteLane, *notes_[v]);
    }
  }
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  void send() {
    PieceTick at = 0;
    for (uint64_t due = 0; lanes_.takeDue(at, due);) {
      for (; due != 0; due &= due - 1) {
        const auto lane = static_cast<std::size_t>(std::countr_zero(due));
        if (lane < kVoiceLanes) {
          sendPiece(lane, at);
        } else {
          sendVoice(lane, at);
        }
      }
    }
  }

 private:
  void sendPiece(std::size_t lane, PieceTick at) {
    switch (lane) {
      case kBars:
        lanes_.sendAt(lane, at, slots_, [&](std::size_t i, const PlaySlot& slot) {
          out_.bar(BarEvent{static_cast<int>(slotBase_ + i), slot.start, slot.length,
                            slotBase_ + i == 0 && perf_.pickup});
        });
        return;
      case kMeters:
        lanes_.sendAt(lane, at, perf_.meters, [&](std::size_t, const MeterChange& m) {
          out_.meter(MeterEvent{m.tick, m.numerator, m.denominator});
        });
        return;
      case kTempos:
        lanes_.sendAt(lane, at, perf_.tempos, [&](std::size_t, const TempoChange& t) {
          out_.tempo(TempoEvent{t.tick, t.quartersPerMinute});
        });
        return;
      case kKeys:
        lanes_.sendAt(lane, at, perf_.keys, [&](std::size_t, const KeySignature& k) {
          out_.key(KeyEvent{0, k.tick, k.key, majorKeyFifths(k.key), k.minor});
        });
        return;
      case kChords:
        lanes_.sendAt(lane, at, chords_,
                      [&](std::size_t, const TimedChord& c) { out_.chord(chordEvent(c)); });
        return;
      default:
        lanes_.sendAt(lane, at, perf_.lyrics, [&](std::size_t, const TimedLyric& l) {
          out_.lyric(LyricEvent{l.voice, l.tick, l.text, l.syllabic, l.verse, l.extend});
        });
        return;
    }
  }

  void sendVoice(std::size_t lane, PieceTick at) {
    const int v = kVoiceOfLane[lane];
    switch (kKindOfLane[lane]) {
      case kSettingLane:
        lanes_.sendAt(lane, at, *settings_[v], [&](std::size_t, const VoiceSetting& s) {
          out_.setting(SettingEvent{v, s.tick, s.letter, s.value});
        });
        return;
      case kKeyLane:
        lanes_.sendAt(lane, at, perf_.voices[v].keys, [&](std::size_t, const SpelledKey& k) {
          out_.key(KeyEvent{v, k.tick, majorKeyTonic(k.fifths), k.fifths, k.minor});
        });
        return;
      default:
        lanes_.sendAt(lane, at, *notes_[v], [&](std::size_t, const TimedNote& n) {
          out_.note(NoteEvent{v, n.channel, n.start, n.length, n.note, n.velocity});
        });
        return;
    }
  }

  const Performance& perf_;
  const std::vector<PlaySlot>& slots_;  // the measures, from number slotBase_ on
  std::size_t slotBase_;
  Sink& out_;
  std::vector<TimedChord> chords_;  // the chord changes within those measures
  // A voice's settings come in the order of its bars; they are sent in the order of ticks.
  std::array<std::vector<VoiceSetting>, kMaxVoiceId + 1> sortedSettings_;     // when they are not
  std::array<std::vector<TimedNote>, kMaxVoiceId + 1> sortedNotes_;           // when they are not
  std::array<const std::vector<VoiceSetting>*, kMaxVoiceId + 1> settings_{};  // by voice
  std::array<const std::vector<TimedNote>*, kMaxVoiceId + 1> notes_{};        // by voice
  Lanes lanes_;
};

}  // namespace

void sendPerformed(const Performance& perf, const std::vector<PlaySlot>& slots,
                   std::size_t slotBase, const std::vector<ChordChange>& chords, Sink& out) {
  Replay(perf, slots, slotBase, chords, out).send();
}

void replayPerformance(const Performance& perf, const std::vector<PlaySlot>& slots,
                       const std::vector<ChordChange>& chords, Sink& out) {
  out.pieceStart(PieceStartEvent{perf.title, 0});
  sendPerformed(perf, slots, 0, chords, out);
  out.flush(FlushEvent{perf.endTick});
  out.pieceEnd(PieceEndEvent{perf.endTick, perf.title, perf.credit, perf.style});
}

}  // namespace kztr
