// Hearing the songbook as audio files: every example is compiled with --wav and the file
// checked with tools from outside kztr (libsndfile reads it, ffmpeg's EBU R 128 meter and
// sox measure it): as long as the piece and its release and no longer, at the loudness
// asked for with its true peak under -1 dBTP, the same bytes every time. Each voice is then
// rendered alone at the gain of the whole: none is silent where it plays, and the melody
// stands at least 3 dB above the accompaniment. A test whose library, soundfont or tool is
// missing is skipped and says what to install.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <thread>

#include "arrange/arranger.h"
#include "audio/audio.h"
#include "audio/soundfont.h"
#include "base/console.h"
#include "base/files.h"
#include "play/player.h"
#include "tests/audio/sound_file.h"
#include "tests/support/memory_run.h"
#include "tests/support/process.h"

#ifdef KZTR_BINARY
namespace fs = std::filesystem;

namespace kztr {
namespace {

const fs::path kExamples = fs::path(KZTR_SOURCE_DIR) / "examples";
constexpr double kTarget = -16.0;   // LUFS, the default of --loudness
constexpr double kQuietest = -50;   // dBFS RMS: a voice quieter than this where it plays is lost
constexpr double kMelodyAbove = 3;  // dB: the melody over the accompaniment

using test::runProgram;
using test::slurp;

std::vector<std::string> exampleNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    std::string extension = entry.path().extension().string();
    if (extension == ".kzt" || extension == ".KZT") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A filter in front of the audio output: every event but the notes of other voices than
// `voices` (all voices when it is empty) goes on. It keeps the ticks of the notes it passes
// and the tempo map, so that the test knows by its own reckoning where they sound.
class Solo : public Sink {
 public:
  Solo(Sink& next, std::set<int> voices) : next_(next), voices_(std::move(voices)) {}
  void pieceStart(const PieceStartEvent& e) override { next_.pieceStart(e); }
  void setting(const SettingEvent& e) override { next_.setting(e); }
  void tempo(const TempoEvent& e) override {
    tempos_.push_back(e);
    next_.tempo(e);
  }
  void flush(const FlushEvent& e) override { next_.flush(e); }
  void pieceEnd(const PieceEndEvent& e) override {
    endTick_ = e.endTick;
    next_.pieceEnd(e);
  }
  void note(const NoteEvent& e) override {
    if (!voices_.empty() && voices_.count(e.voice) == 0) return;
    spans_.emplace_back(e.start, e.start + e.length);
    next_.note(e);
  }

  // Seconds from the start at a tick, by the tempo changes passed.
  double seconds(EventTick tick) const {
    double at = 0;
    EventTick from = 0;
    double perTick = 60.0 / 120 / 24;
    for (const TempoEvent& t : tempos_) {
      if (t.tick >= tick) break;
      at += static_cast<double>(t.tick - from) * perTick;
      from = t.tick;
      perTick = 60.0 / t.quartersPerMinute / 24;
    }
    return at + static_cast<double>(tick - from) * perTick;
  }
  double pieceSeconds() const { return seconds(endTick_); }
  bool played() const { return !spans_.empty(); }
  // The frames at `rate` where some note passed sounds.
  std::vector<bool> sounding(int rate, std::size_t frames) const {
    std::vector<bool> on(frames, false);
    for (auto [start, end] : spans_) {
      auto from = static_cast<std::size_t>(seconds(start) * rate);
      auto to = std::min(frames, static_cast<std::size_t>(seconds(end) * rate));
      for (std::size_t i = from; i < to; ++i) on[i] = true;
    }
    return on;
  }

 private:
  Sink& next_;
  std::set<int> voices_;
  std::vector<TempoEvent> tempos_;
  std::vector<std::pair<EventTick, EventTick>> spans_;
  EventTick endTick_ = 0;
};

// The RMS level in dBFS of a stereo file over the frames where `on` holds.
double rmsWhere(const test::SoundFile& file, const std::vector<bool>& on) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t frame = 0; frame < on.size() && 2 * frame + 1 < file.samples.size(); ++frame) {
    if (!on[frame]) continue;
    for (std::size_t c = 0; c < 2; ++c) {
      double x = file.samples[2 * frame + c] / 32768.0;
      sum += x * x;
    }
    count += 2;
  }
  return count == 0 || sum == 0 ? -1000 : 10 * std::log10(sum / static_cast<double>(count));
}

// One render of the THM in memory, as a run makes it (the performance, the arrangement, the
// audio file) with the voices' filter before the file, at a fixed gain when one is given;
// the file as written, and the filter that saw the notes.
struct VoiceRender {
  test::SoundFile file;
  AudioSummary summary;
  std::unique_ptr<Solo> solo;
  std::unique_ptr<Sink> audio;
};

// A compiled tune: its THM, and its score, whose chord lines the arrangement reads.
struct Tune {
  std::string thm;
  std::string score;
};

