/*
 * Sends hand-made or recorded performances through Arranger and CountIn, which take events and
 * pass them on to a Sink, and checks what comes out. Time is counted in ticks, 24 to a quarter
 * note and 96 to a bar of 4/4. Voice 1 carries the tune, 6 to 9 the chords, 10 the drums, 11 and
 * 12 the basses. The Arranger holds events back until it knows what follows, so the end of the
 * piece is sent before results are read, save where the holding back itself is tested.
 */
#include "arrange/arranger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <variant>

#include "play/player.h"
#include "tests/support/memory_run.h"
#include "tests/support/process.h"

namespace kztr {
namespace {

// What reaches the outputs, in order.
struct Recorder : Sink {
  // Each list keeps its own kind in order of arrival; the order between kinds can be read from log
  // alone.
  std::vector<NoteEvent> notes;
  std::vector<BarEvent> bars;
  std::vector<EventTick> flushes;
  std::vector<std::string> chords;
  std::vector<SettingEvent> settings;
  // Stays -1 until the end of the piece has come through.
  EventTick end = -1;
  std::string log;  // the kinds of events in the order they came: b, n, s, m
  void setting(const SettingEvent& e) override {
    settings.push_back(e);
    log += 's';
  }
  void meter(const MeterEvent&) override { log += 'm'; }
  void bar(const BarEvent& e) override {
    bars.push_back(e);
    log += 'b';
  }
  void note(const NoteEvent& e) override {
    notes.push_back(e);
    log += 'n';
  }
  // The event holds a view of its text, so the text is copied to outlast the call.
  void chord(const ChordEvent& e) override { chords.emplace_back(e.text); }
  void flush(const FlushEvent& e) override { flushes.push_back(e.upTo); }
  void pieceEnd(const PieceEndEvent& e) override { end = e.endTick; }

