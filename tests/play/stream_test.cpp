// The performance a block at a time against the whole THM played at once: the same MIDI
// file, the same MusicXML score and the same warnings in the same order, for the songbook,
// the player's fuzz inputs, the cases a block boundary makes hard (the plain language and
// ties, lyrics, pickups, minor keys and lead-sheet chords), and seeded random THMs; and the
// THMs that cannot be played a block at a time are found and played whole.
#include "play/stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

#include "arrange/arranger.h"
#include "base/files.h"
#include "driver/outputs.h"
#include "midi/midi_sink.h"
#include "musicxml/musicxml_sink.h"
#include "outputs/tee.h"
#include "play/player.h"
#include "play/replay.h"
#include "tests/support/memory_run.h"
#include "tests/support/process.h"

namespace kztr {
namespace {

namespace fs = std::filesystem;

struct Played {
  std::string midi;
  std::string musicXml;
  std::string printed;
  bool streamed = true;  // played a block at a time
  bool operator==(const Played&) const = default;
};

std::string midiOf(MidiSink& sink) {
  StringOutput out;
  if (sink.summary().fits) sink.writeTo(out);
  return out.bytes;
}

// The whole THM played at once; `arranged` through the arrangement, as a run plays it. In the
// GNU layout a warning of a line copied from `scoreText` (nullptr for none) names its line there.
Played whole(const std::string& text, bool gnu, bool arranged = false,
             const std::string* scoreText = nullptr) {
  test::MemoryRun run;
  if (gnu) run.st.options.diagnostics = DiagnosticForm::kGnu;
  std::string bytes = text;
  dosTextMode(bytes);
  PlayScore score;
  readThm(bytes, score);
  placeBars(score);
  Performance perf = performScore(score);
  std::vector<PlayWarning> warnings = score.warnings;
  warnings.insert(warnings.end(), perf.warnings.begin(), perf.warnings.end());
  CopiedLines copied;
  if (scoreText != nullptr) {
    copied = copiedLines(bytes, *scoreText);
    copied.path = "T.kzt";
  }
  printWarnings(run.st, warnings, bytes, "T.THM", 1, scoreText != nullptr ? &copied : nullptr);
  MidiSink midi;
  MusicXmlSink musicXml;
  TeeSink both;
  both.add(midi);
  both.add(musicXml);
  Arranger arranger(both);
  replayPerformance(perf, score.slots, chordChanges(score),
                    arranged ? static_cast<Sink&>(arranger) : both);
  return Played{midiOf(midi), musicXml.bytes(), run.printed(), false};
}

// A file layer that reads in small pieces, so that lines and CR LF pairs fall across reads.
class PieceInput : public InputFile {
 public:
  explicit PieceInput(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t n = std::min({size, bytes_.size() - at_, std::size_t{7}});
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }
  bool failed() const override { return false; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

Played streamed(const std::string& text, bool gnu, const std::string* score = nullptr) {
  test::MemoryRun run;
  if (gnu) run.st.options.diagnostics = DiagnosticForm::kGnu;
  MidiSink midi;
  MusicXmlSink musicXml;
  TeeSink both;
  both.add(midi);
  both.add(musicXml);
  std::optional<CopyFinder> copies;
  if (score != nullptr && gnu) copies.emplace("T.kzt", *score);
  BlockStream stream(run.st, "T.THM", both, true, nullptr, copies ? &*copies : nullptr);
  LineSource lines(std::make_unique<PieceInput>(text));
  try {
    for (std::string line; lines.next(line);) stream.line(line);
    stream.end();
  } catch (const NotStreamable&) {
    Played played = whole(text, gnu, false, score);
    played.streamed = false;
    return played;
  }
  return Played{midiOf(midi), musicXml.bytes(), run.printed(), true};
}

void expectSame(const std::string& text, const std::string& what, bool streams = true) {
  for (bool gnu : {false, true}) {
    Played a = streamed(text, gnu);
    Played b = whole(text, gnu);
    EXPECT_EQ(a.streamed, streams) << what;
    EXPECT_EQ(a.printed, b.printed) << what << (gnu ? " (GNU)" : "");
    EXPECT_TRUE(a.midi == b.midi) << what << (gnu ? " (GNU)" : "") << ": MIDI differs";
    EXPECT_TRUE(a.musicXml == b.musicXml) << what << ": MusicXML differs";
  }
}

TEST(BlockStream, TheHardCasesOfABlockBoundary) {
  struct Case {
    const char* what;
    const char* text;
    bool streams;
  };
  const Case cases[] = {
      {"a key set at the end of a block holds for the other voices' last bar",
       "M1| 1 2 3 4 |[1=D]\nM2| 1 2 3 4 ||\n\nM1|[1=G] 5 6 7 1 |\nM2| 3 |\n", true},
      {"a tempo at a block's end and one at the next block's start: the later holds",
       "M1| 1 2 3 4 |\nM2| 1 1 1 1 |[S=90]\n\nM1|[S=60] 5 6 7 1 |\nM6| 1 |\n", true},
      {"a block whose master line opens no slot",
       "M1| 1 2 3 4 |\nM6| 1 3 5 1 ||\n\nM1|[1=E]|\n\nM1| 1 2 |\nM6| 5 |\n", true},
      {"the title after the first block", "M1| 1 2 |\n\nOde\n\nM1| 3 4 |\n", true},
      {"chords and bass before the first melody note",
       "M1| 0 0 0 0 |\nM6| 1 3 5 1 |\nM11| 1 |\n\nM1| 0 0 |\nM11| 5 |\n\nM1| _5 6 |\nM6| 1 |\n",
       true},
      {"bass and no chords anywhere", "M1| 1 |\nM11| 1 |\n\nM1| 2 |\nM12| 2 |\n", true},
      {"a chord line between master and voice lines, and degree chords",
       "M1| 1 2 3 4 | 5 |\nAR| 1 4 | 5 |\nM2| 3 3 | 4 |\n\nM1| 1 |\nA| C |\n", true},
      {"two lines of one voice in one block overlap",
       "M1| 1 - 1 - |\nM2| 1 - - - |\nM2| 0 1 - - |\n\nM1| 2 |\n", true},
      {"a voice line before its run's master line", "M1| 1 |\n\nM2| 5 |\nM1| 2 |\nM3| 1 |\n", true},
      {"letter notes and CR LF line ends", ".line5\r\nM1| c d e f |\r\n\r\nM1| g |\r\n", true},
      {"warnings in every block",
       "M1| 1 q |\nM2| 1 | 2 |\n\nM1| [Z=1] 9 |\nM10| 1 w |\n\nM1|[T=7/9] 1 |\n", true},
      {"a run without a master goes back to where its voice stopped",
       "M1| 1 | 2 | 3 |\nM2| 1 |\n\nM1| 4 |\n\nM2| 5 | 6 |\n", false},
      {"a '-' that starts the next block holds the last note on",
       ".ties\nM1| 1 2 3 4 |\nM2| 5 - |\n\nM1| - 2 3 4 |\nM2| - 1 |\n", true},
      {"a '~' ties the last note of a block to the first of the next",
       ".ties\nM1| 1 2 3 5~ |\nM6| 1 3 5 1 |\n\nM1| 5 4 3 2 |\nM6| 1 |\n", true},
      {"a note held through three blocks, with a tempo and a key on the way",
       ".ties\nM1| 1 - - - |\n\nM1|[S=90] - - - - |[1=D]\n\nM1| - - 2 - |\n\nM1| 3 |\n", true},
      {"a voice silent for a block holds its note when it comes back",
       ".ties\nM1| 1 | 2 |\nM2| 3 |\n\nM1| 2 |\nM11| 1 |\n\nM1| 3 |\nM2| - 4 |\n", true},
      {"a voice whose held note no bar holds on, and notes of two voices at one tick",
       ".ties\nM1| 1 2 |\nM2| 1 - |\nM3| 0 5 |\n\nM1| 3 |\nM3| 3 |\n", true},
      {"lyrics in every block, words joined across a block, a block with two master lines",
       ".lyrics\nM1| 1 2 3 |\nL| Hap- py day |\n\nM1| 4 5 | 6 |\nL| to - | you |\n\n"
       "M1| 1 |\nM1| 2 3 |\nL| a b |\nL2| c d |\n",
       true},
      {"lyrics over tied and held notes across a block",
       ".lyrics\n.ties\nM1| 1 2 3~ |\nL| a b c |\n\nM1| 3 - 4 |\nL| d |\n", true},
      {"a pickup measure", ".pickup\nM1| 5 | 1 2 3 4 |\n\nM1| 5 |\n", true},
      {"a pickup against a time signature set in a block that opens no measure",
       ".pickup\nM1|[T=3/4]|\n\nM1| 5 6 | 1 2 3 |\n\nM1|[T=2/4] 5 |\n", true},
      {"no pickup: a full first measure", ".pickup\nM1|[T=2/4] 5 6 | 1 |\n\nM1| 5 |\n", true},
      {"minor keys set at a block's end and in the next block",
       ".minor\nM1|[6=E] 6 7 1 | 2 |[6=A]\nM2| 3 | 1 |\n\nM1| 6 |[1=G]\nM2| 1 |\n\nM1| 5 |\n",
       true},
      {"lead-sheet chords across blocks, a chord held into the next",
       ".chords modern\nM1| 1 2 3 4 | 5 |\nA| Csus4 G/B | Fmaj7 |\n\nM1| 1 |\n\nM1| 2 |\n"
       "A| G7sus4 |\n",
       true},
      {"every form at once",
       ".modern\n.ties\n.pickup\n.minor\nM1|[6=D] 5 | 6 - 1 2~ |\nA| Dm | Dm A7/C# |\n"
       "L| Oh | so- ng - of |\nM6| 1 | 1 |\n\nM1| 2 - 3 |\nA| Gm6 |\nL| mine |\nM6| 1 |\n",
       true},
  };
  for (const Case& c : cases) expectSame(c.text, c.what, c.streams);
}

TEST(BlockStream, EverySongAndFuzzInputPlaysAsTheWholeTHMDoes) {
  const fs::path root = KZTR_SOURCE_DIR;
  int files = 0;
  for (const fs::path& folder : {root / "tests/e2e/songbook", root / "fuzz/play/corpus"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (folder.filename() == "songbook" && entry.path().extension() != ".THM") continue;
      ++files;
      expectSame(test::slurp(entry.path()), name);
    }
  }
  EXPECT_GT(files, 15);
}

// Lines of every kind, blocks of one to four lines, bars with and without time, parameter
// groups, keys, meters, tempi and drums, chord lines; in half of them the notation beyond the
// plain language: notes held and tied over bar lines, lyrics lines, a pickup, minor keys and
// lead-sheet chord names.
std::string randomThm(std::mt19937& random) {
  const char* bars[] = {" 1 2 3 4 ",
                        " 5 - 6/ 7/ ",
                        "[1=D] 1 3 ",
                        "[T=3/4] 1 2 3 ",
                        "[S=80]",
                        "[I=20,V=90]",
                        "",
                        " 0 ",
                        "[1=B@]",
                        " +1 _2 #3 @4 ",
                        " 12/ 34/ 5 ",
                        "[O=1] 1",
                        " 1 q ",
                        "[T=6/8] 1/ 2/ 3/ 4/ 5/ 6/ ",
                        " 123T 4 ",
                        "[P=10] 7",
                        " - 2 3~ ",
                        " - - ",
                        " 5~ ",
                        "[6=E] 6 - ",
                        " 3 4~ 4 ",
                        "[6=B@] - 1 "};
  const char* voices[] = {"M1", "M1",  "M1",  "M2",  "M3", "M6", "M7",
                          "M9", "M10", "M11", "M12", "A",  "L",  "L2"};
  const char* chords[] = {" C ",   " G7 ",  " Am F ",      " D@ ",
                          " Bm7 ", " 1 4 ", " Csus4 G/B ", " Fmaj7 "};
  const char* words[] = {" la ", " la- la ", " - ti ", " _ * do ", " a b c d ", ""};
  const char* forms[] = {".ties\n",  ".lyrics\n",        ".pickup\n",
                         ".minor\n", ".chords modern\n", ".modern\n"};
  std::string text = random() % 3 == 0 ? "A title\n" : "";
  for (const char* form : forms) {
    if (random() % 4 == 0) text += form;
  }
  int blocks = 1 + static_cast<int>(random() % 6);
  for (int b = 0; b < blocks; ++b) {
    int lines = 1 + static_cast<int>(random() % 4);
    for (int l = 0; l < lines; ++l) {
      std::string voice = voices[random() % std::size(voices)];
      // Most blocks open with the master line; the others have runs without one.
      if (l == 0 && (b == 0 || random() % 4 != 0)) voice = "M1";
      text += voice + "|";
      int count = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < count; ++i) {
        if (voice == "A") {
          text += chords[random() % std::size(chords)];
        } else if (voice[0] == 'L') {
          text += words[random() % std::size(words)];
        } else {
          text += bars[random() % std::size(bars)];
        }
        text += "|";
      }
      text += random() % 5 == 0 ? "\r\n" : "\n";
    }
    text += random() % 4 == 0 ? "; a comment\n" : "\n";
  }
  return text;
}

TEST(BlockStream, RandomThmsPlayAsTheWholeTHMDoes) {
  // KZTR_STREAM_SEED and KZTR_STREAM_CASES run other and more cases.
  const char* seed = std::getenv("KZTR_STREAM_SEED");
  const char* cases = std::getenv("KZTR_STREAM_CASES");
  std::mt19937 random(seed != nullptr ? std::atoi(seed) : 17);
  const int count = cases != nullptr ? std::atoi(cases) : 400;
  int streamedCount = 0;
  for (int i = 0; i < count; ++i) {
    std::string text = randomThm(random);
    // In the GNU layout a score beside it: most of its lines, some twice, some out of order.
    std::string score;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
      const std::string line = text.substr(at, end - at);
      const auto roll = random() % 8;
      score.insert(roll == 0 ? 0 : score.size(), roll == 1 ? "" : roll == 2 ? line + line : line);
      at = end;
    }
    // As the player reads it.
    dosTextMode(score);
    const std::string* beside = i % 4 == 3 ? &score : nullptr;
    Played a = streamed(text, i % 2 == 1, beside);
    Played b = whole(text, i % 2 == 1, false, beside);
    streamedCount += a.streamed ? 1 : 0;
    EXPECT_EQ(a.printed, b.printed) << text;
    EXPECT_TRUE(a.midi == b.midi) << "MIDI differs:\n" << text;
    EXPECT_TRUE(a.musicXml == b.musicXml) << "MusicXML differs:\n" << text;
    if (!a.streamed) {
      // Played whole after some blocks: each warning once, in file order.
      test::MemoryRun run;
      if (i % 2 == 1) run.st.options.diagnostics = DiagnosticForm::kGnu;
      run.fs.files["T.THM"] = text;
      // The score beside the THM gives the chord symbols too.
      run.fs.files["T.kzt"] = score;
      EXPECT_EQ(playThm(run.st, "T.THM", PlayOutputs{"T.MID", "", beside ? "T.kzt" : ""}), 0);
      EXPECT_EQ(run.printed().substr(0, b.printed.size()), b.printed) << text << "score:\n"
                                                                      << score;
      if (beside == nullptr) {
        EXPECT_TRUE(run.fs.files["T.MID"] == whole(text, false, true).midi) << "MIDI differs:\n"
                                                                            << text;
      }
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(streamedCount, count / 2) << "most random THMs play a block at a time";
}

// A THM that goes back is played whole, its warnings printed once each, in file order.
TEST(BlockStream, AThmThatGoesBackIsPlayedWholeWithEachWarningOnce) {
  test::MemoryRun run;
  run.fs.files["T.THM"] = "M1| 1 q | 2 | 3 |\nM2| 1 |\n\nM1| 4 q |\n\nM2| 5 | 6 q |\n";
  EXPECT_EQ(playThm(run.st, "T.THM", "T.MID"), 0);
  EXPECT_EQ(run.printed(),
            "\r    Line 1 (Bar 1) : unknown character \"q\".\n"
            "\r    Line 4 (Bar 1) : unknown character \"q\".\n"
            "\r    Line 6 (Bar 2) : unknown character \"q\".\n"
            "    MIDI file T.MID: 3 tracks, 7 notes, 0:02\n");
  Played expected = whole(run.fs.files["T.THM"], false, true);
  EXPECT_TRUE(run.fs.files["T.MID"] == expected.midi);
}

// In the GNU layout the warnings of the lines the compiler copied name the score's lines, block
// by block: a text the score holds twice names each copy in turn, a generated line and a line
// the score holds only further up name the THM.
TEST(BlockStream, WarningsOfCopiedLinesNameTheScoreBlockByBlock) {
  test::MemoryRun run;
  run.st.options.diagnostics = DiagnosticForm::kGnu;
  run.fs.files["T.kzt"] = "\xEF\xBB\xBFSong\r\n; in G\r\nM1| 1 q |\r\nA| C |\r\n\r\nM1| 1 q |\r\n";
  run.fs.files["T.THM"] =
      "Song\nM1| 1 q |\nM2| 5 q |\n\nM1| 1 q |\nM2| 5 q |\n\nM1| 1 q |\n\nM1| 2 |\nM1| 3 |\n";
  EXPECT_EQ(playThm(run.st, "T.THM", PlayOutputs{"T.MID", "", "T.kzt"}), 0);
  EXPECT_EQ(run.printed().substr(0, run.printed().find("    MIDI")),
            "T.kzt:3:7: warning: unknown character \"q\" (bar 1)\n M1| 1 q |\n       ^\n"
            "T.THM:3:7: warning: unknown character \"q\" (bar 1)\n M2| 5 q |\n       ^\n"
            "T.kzt:6:7: warning: unknown character \"q\" (bar 1)\n M1| 1 q |\n       ^\n"
            "T.THM:6:7: warning: unknown character \"q\" (bar 1)\n M2| 5 q |\n       ^\n"
            "T.THM:8:7: warning: unknown character \"q\" (bar 1)\n M1| 1 q |\n       ^\n");
}

}  // namespace
}  // namespace kztr