VoiceRender renderVoices(const Tune& tune, const std::string& soundfont,
                         const std::set<int>& voices, std::optional<double> gain) {
  test::MemoryRun run;
  run.fs.files["SONG.THM"] = tune.thm;
  run.fs.files["SONG.KZT"] = tune.score;
  AudioRequest request;
  request.files = {AudioFile{AudioFormat::kWav, "song.wav"}};
  request.soundfont = soundfont;
  request.fixedGain = gain;
  VoiceRender r;
  // As the run wires the outputs: the voices' filter stands after the arrangement, before
  // the file.
  std::optional<Arranger> arranged;
  auto open = [&]() -> Sink& {
    r.audio = makeAudioSink(run.st, request, &r.summary);
    r.solo = std::make_unique<Solo>(*r.audio, voices);
    return arranged.emplace(*r.solo);
  };
  EXPECT_EQ(performThm(run.st, "SONG.THM", PerformRequest{true, "SONG.KZT", ""}, open), 0);
  r.file = test::readSoundFile(run.file("song.wav"));
  return r;
}

// The integrated loudness and true peak that ffmpeg's EBU R 128 meter reads from a file.
bool ffmpegLoudness(const fs::path& file, double& integrated, double& truePeak) {
  test::ProcessResult r = runProgram("ffmpeg",
                                     {"-hide_banner", "-nostats", "-i", file.string(), "-af",
                                      "ebur128=peak=true", "-f", "null", "-"},
                                     file.parent_path());
  std::string& log = r.err;
  std::size_t summary = log.rfind("Summary:");
  if (r.status != 0 || summary == std::string::npos) return false;
  std::size_t i = log.find("I:", summary);
  std::size_t peak = log.find("Peak:", summary);
  if (i == std::string::npos || peak == std::string::npos) return false;
  integrated = std::stod(log.substr(i + 2));
  truePeak = std::stod(log.substr(peak + 5));
  return true;
}

// What sox reads of a file: its length and sample peak.
bool soxStats(const fs::path& file, double& seconds, double& peakDb) {
  test::ProcessResult r = runProgram("sox", {file.string(), "-n", "stats"}, file.parent_path());
  std::size_t length = r.err.find("Length s");
  std::size_t peak = r.err.find("Pk lev dB");
  if (r.status != 0 || length == std::string::npos || peak == std::string::npos) return false;
  seconds = std::stod(r.err.substr(length + 8));
  peakDb = std::stod(r.err.substr(peak + 9));
  return true;
}

std::string defaultSoundfont() {
  auto exists = [](const std::string& path) { return fs::is_regular_file(path); };
  return findSoundfont("", "", exists).path;
}

// A folder with the songbook in it, or the reason why the audio files cannot be heard.
struct Songbook {
  test::TempFolder folder{"kztr-audio"};
  std::string soundfont = defaultSoundfont();
  std::string missing;
  Songbook() {
    if (!audioAvailable()) {
      missing =
          "kztr is built without the audio output "
          "(apt-get install libfluidsynth-dev libsndfile1-dev libebur128-dev)";
    } else if (soundfont.empty()) {
      missing = "no soundfont (apt-get install fluid-soundfont-gm)";
    } else if (!test::onPath("ffmpeg") || !test::onPath("sox")) {
      missing = "ffmpeg and sox measure the files (apt-get install ffmpeg sox)";
    }
    for (const auto& entry : fs::directory_iterator(kExamples)) {
      fs::copy_file(entry.path(), folder.dir / entry.path().filename());
    }
  }
  // Compiles a tune with the built kztr; its THM and score.
  Tune compile(const std::string& name) const {
    EXPECT_EQ(runProgram(KZTR_BINARY, {name}, folder.dir).status, 0);
    std::string score = slurp(kExamples / (name + ".kzt"));
    if (score.empty()) score = slurp(kExamples / (name + ".KZT"));
    return Tune{slurp(folder.dir / (name + ".THM")), score};
  }
  // Hears every tune, four at a time, and prints their figures in order.
  void hearEach(void (*hear)(const Songbook&, const std::string&, std::string&)) const {
    std::cout << "soundfont " << soundfont << "\n";
    // libfluidsynth fills its tables when it makes its first synthesiser; that one is made
    // here, before the threads make theirs.
    { Renderer first(RenderSettings{44100, soundfont}); }
    const std::vector<std::string> names = exampleNames();
    std::vector<std::string> lines(names.size());
    for (std::size_t first = 0; first < names.size(); first += 4) {
      std::vector<std::thread> hearing;
      for (std::size_t i = first; i < std::min(names.size(), first + 4); ++i) {
        hearing.emplace_back(hear, std::cref(*this), names[i], std::ref(lines[i]));
      }
      for (std::thread& t : hearing) t.join();
    }
    for (const std::string& line : lines) std::cout << line;
  }
};