  // Both ends of the range count: voices(6, 9) gives M6 to M9, voices(11, 11) just the first bass.
  std::vector<NoteEvent> voices(int first, int last) const {
    std::vector<NoteEvent> found;
    for (const NoteEvent& n : notes) {
      if (n.voice >= first && n.voice <= last) found.push_back(n);
    }
    return found;
  }
  // The pitches of the chord voices struck at a tick, ascending.
  std::vector<int> chordAt(EventTick tick) const {
    std::vector<int> pitches;
    for (const NoteEvent& n : voices(6, 9)) {
      // A chord note still sounding from before the tick is left out; the test for a held chord
      // looks at starts and lengths itself.
      if (n.start == tick) pitches.push_back(n.pitch);
    }
    std::sort(pitches.begin(), pitches.end());
    return pitches;
  }
};

NoteEvent note(int voice, EventTick start, EventTick length, int pitch) {
  // Drums go in at 100 and the other voices at 90, so any other velocity in the output was set on
  // the way.
  return NoteEvent{voice, voice, start, length, pitch, voice == 10 ? 100 : 90};
}

// The four chord voices of a chord in close position from its root, as the THM writes them.
void chordNotes(std::vector<NoteEvent>& notes, EventTick start, EventTick length,
                std::vector<int> pitches) {
  // The first pitch goes to voice 6, so four pitches from low to high give M6 the lowest note and
  // M9 the highest.
  for (std::size_t i = 0; i < pitches.size(); ++i) {
    notes.push_back(note(6 + static_cast<int>(i), start, length, pitches[i]));
  }
}

ChordEvent chordEvent(int bar, EventTick tick, std::string_view text, int root, uint8_t type) {
  // The root counts semitones from C, as in 7 for the G and 5 for the F used below.
  return ChordEvent{bar, tick, text, root, 0, 'C', type};
}

// Plays bars of 4/4 (96 ticks) with the notes and chord symbols given, one flush after the
// bars, then the end of the piece.
void play(Sink& s, int bars, std::vector<NoteEvent> notes, std::vector<ChordEvent> chords = {}) {
  // Sorting lets callers list the notes voice by voice. A stable sort keeps their order at one
  // tick, which the test with reversed voices relies on.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
  s.pieceStart(PieceStartEvent{});
  s.meter(MeterEvent{0, 4, 4});
  std::size_t n = 0;
  std::size_t c = 0;
  for (int b = 0; b < bars; ++b) {
    s.bar(BarEvent{b, b * 96, 96});
    // The limit is exclusive: a chord at tick 96 belongs to the second bar. Chords are not sorted,
    // so the caller lists them by tick, and one past the last bar would not be sent.
    for (; c < chords.size() && chords[c].tick < (b + 1) * 96; ++c) s.chord(chords[c]);
    // Notes follow all the chord symbols of their bar, so a symbol at tick 48 arrives before a
    // note at tick 0.
    for (; n < notes.size() && notes[n].start < (b + 1) * 96; ++n) s.note(notes[n]);
  }
  s.flush(FlushEvent{bars * 96});
  s.pieceEnd(PieceEndEvent{bars * 96});
}

TEST(Arranger, VoicesEachChordOnsetUnderTheMelodyOverIt) {
  // One bar of C struck on each beat; the melody steps down from G4 to A3 in the last beat.
  std::vector<NoteEvent> notes = {note(1, 0, 72, 67), note(1, 72, 24, 57), note(1, 96, 96, 60)};
  // Struck 24 ticks apart, so the melody's step down at 72 falls on a chord onset.
  for (int beat = 0; beat < 4; ++beat) chordNotes(notes, beat * 24, 24, {48, 52, 55, 60});
  // The second bar takes the ending of the piece and leaves the first to ordinary voicing.
  chordNotes(notes, 96, 96, {48, 52, 55, 60});
  Recorder out;
  Arranger arranger(out);
  play(arranger, 2, notes);
  for (EventTick t : {0, 24, 48}) {
    EXPECT_EQ(out.chordAt(t), out.chordAt(0)) << "the same chord keeps its voicing";
    for (int p : out.chordAt(t)) EXPECT_LT(p, 67);
  }
  // An empty chord would pass the loop below without a single check.
  ASSERT_FALSE(out.chordAt(72).empty());
  for (int p : out.chordAt(72)) EXPECT_LT(p, 57) << "under the A3 of the last beat";
  std::set<int> distinct;
  for (int p : out.chordAt(0)) distinct.insert(p);
  // The set drops doubled pitches, so equal sizes mean that all of them differ.
  EXPECT_EQ(distinct.size(), out.chordAt(0).size()) << "no two voices on one note";
}

TEST(Arranger, VoicesAChordByItsVoicesWhateverOrderTheyComeIn) {
  // The same two chords, their voices struck in order and the other way round: each voice
  // sounds the same notes, the lowest voice the lowest note.
  std::vector<NoteEvent> inOrder = {note(1, 0, 96, 67), note(1, 96, 96, 71)};
  std::vector<NoteEvent> reversed = inOrder;
  chordNotes(inOrder, 0, 96, {48, 52, 55, 60});
  chordNotes(inOrder, 96, 96, {43, 47, 50, 55});
  for (EventTick start : {0, 96}) {
    // Counts k from 3 down to 0; the test comes before the decrement, so the unsigned k does not
    // wrap inside the loop.
    for (std::size_t k = 4; k-- > 0;) {
      // The two melody notes fill places 0 and 1, so the first chord starts at 2 and the second at
      // 6.
      const NoteEvent& n = inOrder[2 + (start == 0 ? 0 : 4) + k];
      reversed.push_back(n);
    }
  }
  Recorder straight;
  Recorder backwards;
  Arranger first(straight);
  Arranger second(backwards);
  play(first, 2, inOrder);
  play(second, 2, reversed);
  for (int voice = 6; voice <= 9; ++voice) {
    std::vector<NoteEvent> a = straight.voices(voice, voice);
    std::vector<NoteEvent> b = backwards.voices(voice, voice);
    // Stops here if the counts differ, as the loop below reads both lists by one index.
    ASSERT_EQ(a.size(), b.size()) << "M" << voice;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(std::tie(a[i].start, a[i].length, a[i].pitch, a[i].velocity),
                std::tie(b[i].start, b[i].length, b[i].pitch, b[i].velocity))
          << "M" << voice << " note " << i;
    }
  }
  for (EventTick t : {0, 96}) {
    // Holds the pitch of the voice before. A voice silent at t leaves it as it was, so the next
    // one is compared with the last that sounded.
    int below = 0;
    for (int voice = 6; voice <= 9; ++voice) {
      for (const NoteEvent& n : backwards.voices(voice, voice)) {
        if (n.start != t) continue;
        EXPECT_GT(n.pitch, below) << "M" << voice << " at " << t;
        below = n.pitch;
      }
    }
  }
}

TEST(Arranger, AChordHeldOverAChangeGivesWayToTheNewChord) {
  // C held for the whole bar; the chord line changes to G7 on beat 3.
  std::vector<NoteEvent> notes = {note(1, 0, 96, 72), note(1, 96, 96, 72)};
  chordNotes(notes, 0, 96, {48, 52, 55, 60});
  chordNotes(notes, 96, 96, {55, 59, 62, 65});
  std::vector<ChordEvent> chords = {chordEvent(0, 0, "C", 0, 0), chordEvent(0, 48, "GS", 7, 2)};
  Recorder out;
  Arranger arranger(out);
  play(arranger, 2, notes, chords);
  // Pitch classes counted from C. 7 is the one number in both sets, so G alone may sound across
  // the change.
  const std::set<int> g7 = {7, 11, 2, 5};
  const std::set<int> c = {0, 4, 7};
  for (const NoteEvent& n : out.voices(6, 9)) {
    EventTick end = n.start + n.length;
    if (n.start < 48 && end > 48) {
      EXPECT_TRUE(g7.count(n.pitch % 12) && c.count(n.pitch % 12))
          << n.pitch << ": only a tone of both chords sounds on over the change";
    }
    // Notes struck in the second half must fill it exactly, from 48 to 96.
    if (n.start >= 48 && n.start < 96) {
      EXPECT_TRUE(g7.count(n.pitch % 12)) << n.pitch;
      EXPECT_EQ(n.start, 48);
      EXPECT_EQ(end, 96);
    }
  }
  // Every tone of G7 sounds from the change on (the common G held, the rest struck).
  std::set<int> heard;
  for (const NoteEvent& n : out.voices(6, 9)) {
    // A note that ends at 48 has stopped at the change and does not count; one that starts there
    // does.
    if (n.start <= 48 && n.start + n.length > 48) heard.insert(n.pitch % 12);
  }
  EXPECT_EQ(heard, g7);
  EXPECT_EQ(out.chords, (std::vector<std::string>{"C", "GS"}));
}

TEST(Arranger, WithoutAChordLineAHeldChordStaysAsWritten) {
  std::vector<NoteEvent> notes = {note(1, 0, 96, 72)};
  chordNotes(notes, 0, 96, {48, 52, 55, 60});
  Recorder out;
  Arranger arranger(out);
  // No chord symbols are passed, so nothing marks a change and the written start and length must
  // come through.
  play(arranger, 1, notes);
  for (const NoteEvent& n : out.voices(6, 9)) {
    EXPECT_EQ(n.start, 0);
    EXPECT_EQ(n.length, 96);
  }
}

TEST(Arranger, PlacesTheBassAnOctaveUnderTheChordsAndTheSecondBassUnderIt) {
  std::vector<NoteEvent> notes = {note(1, 0, 192, 72)};
  // Eight beats make two bars. The first bass alternates between 48 and 55, and the second is
  // written 12 lower.
  for (int beat = 0; beat < 8; ++beat) {
    chordNotes(notes, beat * 24, 24, {48, 52, 55, 60});
    int written = beat % 2 == 0 ? 48 : 55;  // root and fifth, as M11 writes them
    notes.push_back(note(11, beat * 24, 24, written));
    notes.push_back(note(12, beat * 24, 24, written - 12));
  }
  Recorder out;
  Arranger arranger(out);
  play(arranger, 2, notes);
  std::vector<NoteEvent> first = out.voices(11, 11);
  std::vector<NoteEvent> second = out.voices(12, 12);
  ASSERT_FALSE(first.empty());
  for (const NoteEvent& b : first) {
    // Every chord note at the tick is measured, so even the lowest must lie 12 semitones or more
    // over the bass.
    for (int p : out.chordAt(b.start)) EXPECT_GE(p - b.pitch, 12) << "at " << b.start;
    EXPECT_GE(b.pitch, kLowestBassPitch);
  }
  for (const NoteEvent& b : second) {
    auto partner = std::find_if(first.begin(), first.end(),
                                [&](const NoteEvent& f) { return f.start == b.start; });
    // Without a first-bass note at the same tick the iterator must not be read, so the test ends
    // here.
    ASSERT_NE(partner, first.end());
    EXPECT_NE(b.pitch, partner->pitch) << "never in unison with the first bass";
    // The absolute value accepts an octave above the first bass as well as one below it.
    EXPECT_EQ(std::abs(b.pitch - partner->pitch), 12);
    EXPECT_GE(b.pitch, kLowestBassPitch);
  }
}

TEST(Arranger, GivesTheDownbeatTheAccentAndTheTuneTheLead) {
  std::vector<NoteEvent> notes;
  for (int eighth = 0; eighth < 8; ++eighth) {
    notes.push_back(note(1, eighth * 12, 12, 72));
    chordNotes(notes, eighth * 12, 12, {48, 52, 55, 60});
    notes.push_back(note(11, eighth * 12, 12, 48));
    // The condition holds for eighths 2 and 6, ticks 24 and 72, which are beats two and four.
    notes.push_back(note(10, eighth * 12, 12, eighth % 4 == 2 ? 38 : 42));
  }
  // Moves the tune's last note, and with it the ending, into the second bar, so the first shows
  // the plain accents.
  notes.push_back(note(1, 96, 96, 72));
  Recorder out;
  Arranger arranger(out);
  play(arranger, 2, notes);
  auto velocityAt = [&](int voice, EventTick tick) {
    for (const NoteEvent& n : out.notes) {
      if (n.voice == voice && n.start == tick) return n.velocity;
    }
    // -1 lies under any real velocity, so a missing note on the stronger side fails the
    // comparison.
    return -1;
  };
  for (int voice : {1, 6, 11}) {
    EXPECT_GT(velocityAt(voice, 0), velocityAt(voice, 48)) << voice;
    EXPECT_GT(velocityAt(voice, 0), velocityAt(voice, 24)) << voice;
    // A beat, at tick 24, must outweigh the eighth between two beats, at tick 12.
    EXPECT_GT(velocityAt(voice, 24), velocityAt(voice, 12)) << voice;
  }
  // The tune and the bass lean on the middle of the bar, the chords on the backbeat.
  EXPECT_GT(velocityAt(1, 48), velocityAt(1, 24));
  EXPECT_GT(velocityAt(11, 48), velocityAt(11, 24));
  EXPECT_GT(velocityAt(6, 24), velocityAt(6, 48));
  EXPECT_GT(velocityAt(1, 24), velocityAt(6, 24));
  // The snare on two and four: a backbeat, stronger than the hi-hat on the off-beat.
  EXPECT_GT(velocityAt(10, 24), velocityAt(10, 12));
}

TEST(Arranger, PlacesEachNoteInTheMeasureAndMeterItFallsIn) {
  // A bar of 4/4, one of 3/4, one of 4/4 again, the tune on the third beat of each: the
  // middle of a 4/4 bar is strong (107 in the tune's table), the third beat of 3/4 a plain
  // beat (105), each with its bar's swell (0, 4, 8).
  Recorder out;
  Arranger arranger(out);
  arranger.pieceStart(PieceStartEvent{});
  arranger.meter(MeterEvent{0, 4, 4});
  arranger.bar(BarEvent{0, 0, 96});
  arranger.note(note(1, 48, 24, 72));
  // The 3/4 bar runs from 96 for 72 ticks, so its third beat is 96 + 48 = 144 and the next bar
  // starts at 168.
  arranger.meter(MeterEvent{96, 3, 4});
  arranger.bar(BarEvent{1, 96, 72});
  arranger.note(note(1, 144, 24, 72));
  arranger.meter(MeterEvent{168, 4, 4});
  arranger.bar(BarEvent{2, 168, 96});
  // 168 + 48 = 216 is the middle of this bar. Counted in even bars of 96 it would fall on beat two
  // instead, so the place has to come from the bar's own start.
  arranger.note(note(1, 216, 24, 72));
  arranger.flush(FlushEvent{264});
  arranger.pieceEnd(PieceEndEvent{264});
  std::vector<int> velocities;
  for (const NoteEvent& n : out.notes) velocities.push_back(n.velocity);
  // The sums are 107 + 0, 105 + 4 and 107 + 8.
  EXPECT_EQ(velocities, (std::vector<int>{107, 109, 115}));
}

TEST(Arranger, EndsOnTheFinalChordUnderTheTunesLastNote) {
  // Two bars of a pattern that strikes every beat; the tune's last note comes on beat 3 of
  // the last bar, over F going to C on beat 3.
  std::vector<NoteEvent> notes = {note(1, 0, 96, 72), note(1, 96, 48, 74), note(1, 144, 48, 72)};
  for (int beat = 0; beat < 8; ++beat) {
    // Beats 4 and 5, from tick 96 up to 144, take the F chord, and the beats around them take C.
    chordNotes(notes, beat * 24, 24,
               beat >= 4 && beat < 6 ? std::vector<int>{53, 57, 60, 65}
                                     : std::vector<int>{48, 52, 55, 60});
    notes.push_back(note(11, beat * 24, 24, 48));
    notes.push_back(note(10, beat * 24, 12, 42));
  }
  std::vector<ChordEvent> chords = {chordEvent(0, 0, "C", 0, 0), chordEvent(1, 96, "F", 5, 0),
                                    chordEvent(1, 144, "C", 0, 0)};
  Recorder out;
  Arranger arranger(out);
  play(arranger, 2, notes, chords);
  for (const NoteEvent& n : out.notes) {
    // The limits below are for the accompaniment, not for the tune.
    if (n.voice < 6) continue;
    EXPECT_LE(n.start, 144) << "nothing of the pattern after the last note";
    // What began before the tune's last note must have stopped by then, so nothing rings into the
    // final chord.
    if (n.start < 144) {
      EXPECT_LE(n.start + n.length, 144);
    }
  }
  std::vector<int> last = out.chordAt(144);
  ASSERT_FALSE(last.empty());
  std::set<int> classes;
  // Pitch classes make the check independent of octaves and doubled tones.
  for (int p : last) classes.insert(p % 12);
  EXPECT_EQ(classes, (std::set<int>{0, 4, 7}));
  for (const NoteEvent& n : out.voices(6, 9)) {
    if (n.start == 144) {
      EXPECT_EQ(n.length, 48) << "held to the end";
    }
  }
  std::vector<NoteEvent> bass = out.voices(11, 11);
  ASSERT_FALSE(bass.empty());
  // The pattern has another bass note at 168, which must be gone.
  EXPECT_EQ(bass.back().start, 144);
  EXPECT_EQ(bass.back().pitch % 12, 0);
  std::set<int> drums;
  for (const NoteEvent& n : out.voices(10, 10)) {
    if (n.start == 144) drums.insert(n.pitch);
  }
  // The pattern's drum 42 is also written at 144; the closing stroke of 36 and 49 has to replace
  // it, not join it.
  EXPECT_EQ(drums, (std::set<int>{36, 49}));
  EXPECT_EQ(out.end, 192);
}

TEST(Arranger, SendsAPhraseOnOnceTheMelodyAfterItIsKnown) {
  // Bars of one whole note of melody and a chord on each beat, flushed bar by bar.
  Recorder out;
  Arranger arranger(out);
  arranger.pieceStart(PieceStartEvent{});
  // Sends one bar and then a flush at its end, which is tick 96 for bar 0 and 384 for bar 3.
  auto bar = [&](int index) {
    arranger.bar(BarEvent{index, index * 96, 96});
    arranger.note(note(1, index * 96, 96, 72));
    for (int beat = 0; beat < 4; ++beat) arranger.note(note(6, index * 96 + beat * 24, 24, 60));
    arranger.flush(FlushEvent{(index + 1) * 96});
  };
  for (int b = 0; b < 4; ++b) bar(b);
  EXPECT_TRUE(out.notes.empty()) << "the first phrase waits for the melody after it";
  bar(4);
  EXPECT_EQ(out.flushes, (std::vector<EventTick>{384}));
  // One melody note and four chord notes a bar make 5, and four bars make 20.
  EXPECT_EQ(out.notes.size(), 4u * 5) << "the first phrase's four bars";
  // Bar events wait together with their notes: bar 4 has gone in but not come out.
  EXPECT_EQ(out.bars.size(), 4u);
  bar(5);
  EXPECT_EQ(out.flushes, (std::vector<EventTick>{384})) << "the last measure may end the piece";
  // The end of the piece releases the two bars still held, up to 6 * 96 = 576.
  arranger.pieceEnd(PieceEndEvent{576});
  EXPECT_EQ(out.flushes, (std::vector<EventTick>{384, 576}));
  EXPECT_EQ(out.bars.size(), 6u);
}

TEST(Arranger, WaitsForAChordHeldOverThePhrasesEnd) {
  Recorder out;
  Arranger arranger(out);
  arranger.pieceStart(PieceStartEvent{});
  // Nine bars are two phrases of four and one bar more, so the melody after either phrase is
  // known.
  for (int b = 0; b < 9; ++b) {
    arranger.bar(BarEvent{b, b * 96, 96});
    arranger.note(note(1, b * 96, 96, 72));
  }
  // A chord from the last beat of bar 3 to the middle of bar 5, over the second phrase's
  // first bar line.
  arranger.note(note(6, 360, 120, 60));
  // The chord lasts from 360 to 360 + 120 = 480, across the phrase end at 384. That boundary is
  // passed over, and 8 * 96 = 768 is the first one sent.
  arranger.flush(FlushEvent{864});
  EXPECT_EQ(out.flushes, (std::vector<EventTick>{768})) << "the second phrase goes with the first";
}

// Every event a performance sends, with its texts, to be sent again in other blocks.
struct Tape : Sink {
  using Event =
      std::variant<PieceStartEvent, BarEvent, NoteEvent, SettingEvent, KeyEvent, MeterEvent,
                   TempoEvent, ChordEvent, LyricEvent, FlushEvent, PieceEndEvent>;
  std::vector<Event> events;
  // The kept events point into these strings. A deque leaves its elements in place when it grows
  // at the end, while a vector could move them and leave the views dangling.
  std::deque<std::string> texts;
  std::string_view keep(std::string_view text) { return texts.emplace_back(text); }
  void pieceStart(const PieceStartEvent& e) override {
    events.emplace_back(PieceStartEvent{keep(e.title), e.masterVoice});
  }
  void bar(const BarEvent& e) override { events.emplace_back(e); }
  void note(const NoteEvent& e) override { events.emplace_back(e); }
  void setting(const SettingEvent& e) override { events.emplace_back(e); }
  void key(const KeyEvent& e) override { events.emplace_back(e); }
  void meter(const MeterEvent& e) override { events.emplace_back(e); }
  void tempo(const TempoEvent& e) override { events.emplace_back(e); }
  void chord(const ChordEvent& e) override {
    // The copy keeps the other fields, and its text is then pointed at the tape's own string.
    ChordEvent c = e;
    c.text = keep(e.text);
    events.emplace_back(c);
  }
  void lyric(const LyricEvent& e) override {
    LyricEvent l = e;
    l.text = keep(e.text);
    events.emplace_back(l);
  }
  void flush(const FlushEvent& e) override { events.emplace_back(e); }
  void pieceEnd(const PieceEndEvent& e) override { events.emplace_back(PieceEndEvent{e.endTick}); }

