// The MIDI output fed event by event: what it writes does not depend on the order the
// events of one pulse come in, the file of a run and its failures.
#include "midi/midi_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "base/diagnostics.h"
#include "tests/play/smf_reader.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// A spool that takes `room` bytes and then fails.
class ShortSpool : public Spool {
 public:
  explicit ShortSpool(uint64_t room) : room_(room) {}
  bool append(std::string_view bytes) override {
    if (bytes_.size() + bytes.size() > room_) return false;
    bytes_ += bytes;
    return true;
  }
  uint64_t size() const override { return bytes_.size(); }
  bool copyTo(OutputFile& out) override { return out.write(bytes_); }

 private:
  uint64_t room_;
  std::string bytes_;
};

std::string fileOf(MidiSink& sink) {
  StringOutput out;
  EXPECT_TRUE(sink.writeTo(out));
  return out.bytes;
}

// A voice whose setting at a pulse comes after a note there, and two notes of one pitch
// that start together, the second of which is the one played.
void playSome(Sink& sink, bool settingFirst) {
  sink.pieceStart(PieceStartEvent{"", 1});
  sink.tempo(TempoEvent{0, 120});
  sink.setting(SettingEvent{1, 0, 'I', 1});
  if (settingFirst) sink.setting(SettingEvent{1, 24, 'V', 50});
  sink.note(NoteEvent{1, 1, 24, 12, 60, 90});
  sink.note(NoteEvent{1, 1, 24, 48, 60, 80});
  if (!settingFirst) sink.setting(SettingEvent{1, 24, 'V', 50});
  sink.flush(FlushEvent{48});
  sink.note(NoteEvent{1, 1, 48, 24, 60, 90});
  sink.pieceEnd(PieceEndEvent{96});
}

TEST(MidiSink, TheEventsOfOnePulseAreWrittenInTheirOrder) {
  MidiSink first;
  playSome(first, true);
  MidiSink second;
  playSome(second, false);
  const std::string bytes = fileOf(first);
  EXPECT_EQ(bytes, fileOf(second));
  test::SmfFile file;
  ASSERT_EQ(test::SmfReader(bytes).read(file), "");
  ASSERT_EQ(file.tracks.size(), 2u);
  EXPECT_EQ(first.summary().notes, 2) << "of two notes struck together the last one sounds";
  EXPECT_EQ(first.summary().tracks, 2);
  EXPECT_EQ(first.summary().seconds, 2);
  // The voice track: name, program, the volume before the note at pulse 96, which is cut
  // where the next of its pitch starts (pulse 192) and that one held to 288; the track ends
  // with the piece.
  std::string voice = file.tracks[1].chunk;
  const std::string expected(
      "MTrk\0\0\0\x21"
      "\0\xFF\x03\x02M1"
      "\0\xC0\0"
      "\x60\xB0\x07\x32"
      "\0\x90\x3C\x50"
      "\x60\x80\x3C\0"
      "\0\x90\x3C\x5A"
      "\x60\x80\x3C\0"
      "\x60\xFF\x2F\0",
      8 + 33);
  EXPECT_EQ(voice, expected);
}

TEST(MidiSink, ASpoolThatFailsFailsTheFile) {
  MidiSink sink([] { return std::make_unique<ShortSpool>(4); });
  playSome(sink, true);
  StringOutput out;
  EXPECT_FALSE(sink.writeTo(out));
}

// A spool in memory that keeps the size of each piece it is handed.
class PieceSpool : public Spool {
 public:
  explicit PieceSpool(std::vector<std::vector<std::size_t>>& pieces)
      : pieces_(pieces.emplace_back()) {}
  bool append(std::string_view bytes) override {
    pieces_.push_back(bytes.size());
    bytes_ += bytes;
    return true;
  }
  uint64_t size() const override { return bytes_.size(); }
  bool copyTo(OutputFile& out) override { return out.write(bytes_); }

 private:
  std::vector<std::size_t>& pieces_;
  std::string bytes_;
};

TEST(MidiSink, TheTracksGoToTheirSpoolsInLargePiecesNotABlockAtATime) {
  std::vector<std::vector<std::size_t>> pieces;  // by spool: the sizes appended
  pieces.reserve(kMaxVoiceId + 1);
  MidiSink sink([&] { return std::make_unique<PieceSpool>(pieces); });
  sink.pieceStart(PieceStartEvent{"", 1});
  // A block of one bar of four notes at a time, far more bytes in all than one piece.
  constexpr int kBlocks = 10000;
  for (int block = 0; block < kBlocks; ++block) {
    for (int beat = 0; beat < 4; ++beat) {
      sink.note(NoteEvent{1, 1, block * 96 + beat * 24, 24, 60 + beat, 90});
    }
    sink.flush(FlushEvent{(block + 1) * 96});
  }
  sink.pieceEnd(PieceEndEvent{kBlocks * 96});
  const std::string bytes = fileOf(sink);
  test::SmfFile file;
  ASSERT_EQ(test::SmfReader(bytes).read(file), "");
  EXPECT_EQ(sink.summary().notes, 4 * kBlocks);
  const std::vector<std::size_t>& voice = pieces[1];
  ASSERT_GE(voice.size(), 2u) << "the voice's track is longer than one piece";
  for (std::size_t i = 0; i + 1 < voice.size(); ++i) EXPECT_GE(voice[i], 1u << 16) << i;
}