// The file of `kztr --wav NAME`: its format, its length (the piece and the release of its
// last notes, no silence after them), its loudness and true peak by ffmpeg, its length and
// sample peak by sox, the same bytes from a second run and from the render in memory.
void hearFile(const Songbook& book, const std::string& name, std::string& line) {
  SCOPED_TRACE(name);
  const fs::path& dir = book.folder.dir;
  const fs::path wav = dir / (name + ".wav");
  test::ProcessResult run = runProgram(KZTR_BINARY, {"--wav", name}, dir);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("    Audio file " + name + ".wav: "), std::string::npos) << run.out;
  const std::string bytes = slurp(wav);
  ASSERT_EQ(runProgram(KZTR_BINARY, {"--wav", name}, dir).status, 0);
  EXPECT_TRUE(slurp(wav) == bytes) << "a second run wrote other bytes";
  test::SoundFile file = test::readSoundFile(bytes);
  EXPECT_EQ(file.info.samplerate, 44100);
  EXPECT_EQ(file.info.channels, 2);
  EXPECT_EQ(file.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

  double integrated = 0;
  double truePeak = 0;
  ASSERT_TRUE(ffmpegLoudness(wav, integrated, truePeak));
  EXPECT_NEAR(integrated, kTarget, 0.5);
  EXPECT_LE(truePeak, -1.0);
  double soxSeconds = 0;
  double soxPeak = 0;
  ASSERT_TRUE(soxStats(wav, soxSeconds, soxPeak));
  EXPECT_NEAR(soxSeconds, file.seconds(), 0.001);
  EXPECT_LE(soxPeak, truePeak + 0.05);

  const Tune tune{slurp(dir / (name + ".THM")), book.compile(name).score};
  VoiceRender whole = renderVoices(tune, book.soundfont, {}, std::nullopt);
  EXPECT_TRUE(whole.file.samples == file.samples) << "the run and the render in memory differ";
  const double piece = whole.solo->pieceSeconds();
  EXPECT_GE(file.seconds(), piece - 0.01);
  EXPECT_LE(file.seconds(), piece + kMaxReleaseSeconds + 0.5);
  const std::size_t frames = file.samples.size() / 2;
  std::vector<bool> last(frames, false);
  std::fill(last.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(frames, 22050)),
            last.end(), true);
  EXPECT_GT(rmsWhere(file, last), -90) << "the last half second is silent";
  line = format("%-9s %5.1f s (piece %5.1f s), %5.1f LUFS, true peak %5.1f dBTP (ffmpeg)\n",
                name.c_str(), file.seconds(), piece, integrated, truePeak);
}

// Each voice alone at the gain of the whole: its level where it plays.
void hearVoices(const Songbook& book, const std::string& name, std::string& line) {
  SCOPED_TRACE(name);
  const Tune tune = book.compile(name);
  VoiceRender whole = renderVoices(tune, book.soundfont, {}, std::nullopt);
  const std::size_t frames = whole.file.samples.size() / 2;
  line = format("%-9s dBFS where each voice plays:", name.c_str());
  for (int voice = 1; voice <= kMaxVoiceId; ++voice) {
    VoiceRender alone = renderVoices(tune, book.soundfont, {voice}, whole.summary.gain);
    if (!alone.solo->played()) continue;
    double level = rmsWhere(alone.file, alone.solo->sounding(44100, frames));
    line += format(" M%d %.0f", voice, level);
    EXPECT_GT(level, kQuietest) << "M" << voice << " is all but silent";
  }
  line += "\n";
}

// The melody alone (M1) and the accompaniment together (the generated M6 to M12; M2 to M5
// are lines of the score), at the gain of the whole.
void hearMelody(const Songbook& book, const std::string& name, std::string& line) {
  SCOPED_TRACE(name);
  const Tune tune = book.compile(name);
  VoiceRender whole = renderVoices(tune, book.soundfont, {}, std::nullopt);
  const std::size_t frames = whole.file.samples.size() / 2;
  const double gain = whole.summary.gain;
  VoiceRender melody = renderVoices(tune, book.soundfont, {1}, gain);
  VoiceRender accompaniment = renderVoices(tune, book.soundfont, {6, 7, 8, 9, 10, 11, 12}, gain);
  double over = rmsWhere(melody.file, melody.solo->sounding(44100, frames)) -
                rmsWhere(accompaniment.file, accompaniment.solo->sounding(44100, frames));
  EXPECT_GE(over, kMelodyAbove);
  line = format("%-9s melody %+.1f dB over the accompaniment\n", name.c_str(), over);
}

TEST(Hearing, EverySongbookTuneRendersToAnAudioFileAtTheLoudnessAskedFor) {
  Songbook book;
  if (!book.missing.empty()) GTEST_SKIP() << book.missing;
  book.hearEach(hearFile);
}

// The softest voices: the chord voices of grace (SLOWWALTZ sets V=16 for them), of greensl
// and of lowroad.
TEST(Hearing, EveryVoiceOfEverySongbookTuneIsHeardWhereItPlays) {
  Songbook book;
  if (!book.missing.empty()) GTEST_SKIP() << book.missing;
  book.hearEach(hearVoices);
}

// The closest: shadows and auldlang, a piano tune over a bass and drums that sound out.
TEST(Hearing, TheMelodyOfEverySongbookTuneStandsAboveItsAccompaniment) {
  Songbook book;
  if (!book.missing.empty()) GTEST_SKIP() << book.missing;
  book.hearEach(hearMelody);
}

}  // namespace
}  // namespace kztr
#endif