  // Plays the tape into `s` with the flushes `flushAt` chooses (given the flush's tick and
  // the tick of the next event) in place of its own.
  template <typename Choose>
  void play(Sink& s, Choose flushAt) const {
    // Bars and notes move the time on here. The other kinds give -1, which cannot exceed sent, so
    // they bring no flush ahead of them.
    auto tickOf = [](const Event& e) -> EventTick {
      if (const auto* b = std::get_if<BarEvent>(&e)) return b->start;
      if (const auto* n = std::get_if<NoteEvent>(&e)) return n->start;
      return -1;
    };
    EventTick sent = 0;  // every event before it has been sent
    for (std::size_t i = 0; i < events.size(); ++i) {
      const Event& e = events[i];
      EventTick next = tickOf(e);
      // A note that starts earlier than something already sent does not ask for a flush, and sent
      // does not go back.
      if (next > sent) {
        // The false tells flushAt that this is a gap between events; true is passed where the tape
        // has a flush of its own. An empty answer means no flush.
        if (std::optional<EventTick> upTo = flushAt(false, next)) s.flush(FlushEvent{*upTo});
        sent = next;
      }
      std::visit(
          [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The Sink method is picked at compile time. The last else stands for PieceEndEvent,
            // so a further type in Event needs a branch of its own.
            if constexpr (std::is_same_v<T, FlushEvent>) {
              if (std::optional<EventTick> upTo = flushAt(true, x.upTo)) s.flush(FlushEvent{*upTo});
            } else if constexpr (std::is_same_v<T, PieceStartEvent>) {
              s.pieceStart(x);
            } else if constexpr (std::is_same_v<T, BarEvent>) {
              s.bar(x);
            } else if constexpr (std::is_same_v<T, NoteEvent>) {
              s.note(x);
            } else if constexpr (std::is_same_v<T, SettingEvent>) {
              s.setting(x);
            } else if constexpr (std::is_same_v<T, KeyEvent>) {
              s.key(x);
            } else if constexpr (std::is_same_v<T, MeterEvent>) {
              s.meter(x);
            } else if constexpr (std::is_same_v<T, TempoEvent>) {
              s.tempo(x);
            } else if constexpr (std::is_same_v<T, ChordEvent>) {
              s.chord(x);
            } else if constexpr (std::is_same_v<T, LyricEvent>) {
              s.lyric(x);
            } else {
              s.pieceEnd(x);
            }
          },
          e);
    }
  }
};

// What reaches the outputs, but the flushes, written out.
struct Transcript : Sink {
  // One line for each event written lets two runs be compared line by line. Flushes differ with
  // the blocks by design and would hide the real differences.
  std::ostringstream text;
  void bar(const BarEvent& e) override { text << "b" << e.index << "@" << e.start << "\n"; }
  void note(const NoteEvent& e) override {
    text << "n" << e.voice << "@" << e.start << "+" << e.length << " " << e.pitch << " v"
         << e.velocity << "\n";
  }
  void setting(const SettingEvent& e) override {
    text << "s" << e.voice << "@" << e.tick << e.letter << e.value << "\n";
  }
  // The int{} prints the key as a number even if its type is a character type.
  void key(const KeyEvent& e) override { text << "k@" << e.tick << " " << int{e.key} << "\n"; }
  void meter(const MeterEvent& e) override { text << "m@" << e.tick << "\n"; }
  void tempo(const TempoEvent& e) override { text << "t@" << e.tick << "\n"; }
  void chord(const ChordEvent& e) override { text << "c@" << e.tick << " " << e.text << "\n"; }
  void lyric(const LyricEvent& e) override { text << "l@" << e.tick << " " << e.text << "\n"; }
  void pieceEnd(const PieceEndEvent& e) override { text << "end@" << e.endTick << "\n"; }
};

// The first line where two transcripts part, "" where they are the same.
std::string firstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a);
  std::istringstream y(b);
  std::string p;
  std::string q;
  for (int line = 1;; ++line) {
    // Both streams are read in every round, so the line number holds for both.
    bool more = static_cast<bool>(std::getline(x, p));
    bool other = static_cast<bool>(std::getline(y, q));
    if (!more && !other) return "";
    // A transcript that ends early differs at the line where the other one goes on.
    if (!more || !other || p != q) return "line " + std::to_string(line) + ": " + p + " / " + q;
  }
}

