#include <gtest/gtest.h>

#include <map>

#include "base/diagnostics.h"
#include "play_support.h"
#include "smf_reader.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

using test::midiFile;

std::vector<VoiceSetting> defaults(int voice) {
  return {{0, 'I', defaultProgram(voice)}, {0, 'V', 100}, {0, 'P', 64}};
}

TEST(MidiFile, BytesOfASmallPiece) {
  Performance perf;
  perf.title = "T";
  perf.endTick = 24;
  perf.tempos = {TempoChange{}};
  perf.meters = {MeterChange{}};
  perf.voices[1].notes = {{0, 24, 60, 1, 90}};
  perf.voices[1].settings = defaults(1);
  MidiSummary summary;
  const std::string expected(
      "MThd\0\0\0\x06\0\x01\0\x02\0\x60"
      "MTrk\0\0\0\x18"
      "\0\xFF\x03\x01T"
      "\0\xFF\x51\x03\x07\xA1\x20"
      "\0\xFF\x58\x04\x04\x02\x18\x08"
      "\x60\xFF\x2F\0"
      "MTrk\0\0\0\x1D"
      "\0\xFF\x03\x02M1"
      "\0\xC0\0"
      "\0\xB0\x07\x64"
      "\0\xB0\x0A\x40"
      "\0\x90\x3C\x5A"
      "\x60\x80\x3C\0"
      "\0\xFF\x2F\0",
      14 + 8 + 24 + 8 + 29);
  EXPECT_EQ(midiFile(perf, summary), expected);
  EXPECT_EQ(summary.tracks, 2);
  EXPECT_EQ(summary.notes, 1);
  EXPECT_EQ(summary.seconds, 1) << "half a second rounds up";
}

// Writes a performance and reads it back with the tests' own reader.
TEST(MidiFile, RoundTrip) {
  Performance perf;
  perf.endTick = 6000;
  perf.tempos = {{0, 100}, {96, 60}};
  perf.meters = {{0, 3, 4}, {96, 6, 8}};
  perf.voices[2].notes = {{0, 24, 62, 2, 90}, {24, 24, 62, 2, 90}, {5000, 1000, 61, 2, 90}};
  perf.voices[2].settings = defaults(2);
  perf.voices[2].settings.push_back({32, 'V', 50});
  perf.voices[2].settings.push_back({40, 'V', 50});  // no change: not written
  perf.voices[10].notes = {{0, 24, 36, 10, 100}, {24, 12, 42, 10, 64}};
  perf.voices[10].settings = defaults(10);
  perf.voices[10].settings.push_back({0, 'P', 20});  // replaces the default at time 0
  perf.voices[11].settings = defaults(11);           // no notes: no track
  MidiSummary summary;
  std::string bytes = midiFile(perf, summary);
  test::SmfFile file;
  ASSERT_EQ(test::SmfReader(bytes).read(file), "");
  EXPECT_EQ(file.format, 1);
  EXPECT_EQ(file.division, 96);
  ASSERT_EQ(file.tracks.size(), 3u);
  EXPECT_EQ(summary.tracks, 3);
  EXPECT_EQ(summary.notes, 5);

  std::vector<std::string> conductor;
  for (const test::SmfEvent& e : file.tracks[0].events) {
    conductor.push_back(std::to_string(e.pulse) + " meta " + std::to_string(e.meta));
  }
  EXPECT_EQ(conductor, (std::vector<std::string>{"0 meta 81", "0 meta 88", "384 meta 81",
                                                 "384 meta 88", "24000 meta 47"}));
  EXPECT_EQ(test::dataByte(file.tracks[0].events[2], 0), 0x0F) << "1000000 us a quarter";

  struct Voice {
    std::string name;
    std::vector<std::string> settings;  // "pulse status data..."
    std::vector<TimedNote> notes;
  };
  std::vector<Voice> voices;
  for (std::size_t t = 1; t < file.tracks.size(); ++t) {
    Voice voice;
    std::map<int, TimedNote> sounding;
    for (const test::SmfEvent& e : file.tracks[t].events) {
      int kind = e.status & 0xF0;
      int channel = (e.status & 0x0F) + 1;
      if (e.meta == 0x03) voice.name = e.data;
      if (kind == 0xB0 || kind == 0xC0) {
        std::string text = std::to_string(e.pulse) + " " + std::to_string(e.status);
        for (std::size_t i = 0; i < e.data.size(); ++i)
          text += " " + std::to_string(test::dataByte(e, i));
        voice.settings.push_back(text);
      }
      int note = test::dataByte(e, 0);
      if (kind == 0x90) {
        EXPECT_EQ(sounding.count(note), 0u) << "a note starts before its last sounding ended";
        sounding[note] = {e.pulse / 4, 0, note, channel, test::dataByte(e, 1)};
      }
      if (kind == 0x80) {
        ASSERT_EQ(sounding.count(note), 1u);
        TimedNote n = sounding[note];
        n.length = e.pulse / 4 - n.start;
        voice.notes.push_back(n);
        sounding.erase(note);
      }
    }
    EXPECT_TRUE(sounding.empty());
    EXPECT_EQ(file.tracks[t].events.back().pulse, 24000) << "every track ends with the piece";
    voices.push_back(voice);
  }
  EXPECT_EQ(voices[0].name, "M2");
  EXPECT_EQ(voices[0].settings,
            (std::vector<std::string>{"0 193 0", "0 177 7 100", "0 177 10 64", "128 177 7 50"}));
  EXPECT_EQ(voices[0].notes, perf.voices[2].notes);
  EXPECT_EQ(voices[1].name, "M10");
  EXPECT_EQ(voices[1].settings,
            (std::vector<std::string>{"0 201 0", "0 185 7 100", "0 185 10 20"}));
  EXPECT_EQ(voices[1].notes, perf.voices[10].notes);
}

