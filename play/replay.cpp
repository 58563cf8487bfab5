// The replay of a whole performance: a cursor over each list of the performance, and at each
// step the earliest tick any of them stands at.
#include "play/replay.h"

#include <algorithm>
#include <climits>

#include "accomp/chord_quality.h"
#include "outputs/spelling.h"

namespace kztr {

namespace {

// A cursor over one list of changes, each with a tick.
template <typename Item>
struct Cursor {
  const std::vector<Item>* items = nullptr;
  std::size_t next = 0;
  PieceTick tick() const { return next < items->size() ? tickOf((*items)[next]) : INT64_MAX; }
  static PieceTick tickOf(const Item& item) {
    if constexpr (requires { item.tick; }) {
      return item.tick;
    } else {
      return item.start;
    }
  }
  // The items at `at`, one after another.
  template <typename Send>
  void sendAt(PieceTick at, Send send) {
    for (; next < items->size() && tickOf((*items)[next]) == at; ++next) send((*items)[next]);
  }
};

// A chord change with the tick it starts at.
struct TimedChord {
  PieceTick tick = 0;
  const ChordChange* change = nullptr;
};

}  // namespace

void sendPerformed(const Performance& perf, const std::vector<PlaySlot>& slots,
                   std::size_t slotBase, const std::vector<ChordChange>& chords, Sink& out) {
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
  std::array<std::vector<VoiceSetting>, kMaxVoiceId + 1> settings;
  std::array<std::vector<TimedNote>, kMaxVoiceId + 1> sorted;
  std::array<const std::vector<TimedNote>*, kMaxVoiceId + 1> notes{};
  const auto byTick = [](const VoiceSetting& a, const VoiceSetting& b) { return a.tick < b.tick; };
  const auto byStart = [](const TimedNote& a, const TimedNote& b) { return a.start < b.start; };
  for (int v = 1; v <= kMaxVoiceId; ++v) {
    settings[v] = perf.voices[v].settings;
    std::stable_sort(settings[v].begin(), settings[v].end(), byTick);
    notes[v] = &perf.voices[v].notes;
    if (!std::is_sorted(notes[v]->begin(), notes[v]->end(), byStart)) {
      sorted[v] = *notes[v];
      std::stable_sort(sorted[v].begin(), sorted[v].end(), byStart);
      notes[v] = &sorted[v];
    }
  }

  Cursor<PlaySlot> bars{&slots};
  Cursor<MeterChange> meters{&perf.meters};
  Cursor<TempoChange> tempos{&perf.tempos};
  Cursor<KeySignature> keys{&perf.keys};
  Cursor<TimedChord> chordAt{&timedChords};
  Cursor<TimedLyric> lyricAt{&perf.lyrics};
  std::array<Cursor<VoiceSetting>, kMaxVoiceId + 1> settingAt;
  std::array<Cursor<SpelledKey>, kMaxVoiceId + 1> keyAt;
  std::array<Cursor<TimedNote>, kMaxVoiceId + 1> noteAt;
  for (int v = 0; v <= kMaxVoiceId; ++v) {
    settingAt[v].items = &settings[v];
    keyAt[v].items = &perf.voices[v].keys;
    noteAt[v].items = v > 0 ? notes[v] : &perf.voices[0].notes;
  }
  for (;;) {
    PieceTick at = std::min(
        {bars.tick(), meters.tick(), tempos.tick(), keys.tick(), chordAt.tick(), lyricAt.tick()});
    for (int v = 1; v <= kMaxVoiceId; ++v) {
      at = std::min({at, settingAt[v].tick(), keyAt[v].tick(), noteAt[v].tick()});
    }
    if (at == INT64_MAX) break;
    bars.sendAt(at, [&](const PlaySlot& slot) {
      out.bar(BarEvent{static_cast<int>(slotBase + bars.next), slot.start, slot.length,
                       slotBase + bars.next == 0 && perf.pickup});
    });
    meters.sendAt(at, [&](const MeterChange& m) {
      out.meter(MeterEvent{m.tick, m.numerator, m.denominator});
    });
    tempos.sendAt(at, [&](const TempoChange& t) {
      out.tempo(TempoEvent{t.tick, t.quartersPerMinute});
    });
    keys.sendAt(at, [&](const KeySignature& k) {
      out.key(KeyEvent{0, k.tick, k.key, majorKeyFifths(k.key), k.minor});
    });
    chordAt.sendAt(at, [&](const TimedChord& c) {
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
      out.chord(e);
    });
    lyricAt.sendAt(at, [&](const TimedLyric& l) {
      out.lyric(LyricEvent{l.voice, l.tick, l.text, l.syllabic, l.verse, l.extend});
    });
    for (int v = 1; v <= kMaxVoiceId; ++v) {
      settingAt[v].sendAt(at, [&](const VoiceSetting& s) {
        out.setting(SettingEvent{v, s.tick, s.letter, s.value});
      });
      keyAt[v].sendAt(at, [&](const SpelledKey& k) {
        out.key(KeyEvent{v, k.tick, majorKeyTonic(k.fifths), k.fifths, k.minor});
      });
      noteAt[v].sendAt(at, [&](const TimedNote& n) {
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