TEST(Arranger, ArrangesEverySongbookTuneTheSameInWhateverBlocksItComes) {
  namespace fs = std::filesystem;
  const fs::path source = KZTR_SOURCE_DIR;
  int tunes = 0;
  for (const auto& entry : fs::directory_iterator(source / "examples")) {
    std::string name = entry.path().stem().string();
    // An example is paired with the THM of the same stem; where that gives no text, the tune is
    // skipped and not counted.
    std::string thm = test::slurp(source / "tests" / "e2e" / "songbook" / (name + ".THM"));
    if (thm.empty()) continue;
    ++tunes;
    test::MemoryRun run;
    run.fs.files["SONG.THM"] = thm;
    run.fs.files["SONG.KZT"] = test::slurp(entry.path());
    Tape tape;
    // The tape is emptied whenever the performance asks for its sink, so it holds just the events
    // sent after that.
    ASSERT_EQ(performThm(run.st, "SONG.THM", PerformRequest{true, "SONG.KZT", ""},
                         [&]() -> Sink& { return tape = Tape{}, tape; }),
              0);
    // Each call gets a fresh Arranger and Transcript, so no state passes from one way of cutting
    // the blocks to the next.
    auto arranged = [&](auto flushAt) {
      Transcript out;
      Arranger arranger(out);
      tape.play(arranger, flushAt);
      return out.text.str();
    };
    // The blocks as the performance ends them.
    std::string asPlayed = arranged([](bool own, EventTick t) -> std::optional<EventTick> {
      // Keeps the tape's own flushes and adds none between the events.
      return own ? std::optional(t) : std::nullopt;
    });
    // One block.
    std::string whole = arranged([](bool, EventTick) -> std::optional<EventTick> { return {}; });
    // A block wherever the time moves on, or at random.
    std::string everyTick = arranged([](bool, EventTick t) { return std::optional(t); });
    // The seed is the count of tunes so far, so the cuts repeat from run to run as long as the
    // folder lists the tunes in the same order.
    std::mt19937 random(static_cast<unsigned>(tunes));
    std::string atRandom = arranged([&](bool, EventTick t) -> std::optional<EventTick> {
      // About one in seven of the possible places becomes a flush.
      return random() % 7 == 0 ? std::optional(t) : std::nullopt;
    });
    // The run without a flush is the yardstick for the other three.
    EXPECT_EQ(firstDifference(asPlayed, whole), "") << name << ", in its own blocks";
    EXPECT_EQ(firstDifference(everyTick, whole), "") << name << ", a block at every tick";
    EXPECT_EQ(firstDifference(atRandom, whole), "") << name << ", blocks at random";
    // Two empty transcripts would also be equal; the end line shows that the piece came through.
    EXPECT_NE(whole.find("end@"), std::string::npos) << name;
  }
  // Keeps the test from passing when few or no tunes were found.
  EXPECT_GE(tunes, 8);
}