// A piece longer than 2^31 pulses keeps its times: every delta has four bytes at most, and
// a gap longer than a delta holds is bridged by empty text events.
TEST(MidiFile, LongPiecesKeepTheirTimesInDeltasOfFourBytes) {
  const int64_t kMaxDelta = (int64_t{1} << 28) - 1;
  for (int64_t endTick :
       {int64_t{67108863}, int64_t{536870912}, int64_t{600000000}, int64_t{3000000000}}) {
    SCOPED_TRACE(endTick);
    Performance perf;
    perf.endTick = endTick;
    perf.tempos = {TempoChange{}};
    perf.meters = {MeterChange{}};
    perf.voices[1].settings = defaults(1);
    perf.voices[1].notes.push_back({0, 24, 60, 1, 90});
    TimedNote last{0, 24, 62, 1, 90};
    last.start = endTick - 24;
    perf.voices[1].notes.push_back(last);
    MidiSummary summary;
    std::string bytes = midiFile(perf, summary);
    test::SmfFile file;
    ASSERT_EQ(test::SmfReader(bytes).read(file), "");
    ASSERT_EQ(file.tracks.size(), 2u);
    const int64_t endPulse = endTick * 4;
    for (const test::SmfTrack& track : file.tracks) {
      EXPECT_EQ(track.events.back().meta, 0x2F);
      EXPECT_EQ(track.events.back().pulse, endPulse) << "every track ends with the piece";
      int64_t bridges = 0;
      for (const test::SmfEvent& e : track.events) {
        if (e.meta == 0x01) {
          EXPECT_EQ(e.data, "");
          ++bridges;
        }
      }
      EXPECT_GE(bridges, endPulse / (kMaxDelta + 1) - 1);
    }
    std::vector<test::SmfNote> notes;
    ASSERT_EQ(test::notesOf(file.tracks[1], notes), "");
    EXPECT_EQ(notes, (std::vector<test::SmfNote>{{0, 96, 1, 60, 90},
                                                 {endPulse - 96, endPulse, 1, 62, 90}}));
  }
}

