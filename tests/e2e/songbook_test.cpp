// The songbook and the style library, heard through the sound checker. Every tune of
// examples/ is compiled with --midi in a fresh folder that holds it and the library styles
// of styles/: it must end with "Job done." and no warning, come out byte for byte as its
// golden THM and MIDI files in tests/e2e/songbook (KZTR_UPDATE_E2E=1 rewrites them), and
// pass the checker. Then every library style accompanies one tune of its own meter, which
// must pass the checker too, and each test's tunes together keep the arrangement's figures
// (voice leading, register, bass spacing, low-interval limits, stale chords). The figures
// go to standard output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>

#include "e2e/sound_check.h"
#include "tests/support/process.h"

#ifdef KZTR_BINARY
namespace fs = std::filesystem;

namespace {

const fs::path kSource = KZTR_SOURCE_DIR;
const fs::path kExamples = kSource / "examples";
const fs::path kStyles = kSource / "styles";
const fs::path kGolden = kSource / "tests" / "e2e" / "songbook";

// The tune that every style of a meter accompanies in the sweep over the library.
const std::map<std::string, std::string> kTuneOfMeter = {
    {"4/4", "ode"}, {"3/4", "CLEMENTI"}, {"2/4", "yankee"}, {"6/8", "rowboat"}, {"9/8", "jig"}};

// What the checker allows of each tune: no chord tone outside the symbol, the melody on top
// but for 10% of its onsets, the bass under the chords but for 2%, only drums of the map,
// every voice in its register, the downbeat heard, and the last chord held to the end.
constexpr double kMostAbove = 10;
constexpr double kMostUnison = 10;
constexpr double kMostBassNotBelow = 2;
constexpr int kLowestChord = 36;
constexpr int kLowestBass = 28;
// Melody notes on a beat are mostly tones of the beat's chord when the harmony is right.
constexpr double kLeastBeatChordTones = 70;
constexpr double kLeastVelocitySpread = 6;
constexpr double kLeastBassAccent = 8;

// What all the tunes of a test together must keep: the arrangement's figures.
constexpr double kMostAboveAll = 1;     // % of melody onsets with a chord note above
constexpr double kMostUnisonAll = 2;    // % of melody onsets with a chord note on it
constexpr double kMostDoubled = 10;     // % of chord onsets with two voices on one note
constexpr double kMostMove = 1.5;       // semitones a chord voice moves from onset to onset
constexpr double kMostBarJumps = 1;     // % of bar lines crossed with an octave's leap
constexpr double kMostShift = 1.5;      // semitones the chords' register moves bar to bar
constexpr double kLeastBassGap = 12;    // semitones from the bass up to the chords
constexpr double kMostBassUnison = 5;   // % of M12 notes on M11's note
constexpr double kMostMud = 2;          // % of chord onsets under a low-interval limit
constexpr double kMostMudWithBass = 5;  // the same, with the bass
constexpr double kMostStale = 0.5;      // % of chord time over a chord that lacks the note
// What every library style plays through a tune of its meter: a drum cycle with fills at
// the phrase ends, and in 4/4 at least six different drum bars in the first sixteen; more
// than one rhythm of the chords.
constexpr int kLeastDrumBars44 = 6;
constexpr int kLeastFills = 2;
constexpr int kLeastChordBars = 2;

using kztr::test::runProgram;
using kztr::test::slurp;
using kztr::test::spit;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<fs::path> filesWithExtension(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (lower(entry.path().extension().string()) == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

fs::path tunePath(const std::string& name) {
  for (const fs::path& tune : filesWithExtension(kExamples, ".kzt")) {
    if (tune.stem() == name) return tune;
  }
  return {};
}

struct Compiled {
  int status = -1;
  std::string out;  // standard output
  std::string thm;
  std::string mid;
};

// A fresh folder holding the library styles, removed at the end of the test.
struct StyleFolder {
  kztr::test::TempFolder folder{"kztr-songbook"};
  const fs::path& dir = folder.dir;
  StyleFolder() {
    for (const fs::path& style : filesWithExtension(kStyles, ".bcd")) {
      fs::copy_file(style, dir / style.filename());
    }
  }
  // Writes the score as NAME plus its extension and runs `kztr --midi NAME` on it.
  Compiled compile(const std::string& name, const std::string& extension,
                   const std::string& score) const {
    for (const char* made : {".THM", ".MID"}) fs::remove(dir / (name + made));
    spit(dir / (name + extension), score);
    kztr::test::ProcessResult run = runProgram(KZTR_BINARY, {"--midi", name}, dir);
    return Compiled{run.status, run.out, slurp(dir / (name + ".THM")),
                    slurp(dir / (name + ".MID"))};
  }
};

// The figures of a test's tunes, added up.
struct Totals {
  int melodyOnsets = 0;
  int above = 0;
  int unison = 0;
  kztr::test::ArrangementFigures band;

  void add(const kztr::test::SoundFigures& f, const kztr::test::ArrangementFigures& a) {
    melodyOnsets += f.melodyOnsets;
    above += f.chordAbove;
    unison += f.chordUnison;
    band.add(a);
  }
  void expectArranged(const std::string& what) const {
    EXPECT_LE(band.percent(above, melodyOnsets), kMostAboveAll) << what;
    EXPECT_LE(band.percent(unison, melodyOnsets), kMostUnisonAll) << what;
    EXPECT_LE(band.doubledPercent(), kMostDoubled) << what;
    EXPECT_LE(band.meanMove(), kMostMove) << what;
    EXPECT_LE(band.jumpPercent(), kMostBarJumps) << what;
    EXPECT_LE(band.meanShift(), kMostShift) << what;
    EXPECT_GE(band.meanBassGap(), kLeastBassGap) << what;
    EXPECT_LE(band.secondBassUnisonPercent(), kMostBassUnison) << what;
    EXPECT_LE(band.mudPercent(), kMostMud) << what;
    EXPECT_LE(band.mudWithBassPercent(), kMostMudWithBass) << what;
    EXPECT_LE(band.stalePercent(), kMostStale) << what;
    std::cout << what << ", all together: above " << band.percent(above, melodyOnsets)
              << "%, unison " << band.percent(unison, melodyOnsets) << "%, " << band.summary(false)
              << "\n";
  }
};

kztr::test::SoundFigures check(const std::string& score, const Compiled& c, const std::string& what,
                               Totals& totals, kztr::test::ArrangementFigures* band = nullptr) {
  kztr::test::SmfFile file;
  EXPECT_EQ(kztr::test::SmfReader(c.mid).read(file), "") << what;
  std::vector<kztr::test::HeardNote> notes = kztr::test::heardNotes(file);
  kztr::test::Schedule schedule = kztr::test::scheduleOf(score);
  kztr::test::SoundFigures f = kztr::test::measureSound(notes, schedule.spans);
  kztr::test::ArrangementFigures a = kztr::test::measureArrangement(notes, schedule);
  totals.add(f, a);
  if (band != nullptr) *band = a;
  EXPECT_TRUE(a.endsOnFinalChord) << what;
  EXPECT_GE(a.chordSpread, kLeastVelocitySpread) << what;
  if (a.bassGaps > 0) {
    EXPECT_GE(a.bassSpread, kLeastVelocitySpread) << what;
  }
  if (a.bassAccented) {
    EXPECT_GE(a.bassAccent, kLeastBassAccent) << what;
  }
  std::cout << what << ": " << a.summary() << "\n";
  EXPECT_GT(f.chordOnsets, 0) << what;
  EXPECT_EQ(f.wrongChords, 0) << what << ": " << f.firstWrong;
  EXPECT_LE(f.abovePercent(), kMostAbove) << what;
  EXPECT_LE(f.unisonPercent(), kMostUnison) << what;
  EXPECT_LE(f.bassPercent(), kMostBassNotBelow) << what;
  EXPECT_EQ(f.foreignDrums, 0) << what;
  EXPECT_GE(f.lowestChord, kLowestChord) << what;
  EXPECT_GE(f.lowestBass, kLowestBass) << what;
  return f;
}

// The score with every style it selects replaced by `style`.
std::string withStyle(const std::string& score, const std::string& style) {
  return std::regex_replace(score, std::regex("([\\[,] *[Rr] *= *)[^,\\]]*"), "$1" + style);
}

TEST(Songbook, EveryTuneCompilesAsItsGoldenFilesAndSoundsRight) {
  bool update = std::getenv("KZTR_UPDATE_E2E") != nullptr;
  std::vector<fs::path> tunes = filesWithExtension(kExamples, ".kzt");
  ASSERT_GE(tunes.size(), 8u);
  StyleFolder folder;
  Totals totals;
  for (const fs::path& tune : tunes) {
    std::string name = tune.stem().string();
    std::string score = slurp(tune);
    Compiled c = folder.compile(name, tune.extension().string(), score);
    EXPECT_EQ(c.status, 0) << name << "\n" << c.out;
    EXPECT_NE(c.out.find("\nJob done.\n"), std::string::npos) << name << "\n" << c.out;
    EXPECT_EQ(c.out.find("warning"), std::string::npos) << name << "\n" << c.out;
    EXPECT_EQ(c.out.find("    Line "), std::string::npos) << name << "\n" << c.out;
    fs::path thm = kGolden / (name + ".THM");
    fs::path mid = kGolden / (name + ".MID");
    if (update) {
      spit(thm, c.thm);
      spit(mid, c.mid);
    }
    EXPECT_EQ(c.thm, slurp(thm)) << name << ": THM differs from its golden file";
    EXPECT_TRUE(c.mid == slurp(mid)) << name << ": MIDI file differs from its golden file";
    kztr::test::SoundFigures f = check(score, c, name, totals);
    EXPECT_EQ(f.voicesAboveTune, 0) << name << ": a second voice above the tune";
    EXPECT_GE(f.chordTonePercent(), kLeastBeatChordTones) << name << ": harmony";
    std::cout << name << ": " << f.summary() << "\n";
  }
  totals.expectArranged("the songbook");
}

TEST(Songbook, EveryLibraryStyleAccompaniesATuneOfItsMeter) {
  std::vector<fs::path> styles = filesWithExtension(kStyles, ".bcd");
  ASSERT_GE(styles.size(), 16u);
  StyleFolder folder;
  Totals totals;
  const std::regex header(
      "; ([A-Z0-9]+): [^,]+(, [^,]+)*, T=([0-9]/[0-9]), tempo ([0-9]+)-([0-9]+)");
  for (const fs::path& style : styles) {
    std::string name = style.stem().string();
    std::string text = slurp(style);
    std::string first = text.substr(0, text.find('\n'));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(first, m, header)) << name << ": " << first;
    EXPECT_EQ(lower(m[1].str()), name) << "the first line names its own style";
    EXPECT_EQ(name, lower(name)) << "library styles have lower-case names";
    EXPECT_LT(std::stoi(m[4].str()), std::stoi(m[5].str())) << name;
    auto tune = kTuneOfMeter.find(m[3].str());
    ASSERT_NE(tune, kTuneOfMeter.end()) << name << ": no tune of meter " << m[3].str();
    fs::path path = tunePath(tune->second);
    ASSERT_FALSE(path.empty()) << tune->second;
    std::string score = withStyle(slurp(path), m[1].str());
    Compiled c = folder.compile("sweep", ".kzt", score);
    EXPECT_EQ(c.status, 0) << name << "\n" << c.out;
    EXPECT_EQ(c.out.find("warning"), std::string::npos) << name << "\n" << c.out;
    EXPECT_EQ(c.out.find("    Line "), std::string::npos) << name << "\n" << c.out;
    kztr::test::ArrangementFigures band;
    kztr::test::SoundFigures f = check(score, c, name + " with " + tune->second, totals, &band);
    EXPECT_GE(band.fills, kLeastFills) << name;
    EXPECT_GE(band.distinctChordBars, kLeastChordBars) << name;
    if (m[3].str() == "4/4") {
      EXPECT_GE(band.distinctDrumBars, kLeastDrumBars44) << name;
    }
    std::cout << name << " (" << tune->second << "): " << f.summary() << "\n";
  }
  totals.expectArranged("the library through the tunes of its meters");
}

}  // namespace
#endif  // KZTR_BINARY
