// The replay of a whole performance: a cursor over each list of the performance, and at each
// step the earliest tick any of them stands at.
#include "play/replay.h"

#include <algorithm>
#include <array>
#include <climits>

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

// The tick of each lane's next item; INT64_MAX once it is sent out.
class Lanes {
 public:
  template <typename Item>
  void open(std::size_t lane, const std::vector<Item>& items) {
    size_[lane] = items.size();
    next_[lane] = 0;
    tick_[lane] = items.empty() ? INT64_MAX : tickOf(items.front());
  }
  PieceTick earliest() const { return *std::min_element(tick_.begin(), tick_.end()); }
  // Sends the items of `lane` at `tick` from `items`, the list it was opened with.
  template <typename Item, typename Send>
  void sendAt(std::size_t lane, PieceTick tick, const std::vector<Item>& items, Send send) {
    if (tick_[lane] != tick) return;
    std::size_t i = next_[lane];
    for (; i < size_[lane] && tickOf(items[i]) == tick; ++i) send(i, items[i]);
    next_[lane] = i;
    tick_[lane] = i < size_[lane] ? tickOf(items[i]) : INT64_MAX;
  }

 private:
  std::array<PieceTick, kLanes> tick_{};
  std::array<std::size_t, kLanes> next_{};
  std::array<std::size_t, kLanes> size_{};
};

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

}  // namespace

void sendPerformed(const Performance& perf, const std::vector<PlaySlot>& slots,
                   std::size_t slotBase, const std::vector<ChordChange>& chords, Sink& out,
                   PieceTick upTo) {
  std::vector<TimedChord> timedChords;
  for (const ChordChange& chord : chords) {
    if (chord.slot < static_cast<int>(slotBase) ||
        static_cast<std::size_t>(chord.slot) - slotBase >= slots.size()) {
      continue;
    }
    const PlaySlot& slot = slots[static_cast<std::size_t>(chord.slot) - slotBase];
    if (chord.offset < slot.length) timedChords.push_back({slot.start + chord.offset, &chord});
  }
  // A voice's settings come in the order of its bars; they are sent in the order of ticks.
  std::array<std::vector<VoiceSetting>, kMaxVoiceId + 1> sortedSettings;
  std::array<std::vector<TimedNote>, kMaxVoiceId + 1> sortedNotes;
  std::array<const std::vector<VoiceSetting>*, kMaxVoiceId + 1> settings{};
  std::array<const std::vector<TimedNote>*, kMaxVoiceId + 1> notes{};
  Lanes lanes;
  lanes.open(kBars, slots);
  lanes.open(kMeters, perf.meters);
  lanes.open(kTempos, perf.tempos);
  lanes.open(kKeys, perf.keys);
  lanes.open(kChords, timedChords);
  lanes.open(kLyrics, perf.lyrics);
  for (int v = 1; v <= kMaxVoiceId; ++v) {
    const VoicePart& part = perf.voices[v];
    settings[v] = &inTickOrder(part.settings, sortedSettings[v]);
    notes[v] = &inTickOrder(part.notes, sortedNotes[v]);
    const std::size_t first = kVoiceLanes + 3 * static_cast<std::size_t>(v - 1);
    lanes.open(first + kSettingLane, *settings[v]);
    lanes.open(first + kKeyLane, part.keys);
    lanes.open(first + kNoteLane, *notes[v]);
  }

  for (PieceTick at = lanes.earliest(); at != INT64_MAX && at < upTo; at = lanes.earliest()) {
    lanes.sendAt(kBars, at, slots, [&](std::size_t i, const PlaySlot& slot) {
      out.bar(BarEvent{static_cast<int>(slotBase + i), slot.start, slot.length,
                       slotBase + i == 0 && perf.pickup});
    });
    lanes.sendAt(kMeters, at, perf.meters, [&](std::size_t, const MeterChange& m) {
      out.meter(MeterEvent{m.tick, m.numerator, m.denominator});
    });
    lanes.sendAt(kTempos, at, perf.tempos, [&](std::size_t, const TempoChange& t) {
      out.tempo(TempoEvent{t.tick, t.quartersPerMinute});
    });
    lanes.sendAt(kKeys, at, perf.keys, [&](std::size_t, const KeySignature& k) {
      out.key(KeyEvent{0, k.tick, k.key, majorKeyFifths(k.key), k.minor});
    });
    lanes.sendAt(kChords, at, timedChords,
                 [&](std::size_t, const TimedChord& c) { out.chord(chordEvent(c)); });
    lanes.sendAt(kLyrics, at, perf.lyrics, [&](std::size_t, const TimedLyric& l) {
      out.lyric(LyricEvent{l.voice, l.tick, l.text, l.syllabic, l.verse, l.extend});
    });
    for (int v = 1; v <= kMaxVoiceId; ++v) {
      const std::size_t first = kVoiceLanes + 3 * static_cast<std::size_t>(v - 1);
      lanes.sendAt(first + kSettingLane, at, *settings[v], [&](std::size_t, const VoiceSetting& s) {
        out.setting(SettingEvent{v, s.tick, s.letter, s.value});
      });
      lanes.sendAt(first + kKeyLane, at, perf.voices[v].keys,
                   [&](std::size_t, const SpelledKey& k) {
                     out.key(KeyEvent{v, k.tick, majorKeyTonic(k.fifths), k.fifths, k.minor});
                   });
      lanes.sendAt(first + kNoteLane, at, *notes[v], [&](std::size_t, const TimedNote& n) {
        out.note(NoteEvent{v, n.channel, n.start, n.length, n.note, n.velocity});
      });
    }
  }
}

void replayPerformance(const Performance& perf, const std::vector<PlaySlot>& slots,
                       const std::vector<ChordChange>& chords, Sink& out) {
  out.pieceStart(PieceStartEvent{perf.title, 0});
  sendPerformed(perf, slots, 0, chords, out);
  out.flush(FlushEvent{perf.endTick});
  out.pieceEnd(PieceEndEvent{perf.endTick, perf.title, perf.credit, perf.style});
}

}  // namespace kztr