// Notes of one pitch that overlap are parted: each ends where the next starts, which then
// sounds as long as the longer of the two. Other pitches, and notes that only touch, stay.
TEST(MidiFile, OverlappingNotesOfOnePitchArePartedAndHeld) {
  struct Case {
    const char* what;
    std::vector<TimedNote> notes;    // in ticks
    std::vector<test::SmfNote> out;  // in pulses
  };
  const Case cases[] = {
      {"one inside the other",
       {{0, 96, 60, 2, 90}, {24, 24, 60, 2, 80}},
       {{0, 96, 2, 60, 90}, {96, 384, 2, 60, 80}}},
      {"the second outlasts the first",
       {{0, 48, 60, 2, 90}, {24, 48, 60, 2, 90}},
       {{0, 96, 2, 60, 90}, {96, 288, 2, 60, 90}}},
      {"three, each inside the one before",
       {{0, 96, 60, 2, 90}, {24, 24, 60, 2, 90}, {36, 24, 60, 2, 90}},
       {{0, 96, 2, 60, 90}, {96, 144, 2, 60, 90}, {144, 384, 2, 60, 90}}},
      {"both start together: the last given sounds as long as the longer",
       {{0, 96, 60, 2, 90}, {0, 24, 60, 2, 70}},
       {{0, 384, 2, 60, 70}}},
      {"they only touch",
       {{0, 24, 60, 2, 90}, {24, 24, 60, 2, 90}},
       {{0, 96, 2, 60, 90}, {96, 192, 2, 60, 90}}},
      {"two pitches overlap",
       {{0, 96, 60, 2, 90}, {24, 24, 62, 2, 90}},
       {{0, 384, 2, 60, 90}, {96, 192, 2, 62, 90}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Performance perf;
    perf.endTick = 96;
    perf.tempos = {TempoChange{}};
    perf.voices[2].settings = defaults(2);
    perf.voices[2].notes = c.notes;
    MidiSummary summary;
    test::SmfFile file;
    ASSERT_EQ(test::SmfReader(midiFile(perf, summary)).read(file), "");
    std::vector<test::SmfNote> notes;
    EXPECT_EQ(test::notesOf(file.tracks.at(1), notes), "");
    EXPECT_EQ(notes, c.out);
    EXPECT_EQ(summary.notes, static_cast<int>(c.out.size()));
  }
}

// The issue as a user meets it: two lines of one voice in one block.
TEST(MidiFile, TwoLinesOfOneVoiceInOneBlockNeverCutEachOther) {
  test::Played played = test::playLines({"M1| 1 2 3 4 |", "M2| 1 - - - |", "M2| 0 1 - 0 |"});
  MidiSummary summary;
  test::SmfFile file;
  ASSERT_EQ(test::SmfReader(midiFile(played.perf, summary)).read(file), "");
  std::vector<test::SmfNote> notes;
  ASSERT_EQ(file.tracks.size(), 3u);
  EXPECT_EQ(test::notesOf(file.tracks[2], notes), "");
  EXPECT_EQ(notes, (std::vector<test::SmfNote>{{0, 96, 2, 60, 90}, {96, 384, 2, 60, 90}}));
}

// The conductor track gives each key of the master voice as a key signature, and the click
// of the compound meters on the dotted quarter.
TEST(MidiFile, KeySignaturesAndTheClickOfCompoundMeters) {
  test::Played played =
      test::playLines({"M1|[1=D] 1 2 3 4 |[1=B@,T=6/8] 1 2 3 4 5 6 |[T=9/8] 1 2 3 4 5 6 7 1 2 |"
                       "[T=3/8,1=F#] 1 2 3 |[T=3/4] 1 2 3 |[1=D@,T=2/4] 1 2 |[1=D] 1 2 |",
                       "M2|[1=E] 1 2 3 4 |"});
  MidiSummary summary;
  test::SmfFile file;
  ASSERT_EQ(test::SmfReader(midiFile(played.perf, summary)).read(file), "");
  std::vector<std::string> keys, meters;
  for (const test::SmfEvent& e : file.tracks.at(0).events) {
    std::string at = std::to_string(e.pulse / 4) + ": ";
    if (e.meta == 0x59) {
      keys.push_back(at + std::to_string(static_cast<int8_t>(test::dataByte(e, 0))) + " " +
                     std::to_string(test::dataByte(e, 1)));
    }
    if (e.meta == 0x58) {
      meters.push_back(at + std::to_string(test::dataByte(e, 0)) + "/" +
                       std::to_string(1 << test::dataByte(e, 1)) + " click " +
                       std::to_string(test::dataByte(e, 2)));
    }
  }
  EXPECT_EQ(keys,
            (std::vector<std::string>{"0: 2 0", "96: -2 0", "456: 6 0", "600: -5 0", "648: 2 0"}))
      << "the key of M2 is its own";
  EXPECT_EQ(meters, (std::vector<std::string>{"0: 4/4 click 24", "96: 6/8 click 36",
                                              "240: 9/8 click 36", "456: 3/8 click 36",
                                              "528: 3/4 click 24", "600: 2/4 click 24"}));
}

// Every key the compiler knows, from A flat (1) to G sharp (13), as sharps (above 0) or
// flats (below 0) of its major scale.
TEST(MidiFile, KeySignatureOfEveryKey) {
  const char* names[] = {"A@", "A", "B@", "B", "C", "C#", "D", "E@", "E", "F", "F#", "G", "G#"};
  const int accidentals[] = {-4, 3, -2, 5, 0, -5, 2, -3, 4, -1, 6, 1, -4};
  std::string line = "M1|";
  for (const char* name : names) line += std::string("[1=") + name + "] 1 |";
  test::Played played = test::playLines({line});
  MidiSummary summary;
  test::SmfFile file;
  ASSERT_EQ(test::SmfReader(midiFile(played.perf, summary)).read(file), "");
  std::map<int64_t, int> found;
  for (const test::SmfEvent& e : file.tracks.at(0).events) {
    if (e.meta == 0x59) found[e.pulse / 96] = static_cast<int8_t>(test::dataByte(e, 0));
  }
  for (std::size_t i = 0; i < std::size(names); ++i) {
    // A key equal to the one before it gives no new event.
    if (i > 0 && accidentals[i] == accidentals[i - 1]) continue;
    EXPECT_EQ(found[static_cast<int64_t>(i)], accidentals[i]) << names[i];
  }
}

}  // namespace
}  // namespace kztr