// The notes of one voice as the sink's rule writes them, worked out note by note: a note
// struck while the latest of its pitch sounds ends that one there and holds as long as both,
// and of two that start together the later one given is played; at a pulse the ends come
// first, then the starts, each in the order of the notes.
std::vector<test::SmfEvent> ruledNotes(const std::vector<NoteEvent>& notes) {
  struct Kept {
    int64_t on = 0;
    int64_t off = 0;
    bool played = true;
  };
  std::vector<Kept> kept;
  std::map<int, std::size_t> latest;  // by pitch: index in kept
  for (const NoteEvent& n : notes) {
    Kept k{n.start * kPulsesPerTick, (n.start + n.length) * kPulsesPerTick};
    auto found = latest.find(n.pitch);
    if (found != latest.end() && kept[found->second].off > k.on) {
      Kept& held = kept[found->second];
      k.off = std::max(k.off, held.off);
      if (held.on == k.on) {
        held.played = false;
      } else {
        held.off = k.on;
      }
    }
    latest[n.pitch] = kept.size();
    kept.push_back(k);
  }
  std::vector<std::tuple<int64_t, int, std::size_t, test::SmfEvent>> events;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!kept[i].played) continue;
    const NoteEvent& n = notes[i];
    const std::string key(1, static_cast<char>(n.pitch));
    events.emplace_back(kept[i].off, 0, i,
                        test::SmfEvent{kept[i].off, 0x80 | (n.channel - 1), -1, key + '\0'});
    events.emplace_back(kept[i].on, 1, i,
                        test::SmfEvent{kept[i].on, 0x90 | (n.channel - 1), -1,
                                       key + static_cast<char>(n.velocity)});
  }
  std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
           std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
  });
  std::vector<test::SmfEvent> ruled;
  for (const auto& e : events) ruled.push_back(std::get<3>(e));
  return ruled;
}

// Random voices of few pitches, so that notes overlap, are struck again and end out of the
// order they started, with gaps of every length a delta time can have and longer.
TEST(MidiSink, RandomVoicesAreWrittenByTheRule) {
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    std::vector<NoteEvent> notes;
    EventTick at = 0;
    // Every tenth voice holds a note of its own pitch over a great many others.
    const bool held = round % 10 == 0;
    if (held) notes.push_back(NoteEvent{2, 1, 0, 20000, 50, 64});
    const int count = 1 + static_cast<int>(random() % (held ? 400 : 40));
    for (int i = 0; i < count; ++i) {
      const int gap = static_cast<int>(random() % 8);
      if (held) {
        at += gap < 3 ? 0 : 1 + random() % 24;
      } else {
        at += gap < 3 ? 0 : gap < 6 ? 1 + random() % 24 : gap < 7 ? 1 + random() % 9000 : 1 << 27;
      }
      const EventTick length = 1 + static_cast<EventTick>(random() % (random() % 2 ? 30 : 300));
      notes.push_back(NoteEvent{2, 1 + static_cast<int>(random() % 3), at, length,
                                60 + static_cast<int>(random() % 4),
                                1 + static_cast<int>(random() % 127)});
    }
    MidiSink sink;
    sink.pieceStart(PieceStartEvent{"", 2});
    for (const NoteEvent& n : notes) sink.note(n);
    sink.pieceEnd(PieceEndEvent{at});
    test::SmfFile file;
    ASSERT_EQ(test::SmfReader(fileOf(sink)).read(file), "") << "round " << round;
    ASSERT_EQ(file.tracks.size(), 2u);
    std::vector<test::SmfEvent> written;
    for (const test::SmfEvent& e : file.tracks[1].events) {
      if (e.status < 0xF0 && (e.status & 0xE0) == 0x80) written.push_back(e);
    }
    const std::vector<test::SmfEvent> want = ruledNotes(notes);
    ASSERT_EQ(written.size(), want.size()) << "round " << round;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(written[i].pulse, want[i].pulse) << "round " << round << " event " << i;
      EXPECT_EQ(written[i].status, want[i].status) << "round " << round << " event " << i;
      EXPECT_EQ(written[i].data, want[i].data) << "round " << round << " event " << i;
    }
  }
}

TEST(MidiFileSink, FailuresAreFatalAndLeaveNoFile) {
  struct Case {
    const char* what;
    void (*fault)(MemoryFileSystem&);
    std::string printed;
  };
  const Case cases[] = {
      {"create", [](MemoryFileSystem& fs) { fs.faults.createFails = true; },
       "Error in creating TUNE.MID\n"},
      {"write", [](MemoryFileSystem& fs) { fs.faults.writeFailsAfter = 10; },
       std::string(kWriteFileError)},
      {"close", [](MemoryFileSystem& fs) { fs.faults.closeFails = true; },
       std::string(kWriteFileError)},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    c.fault(run.fs);
    MidiFileSink sink(run.st, "TUNE.MID");
    EXPECT_THROW(playSome(sink, true), FatalError) << c.what;
    EXPECT_EQ(run.fs.files.count("TUNE.MID"), 0u) << c.what;
    EXPECT_EQ(run.printed(), c.printed) << c.what;
  }
  test::MemoryRun run;
  MidiFileSink sink(run.st, "TUNE.MID");
  playSome(sink, true);
  EXPECT_EQ(run.printed(), "    MIDI file TUNE.MID: 2 tracks, 2 notes, 0:02\n");
  EXPECT_EQ(run.fs.files["TUNE.MID"].substr(0, 4), "MThd");
}

}  // namespace
}  // namespace kztr
