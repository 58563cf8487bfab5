// The replay: the events of a performance in time order, and at one tick in the order of the
// lists (measure, time signature, tempo, key, chord, lyric, then voice by voice its settings,
// its key and its notes).
#include "play/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace kztr {
namespace {

// Every event as a line: what it is, its tick, and what tells it from its neighbours.
struct Transcript : Sink {
  std::vector<std::string> lines;
  // Takes the events in the order the replay sends them, so the order of lines is the order under
  // test. Lengths and velocities are not written and a difference in them goes unseen.
  void add(const std::string& what, EventTick tick, long detail) {
    lines.push_back(what + " " + std::to_string(tick) + " " + std::to_string(detail));
  }
  // The index is doubled to leave the lowest bit for the pickup: measure 3 gives 6, and a pickup
  // at index 0 gives 1.
  void bar(const BarEvent& e) override { add("bar", e.start, e.index * 2 + (e.pickup ? 1 : 0)); }
  void note(const NoteEvent& e) override {
    add("note" + std::to_string(e.voice), e.start, e.pitch);
  }
  void setting(const SettingEvent& e) override {
    add(std::string("set") + std::to_string(e.voice) + e.letter, e.tick, e.value);
  }
  // Voice 0 stands for the key of the whole piece, so "key0" and "key1" are told apart in the
  // transcript.
  void key(const KeyEvent& e) override { add("key" + std::to_string(e.voice), e.tick, e.fifths); }
  void meter(const MeterEvent& e) override { add("meter", e.tick, e.numerator); }
  void tempo(const TempoEvent& e) override { add("tempo", e.tick, e.quartersPerMinute); }
  void chord(const ChordEvent& e) override { add("chord", e.tick, e.bar); }
  void lyric(const LyricEvent& e) override { add("lyric", e.tick, e.verse); }
};

// Sets only the place of the change; the chord itself keeps its defaults, since the transcript
// shows no more than the tick and the measure.
ChordChange chordAt(int slot, int offset) {
  ChordChange change;
  change.slot = slot;
  change.offset = offset;
  return change;
}

std::vector<std::string> replayed(const Performance& perf, const std::vector<PlaySlot>& slots,
                                  std::size_t slotBase, const std::vector<ChordChange>& chords) {
  Transcript t;
  sendPerformed(perf, slots, slotBase, chords, t);
  return t.lines;
}

TEST(Replay, AtOneTickThePieceComesFirstThenVoiceByVoice) {
  Performance perf;
  // Voice 2 is filled before voice 1, yet must come after it at the same tick.
  perf.voices[2].notes = {TimedNote{0, 24, 62, 2, 90}};
  perf.voices[2].keys = {SpelledKey{0, 3, false}};
  perf.voices[1].notes = {TimedNote{0, 12, 60, 1, 90}, TimedNote{12, 12, 64, 1, 90}};
  perf.voices[1].settings = {VoiceSetting{0, 'I', 5}, VoiceSetting{12, 'V', 80}};
  perf.voices[1].keys = {SpelledKey{0, 2, false}};
  perf.lyrics = {TimedLyric{0, 1, 1, "la", 's', false}};
  // The piece's key is a number the replay turns into fifths: 7 comes out as 2 here, and 5 as 0 in
  // the random test. A voice's SpelledKey already holds its fifths.
  perf.keys = {KeySignature{0, 7, false}};
  perf.tempos = {TempoChange{0, 100}, TempoChange{12, 90}};
  perf.meters = {MeterChange{0, 3, 4}};
  const std::vector<PlaySlot> slots = {{0, 72}};
  const std::vector<ChordChange> chords = {chordAt(0, 0), chordAt(0, 12)};
  // Everything at tick 0 comes before anything at tick 12, where the same order starts again:
  // tempo, chord, setting, note.
  const std::vector<std::string> want = {"bar 0 0",    "meter 0 3",   "tempo 0 100", "key0 0 2",
                                         "chord 0 0",  "lyric 0 1",   "set1I 0 5",   "key1 0 2",
                                         "note1 0 60", "key2 0 3",    "note2 0 62",  "tempo 12 90",
                                         "chord 12 0", "set1V 12 80", "note1 12 64"};
  EXPECT_EQ(replayed(perf, slots, 0, chords), want);
}

TEST(Replay, AVoicesSettingsAndNotesGoInTickOrderTheEqualOnesAsGiven) {
  Performance perf;
  // The notes are out of time order on purpose. Sorting must be stable: 51 stays before 53 at tick
  // 0, and 50 before 52 at tick 24.
  perf.voices[3].notes = {TimedNote{24, 6, 50, 3, 90}, TimedNote{0, 6, 51, 3, 90},
                          TimedNote{24, 6, 52, 3, 90}, TimedNote{0, 6, 53, 3, 90}};
  perf.voices[3].settings = {VoiceSetting{24, 'P', 1}, VoiceSetting{0, 'P', 2},
                             VoiceSetting{24, 'P', 3}};
  const std::vector<std::string> want = {"set3P 0 2",  "note3 0 51",  "note3 0 53", "set3P 24 1",
                                         "set3P 24 3", "note3 24 50", "note3 24 52"};
  // Without slots there are no measure events, but the voices are still sent.
  EXPECT_EQ(replayed(perf, {}, 0, {}), want);
}

TEST(Replay, MeasuresCountFromTheStretchsFirstAndChordsOutsideThemAreLeftOut) {
  Performance perf;
  perf.pickup = true;
  // With a slot base of 3, these two are the piece's slots 3 and 4. A chord's slot counts from the
  // start of the piece, so slot 3 with offset 24 falls at 96 + 24 = 120.
  const std::vector<PlaySlot> slots = {{96, 48}, {144, 96}};
  const std::vector<ChordChange> chords = {chordAt(2, 0),   // before the stretch
                                           chordAt(3, 24),  // in its first measure
                                           chordAt(3, 48),  // past that measure's end
                                           chordAt(4, 0),   // in its second
                                           chordAt(5, 0)};  // after it
  // The chord at offset 48 is left out because its measure is only 48 ticks long, even though tick
  // 144 lies in the next measure. The bar details 6 and 8 carry no pickup bit, as the stretch does
  // not begin at the piece's first measure.
  const std::vector<std::string> want = {"bar 96 6", "chord 120 3", "bar 144 8", "chord 144 4"};
  EXPECT_EQ(replayed(perf, slots, 3, chords), want);
  // The pickup is the piece's first measure only.
  EXPECT_EQ(replayed(perf, {{0, 48}}, 0, {}), std::vector<std::string>{"bar 0 1"});
}

// Random performances against the rule written out plainly: every item with its tick, its
// list's place in the order and its place in the list, sorted.
TEST(Replay, RandomPerformancesComeInTheOrderOfTheRule) {
  // A fixed seed gives the same performances on every run, so a failing round can be repeated.
  std::mt19937 random(17);
  for (int round = 0; round < 200; ++round) {
    // Only twelve ticks are possible, 0 to 66 in steps of 6, so many events fall together and the
    // order at one tick is really put to the test.
    auto tick = [&] { return static_cast<PieceTick>(random() % 12) * 6; };
    auto count = [&] { return static_cast<int>(random() % 5); };
    Performance perf;
    std::vector<std::tuple<PieceTick, int, int, std::string>> rule;
    // The third field is the number of items so far. It is unique, so items of one list at one
    // tick keep the order they were given in, and the sort never gets as far as comparing the
    // text.
    auto ruled = [&](PieceTick t, int list, const std::string& line) {
      rule.emplace_back(t, list, static_cast<int>(rule.size()), line);
    };
    std::vector<PlaySlot> slots;
    for (PieceTick at = 0; at < 72; at += 24) slots.push_back({at, 24});
    // The replay below gets a slot base of 1, so slot i is measure i + 1 and its detail is twice
    // that.
    for (std::size_t i = 0; i < slots.size(); ++i) {
      ruled(slots[i].start, 0,
            "bar " + std::to_string(slots[i].start) + " " + std::to_string(2 * (i + 1)));
    }
    std::vector<PieceTick> ticks;
    // Returns a copy, so a loop over the result does not depend on the shared vector, which the
    // next call clears.
    auto sortedTicks = [&](int n) {
      ticks.clear();
      for (int i = 0; i < n; ++i) ticks.push_back(tick());
      std::sort(ticks.begin(), ticks.end());
      return ticks;
    };
    for (PieceTick t : sortedTicks(count())) {
      perf.tempos.push_back(TempoChange{t, 60 + static_cast<int>(t)});
      ruled(t, 2, "tempo " + std::to_string(t) + " " + std::to_string(60 + t));
    }
    for (PieceTick t : sortedTicks(count())) {
      perf.keys.push_back(KeySignature{t, 5, false});
      ruled(t, 3, "key0 " + std::to_string(t) + " 0");
    }
    for (int v = 1; v <= kMaxVoiceId; ++v) {
      // Leaves out about a third of the voices, so the replay also meets empty ones between full
      // ones.
      if (random() % 3 == 0) continue;
      const std::string name = std::to_string(v);
      for (PieceTick t : sortedTicks(count())) {
        perf.voices[v].keys.push_back(SpelledKey{t, v % 7, false});
        // Voice v has list 10 + 3v for its keys and 11 + 3v for its notes: 13 and 14 for voice 1,
        // 16 and 17 for voice 2. All are above the piece's own lists, 0 to 3, and no two voices
        // overlap.
        ruled(t, 10 + 3 * v, "key" + name + " " + std::to_string(t) + " " + std::to_string(v % 7));
      }
      for (PieceTick t : sortedTicks(count() * 2)) {
        const int pitch = 40 + static_cast<int>(random() % 40);
        perf.voices[v].notes.push_back(TimedNote{t, 6, pitch, v, 90});
        ruled(t, 11 + 3 * v, "note" + name + " " + std::to_string(t) + " " + std::to_string(pitch));
      }
    }
    // Tuples compare field by field: tick first, then list, then the order of entry, which is the
    // rule itself.
    std::sort(rule.begin(), rule.end());
    std::vector<std::string> want;
    for (const auto& item : rule) want.push_back(std::get<3>(item));
    ASSERT_EQ(replayed(perf, slots, 1, {}), want) << "round " << round;
  }
}

}  // namespace
}  // namespace kztr