TEST(Arranger, SendsTheEventsOnByTicksTheOthersBeforeTheNotesOfATick) {
  Recorder out;
  Arranger arranger(out);
  arranger.pieceStart(PieceStartEvent{});
  arranger.meter(MeterEvent{0, 4, 4});
  arranger.bar(BarEvent{0, 0, 96});
  arranger.note(note(1, 48, 48, 67));
  arranger.note(note(1, 0, 48, 65));  // a note that begins a block late
  arranger.setting(SettingEvent{1, 0, 'V', 90});
  arranger.bar(BarEvent{1, 96, 96});
  arranger.note(note(2, 96, 48, 60));
  arranger.note(note(1, 96, 96, 64));
  // Comes in after the notes of tick 96 but must go out before them.
  arranger.setting(SettingEvent{1, 96, 'P', 30});
  arranger.flush(FlushEvent{192});
  arranger.pieceEnd(PieceEndEvent{192});
  // Tick 0 gives m, b, s and n, tick 48 one n, and tick 96 b, s and two n. The first setting thus
  // overtakes both notes sent in before it.
  EXPECT_EQ(out.log, "mbsnnbsnn");
  std::vector<std::pair<EventTick, int>> notes;
  for (const NoteEvent& n : out.notes) notes.emplace_back(n.start, n.voice);
  // At 96 voice 2 stays ahead of voice 1, since ties are not sorted by voice.
  EXPECT_EQ(notes, (std::vector<std::pair<EventTick, int>>{{0, 1}, {48, 1}, {96, 2}, {96, 1}}))
      << "by their starts, as they came where they tie";
}

