// Hearing the examples with tools from outside kztr: every example in examples/ is compiled
// with --midi (its style found in the style library); Debian's midicsv must read the MIDI
// file of one of them exactly as expected, and a real synthesizer (fluidsynth with a General
// MIDI soundfont) must render each to a WAV file as long as the piece in which no voice is
// silent. A test whose tool is missing is skipped and says what to install.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "play/smf_reader.h"  // the tests' own reader
#include "tests/support/process.h"

#ifdef KZTR_BINARY
namespace fs = std::filesystem;

namespace {

const fs::path kSource = KZTR_SOURCE_DIR;
const fs::path kExamples = kSource / "examples";
const fs::path kExpectedCsv = kSource / "tests" / "e2e" / "hearing" / "ode.csv";
constexpr const char* kSoundfonts[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2",
                                       "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                       "/usr/share/sounds/sf2/default-GM.sf2"};
constexpr int kRenderRate = 22050;

using kztr::test::onPath;
using kztr::test::runProgram;
using kztr::test::slurp;

std::string soundfont() {
  for (const char* path : kSoundfonts) {
    if (fs::exists(path)) return path;
  }
  return "";
}

// A fresh folder holding a copy of examples/, removed at the end of the test.
struct ExampleFolder {
  kztr::test::TempFolder folder{"kztr-hear"};
  const fs::path& dir = folder.dir;
  ExampleFolder() {
    for (const auto& entry : fs::directory_iterator(kExamples)) {
      fs::copy_file(entry.path(), dir / entry.path().filename());
    }
  }
  // Runs `kztr --midi NAME` in the folder; returns the MIDI file written.
  fs::path compile(const std::string& name) const {
    kztr::test::ProcessResult run = runProgram(KZTR_BINARY, {"--midi", name}, dir);
    EXPECT_EQ(run.status, 0) << run.out;
    return dir / (name + ".MID");
  }
};

std::vector<std::string> exampleNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    std::string extension = entry.path().extension().string();
    if (extension == ".kzt" || extension == ".KZT") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Hearing, MidicsvReadsTheOdeExample) {
  if (!onPath("midicsv")) GTEST_SKIP() << "midicsv is not installed (apt-get install midicsv)";
  ExampleFolder folder;
  fs::path midi = folder.compile("ode");
  fs::path csv = folder.dir / "ode.csv";
  ASSERT_EQ(runProgram("midicsv", {midi.string(), csv.string()}, folder.dir).status, 0);
  if (std::getenv("KZTR_UPDATE_E2E") != nullptr) {
    fs::create_directories(kExpectedCsv.parent_path());
    fs::copy_file(csv, kExpectedCsv, fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(slurp(csv), slurp(kExpectedCsv));
}

// The samples of a 16-bit PCM WAV file, all channels interleaved.
struct Wav {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  double seconds() const {
    return rate == 0 || channels == 0 ? 0 : double(samples.size()) / channels / rate;
  }
};

uint32_t little(const std::string& bytes, std::size_t at, int n) {
  uint32_t value = 0;
  for (int i = n - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

bool readWav(const fs::path& path, Wav& wav) {
  std::string bytes = slurp(path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return false;
  }
  bool format = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::string id = bytes.substr(at, 4);
    std::size_t size = little(bytes, at + 4, 4);
    std::size_t body = at + 8;
    if (body + size > bytes.size()) size = bytes.size() - body;
    if (id == "fmt ") {
      if (little(bytes, body, 2) != 1 || little(bytes, body + 14, 2) != 16) return false;
      wav.channels = static_cast<int>(little(bytes, body + 2, 2));
      wav.rate = static_cast<int>(little(bytes, body + 4, 4));
      format = true;
    }
    if (id == "data" && format) {
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        wav.samples.push_back(static_cast<int16_t>(little(bytes, body + i, 2)));
      }
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

struct Loudness {
  double peak = 0;         // of full scale
  double rms = 0;          // of full scale
  double lastAudible = 0;  // seconds: the last sample above -50 dB
};

Loudness measure(const Wav& wav) {
  Loudness l;
  double sum = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < wav.samples.size(); ++i) {
    double s = std::abs(wav.samples[i] / 32768.0);
    l.peak = std::max(l.peak, s);
    sum += s * s;
    if (s > 0.003) last = i;
  }
  if (!wav.samples.empty()) l.rms = std::sqrt(sum / double(wav.samples.size()));
  if (wav.channels != 0 && wav.rate != 0) l.lastAudible = double(last) / wav.channels / wav.rate;
  return l;
}

// The piece's length read from the file itself: the end of its first track, by its tempo map.
double pieceSeconds(const kztr::test::SmfFile& file) {
  double seconds = 0;
  int now = 0;
  double perPulse = 0.5 / file.division;  // 120 quarters a minute until a tempo says otherwise
  for (const kztr::test::SmfEvent& e : file.tracks.at(0).events) {
    seconds += (e.pulse - now) * perPulse;
    now = e.pulse;
    if (e.meta == 0x51) {
      double us = kztr::test::dataByte(e, 0) << 16 | kztr::test::dataByte(e, 1) << 8 |
                  kztr::test::dataByte(e, 2);
      perPulse = us / 1e6 / file.division;
    }
  }
  return seconds;
}

bool render(const std::string& font, const fs::path& midi, const fs::path& wav) {
  const std::vector<std::string> args = {
      "-ni", "-q",  "-F", wav.string(), "-r", std::to_string(kRenderRate),
      "-T",  "wav", "-O", "s16",        font, midi.string()};
  return runProgram("fluidsynth", args, midi.parent_path()).status == 0;
}

TEST(Hearing, EveryExampleRendersAsLongAsThePieceWithNoVoiceSilent) {
  std::string font = soundfont();
  if (!onPath("fluidsynth") || font.empty()) {
    GTEST_SKIP() << "fluidsynth with a General MIDI soundfont is not installed "
                    "(apt-get install fluidsynth timgm6mb-soundfont)";
  }
  ExampleFolder folder;
  for (const std::string& name : exampleNames()) {
    fs::path midi = folder.compile(name);
    kztr::test::SmfFile file;
    std::string bytes = slurp(midi);
    ASSERT_EQ(kztr::test::SmfReader(bytes).read(file), "") << name;
    double piece = pieceSeconds(file);
    fs::path whole = folder.dir / (name + ".wav");
    ASSERT_TRUE(render(font, midi, whole)) << name;
    Wav wav;
    ASSERT_TRUE(readWav(whole, wav)) << name;
    Loudness all = measure(wav);
    std::cout << name << ": piece " << piece << " s, audio " << wav.seconds() << " s, sound until "
              << all.lastAudible << " s, peak " << all.peak << "\n";
    EXPECT_GT(piece, 10) << name;
    EXPECT_GE(wav.seconds(), piece) << name << ": the audio is shorter than the piece";
    // The synthesizer renders the release of the last notes (a harp's or the strings' runs
    // on for seconds below hearing), so what must end soon after the piece is the sound.
    EXPECT_LE(all.lastAudible, piece + 10) << name << ": the sound runs on long after the piece";
    EXPECT_GE(all.lastAudible, piece - 1.5) << name << ": the sound stops before the piece ends";

    for (std::size_t t = 1; t < file.tracks.size(); ++t) {
      std::string voice = file.tracks[t].events.at(0).data;
      fs::path one = folder.dir / (name + "-" + voice + ".mid");
      kztr::test::spit(one, kztr::test::withOneTrack(file, t));
      fs::path oneWav = folder.dir / (name + "-" + voice + ".wav");
      ASSERT_TRUE(render(font, one, oneWav)) << name << " " << voice;
      Wav voiceWav;
      ASSERT_TRUE(readWav(oneWav, voiceWav)) << name << " " << voice;
      Loudness l = measure(voiceWav);
      std::cout << "  " << voice << ": peak " << l.peak << ", rms " << l.rms << "\n";
      // Accompaniment voices sit well below the melody, so silence is measured against the
      // whole piece: 40 dB below it.
      EXPECT_GT(l.peak, 0.01 * all.peak) << name << " " << voice << " is silent";
      EXPECT_GT(l.rms, 0.01 * all.rms) << name << " " << voice << " is all but silent";
    }
  }
}

}  // namespace
#endif  // KZTR_BINARY
