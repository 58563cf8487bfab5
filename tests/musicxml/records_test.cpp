// The records of the events: what is put is read back whole and in order, from the spool and
// then from what still waits in memory; a spool that cannot be made or loses bytes shows as a
// failure, never as records that end early.
#include "musicxml/records.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kztr::musicxml {
namespace {

bool same(const NoteEvent& a, const NoteEvent& b) {
  return a.voice == b.voice && a.channel == b.channel && a.start == b.start &&
         a.length == b.length && a.pitch == b.pitch && a.velocity == b.velocity;
}

TEST(MusicXmlRecords, NotesComeBackInOrderFromTheSpoolAndFromMemory) {
  MusicXmlRecords records;
  int spools = 0;
  const SpoolMaker makeSpool = [&spools] {
    ++spools;
    return memorySpool();
  };
  // A note is kept as what changed from the one before: fields that stay, that move a little
  // or a lot either way, and the widest moves there are.
  constexpr EventTick kFar = std::numeric_limits<EventTick>::max();
  constexpr int kWide = std::numeric_limits<int>::max();
  std::vector<NoteEvent> notes = {
      NoteEvent{},
      NoteEvent{},
      NoteEvent{-kWide - 1, kWide, -kFar - 1, kFar, kWide, -kWide - 1},
      NoteEvent{kWide, -kWide - 1, kFar, -kFar - 1, -kWide - 1, kWide},
      NoteEvent{1, 1, 0, 24, 60, 90},
  };
  // Most starts move a little, some far; a few notes are long.
  EventTick start = 0;
  for (int i = 0; i < 20000; ++i) {
    start += i % 50 == 0 ? 100003 : i % 40;
    const EventTick length = i % 333 == 0 ? 70000 : i / 5 % 97;
    notes.push_back(
        NoteEvent{1 + i / 700 % 12, 1 + i / 900 % 16, start, length, i % 128, 1 + i / 3 % 127});
  }
  std::string record;
  NoteEvent before;
  for (const NoteEvent& note : notes) {
    record.clear();
    putRecord(record, note, before);
    before = note;
    records.add(makeSpool, record);
  }
  EXPECT_EQ(spools, 1);
  ASSERT_NE(records.spool(), nullptr);
  EXPECT_FALSE(records.waiting().empty());
  // Read twice: a reader starts from the first record.
  for (int pass = 0; pass < 2; ++pass) {
    Ahead<NoteEvent> in(records);
    std::size_t read = 0;
    for (; in.next; ++read) {
      ASSERT_LT(read, notes.size());
      ASSERT_TRUE(same(in.take(), notes[read])) << read;
    }
    EXPECT_EQ(read, notes.size());
    EXPECT_FALSE(in.in.failed());
  }
}

TEST(MusicXmlRecords, TextsOfWordsAndChordSymbolsKeepTheirBytes) {
  MusicXmlRecords lyrics;
  MusicXmlRecords chords;
  const std::vector<std::string> words = {"", "la", std::string("a\0b", 3), std::string(300, 'x')};
  std::string record;
  for (std::size_t i = 0; i < words.size(); ++i) {
    record.clear();
    putRecord(record, LyricEvent{1, EventTick(i) * 24, words[i], "sbme"[i], int(i) + 1, i == 2});
    lyrics.add(memorySpool, record);
    ChordEvent chord;
    chord.rootStep = 'B';
    chord.rootAlter = -1;
    chord.kind = words[i];
    chord.kindText = words[words.size() - 1 - i];
    chord.hasBass = i == 1;
    chord.bassStep = 'D';
    chord.degree = 9;
    record.clear();
    putRecord(record, EventTick(i) * 96 + 12, chord);
    chords.add(memorySpool, record);
  }
  Ahead<Lyric> sung(lyrics);
  Ahead<Chord> named(chords);
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_TRUE(sung.next && named.next) << i;
    const Lyric lyric = sung.take();
    EXPECT_EQ(lyric.text, words[i]);
    EXPECT_EQ(lyric.tick, EventTick(i) * 24);
    EXPECT_EQ(lyric.syllabic, "sbme"[i]);
    EXPECT_EQ(lyric.verse, int(i) + 1);
    EXPECT_EQ(lyric.extend, i == 2);
    const Chord chord = named.take();
    EXPECT_EQ(chord.tick, EventTick(i) * 96 + 12);
    EXPECT_EQ(chord.root, (SpelledPitch{'B', -1, 4}));
    EXPECT_EQ(chord.kind, words[i]);
    EXPECT_EQ(chord.kindText, words[words.size() - 1 - i]);
    EXPECT_EQ(chord.hasBass, i == 1);
    EXPECT_EQ(chord.bass.step, 'D');
    EXPECT_EQ(chord.degree, 9);
  }
  EXPECT_FALSE(sung.next || named.next);
  EXPECT_FALSE(sung.in.failed() || named.in.failed());
}

// A spool that keeps what it is given but hands back only part of it.
class ForgetfulSpool : public Spool {
 public:
  bool append(std::string_view bytes) override {
    bytes_ += bytes;
    return true;
  }
  uint64_t size() const override { return bytes_.size(); }
  bool copyTo(OutputFile& out) override { return out.write(bytes_); }
  bool rewind() override {
    read_ = 0;
    return true;
  }
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t got = bytes_.copy(buffer, std::min(size, bytes_.size() / 2 - read_), read_);
    read_ += got;
    return got;
  }

 private:
  std::string bytes_;     // everything appended
  std::size_t read_ = 0;  // bytes handed back
};

TEST(MusicXmlRecords, ALostOrMissingSpoolIsAFailure) {
  std::string record;
  putRecord(record, BarEvent{0, 0, 96, false});
  MusicXmlRecords none;
  for (int i = 0; i < 10000; ++i) none.add([] { return std::unique_ptr<Spool>(); }, record);
  EXPECT_TRUE(none.failed());
  EXPECT_TRUE(Ahead<BarEvent>(none).in.failed());
  // Records that can no longer be kept are let go rather than kept in memory.
  EXPECT_LT(none.waiting().size(), 10000 * record.size() / 4);

  MusicXmlRecords lost;
  for (int i = 0; i < 10000; ++i)
    lost.add([] { return std::make_unique<ForgetfulSpool>(); }, record);
  EXPECT_FALSE(lost.failed());
  Ahead<BarEvent> in(lost);
  while (in.next) in.take();
  EXPECT_TRUE(in.in.failed());
}

}  // namespace
}  // namespace kztr::musicxml