TEST(Arranger, SetsTheBandsVolumeUnderTheTunes) {
  Recorder out;
  Arranger arranger(out);
  arranger.pieceStart(PieceStartEvent{});
  arranger.bar(BarEvent{0, 0, 96});
  for (SettingEvent e :
       {SettingEvent{1, 0, 'V', 72}, SettingEvent{1, 0, 'I', 12}, SettingEvent{6, 0, 'V', 100},
        SettingEvent{11, 0, 'V', 60}, SettingEvent{10, 0, 'P', 40}}) {
    arranger.setting(e);
  }
  arranger.note(note(1, 0, 96, 72));
  arranger.flush(FlushEvent{96});
  arranger.pieceEnd(PieceEndEvent{96});
  // The five must come out one for one in the order sent, as the checks below go by index.
  ASSERT_EQ(out.settings.size(), 5u);
  EXPECT_EQ(out.settings[0].value, 72) << "the tune's own volume stays";
  EXPECT_EQ(out.settings[1].value, 12);
  EXPECT_EQ(out.settings[2].value, accompanimentVolume(100, 72));
  EXPECT_EQ(out.settings[3].value, accompanimentVolume(60, 72));
  EXPECT_EQ(out.settings[4].value, 40) << "a pan is no volume";
}

TEST(CountIn, PlaysABarOfSticksAndMovesThePieceABarOn) {
  Recorder out;
  CountIn count(out);
  // At the start, as the performance sends it: the measure, then its time signature, then
  // the voices' settings and notes.
  count.pieceStart(PieceStartEvent{});
  // The bar arrives ahead of its meter, yet the meter goes out first, followed by the two
  // settings, the count-in bar and its sticks.
  count.bar(BarEvent{0, 0, 72});
  count.meter(MeterEvent{0, 3, 4});
  count.chord(chordEvent(0, 0, "C", 0, 0));
  count.setting(SettingEvent{1, 0, 'V', 90});
  count.note(note(1, 0, 24, 60));
  // This setting arrives after a note of the tune and must still go out before the sticks.
  count.setting(SettingEvent{10, 0, 'V', 80});
  count.bar(BarEvent{1, 72, 72});
  count.note(note(1, 72, 24, 62));
  count.flush(FlushEvent{144});
  count.pieceEnd(PieceEndEvent{144});
  ASSERT_EQ(out.bars.size(), 3u);
  // The count-in takes the length of the piece's own bar, 72 ticks for 3/4, and starts at 0.
  EXPECT_EQ(out.bars[0].start, 0);
  EXPECT_EQ(out.bars[0].length, 72);
  // The piece's bar 0 becomes bar 1, so index and start both move on by one bar.
  EXPECT_EQ(out.bars[1].index, 1);
  EXPECT_EQ(out.bars[1].start, 72);
  EXPECT_EQ(out.bars[2].start, 144);
  std::vector<NoteEvent> sticks = out.voices(10, 10);
  // Three beats of 24 ticks fill the bar, which puts the sticks at 0, 24 and 48.
  ASSERT_EQ(sticks.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sticks[i].start, 24 * i);
    EXPECT_EQ(sticks[i].pitch, kSideStick);
  }
  EXPECT_GT(sticks[0].velocity, sticks[1].velocity);
  std::vector<NoteEvent> tune = out.voices(1, 1);
  ASSERT_EQ(tune.size(), 2u);
  // The tune's starts move from 0 to 72 and from 72 to 144.
  EXPECT_EQ(tune[0].start, 72);
  EXPECT_EQ(tune[1].start, 144);
  // The flush and the end move with the notes: 144 + 72 = 216.
  EXPECT_EQ(out.flushes, (std::vector<EventTick>{216}));
  EXPECT_EQ(out.end, 216);
  // Every setting of the start before the count-in, so that no track goes back in time.
  EXPECT_EQ(out.log.substr(0, 7), "mssbnnn");
  // Unlike the notes, a setting of the start keeps its tick and is not moved on by 72.
  EXPECT_EQ(out.settings[1].tick, 0);
  EXPECT_EQ(out.chords, (std::vector<std::string>{"C"}));
}

}  // namespace
}  // namespace kztr
