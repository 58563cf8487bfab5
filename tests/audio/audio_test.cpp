// The audio file sink in a run in memory: the file it writes through the file layer, the
// line it prints, the loudness it brings the piece to; and, in a kztr built without the
// audio libraries, the message that says so.
#include "audio/audio.h"

#include <gtest/gtest.h>

#include "base/console.h"
#include "base/diagnostics.h"
#include "tests/audio/audio_support.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

AudioRequest request(AudioFormat format, const std::string& name, const std::string& soundfont) {
  AudioRequest r;
  r.files = {AudioFile{format, name}};
  r.soundfont = soundfont;
  r.sampleRate = 22050;
  return r;
}

// Four bars of a tune over held chords, with a drum beat or without, at 100 quarters to
// the minute.
void playTune(Sink& sink, bool drums = true) {
  sink.pieceStart(PieceStartEvent{"tune", 1});
  sink.tempo(TempoEvent{0, 100});
  sink.setting(SettingEvent{6, 0, 'I', 49});
  for (int bar = 0; bar < 4; ++bar) {
    EventTick start = bar * 96;
    for (int beat = 0; beat < 4; ++beat) {
      EventTick t = start + beat * 24;
      sink.note(NoteEvent{1, 1, t, 24, 64 + (bar + beat) % 5, 96});
      if (drums) sink.note(NoteEvent{10, 10, t, 12, beat % 2 == 0 ? 36 : 38, 100});
    }
    sink.note(NoteEvent{6, 6, start, 96, 52, 60});
    sink.flush(FlushEvent{start + 96});
  }
  sink.pieceEnd(PieceEndEvent{384});
}

TEST(AudioFile, ThePieceIsWrittenAtTheLoudnessAskedForAndItsFiguresPrinted) {
  if (!audioAvailable()) GTEST_SKIP() << "built without the audio libraries";
  KZTR_NEED_SOUNDFONT(soundfont);
  struct Case {
    double target;
    bool drums;
    bool peakHolds;  // the true peak would pass the ceiling at the target gain
  };
  for (const Case& c : {Case{-16, false, false}, Case{-23, true, false}, Case{-12, true, true}}) {
    const double target = c.target;
    test::MemoryRun run;
    AudioRequest asked = request(AudioFormat::kWav, "tune.wav", soundfont);
    asked.loudness = target;
    AudioSummary summary;
    std::unique_ptr<Sink> sink = makeAudioSink(run.st, asked, &summary);
    playTune(*sink, c.drums);
    ASSERT_TRUE(run.has("tune.wav"));
    EXPECT_EQ(run.file("tune.wav").compare(0, 4, "RIFF"), 0);
    // 16 quarters at 100 to the minute, and the release.
    EXPECT_GE(summary.seconds, 9.6);
    EXPECT_LE(summary.seconds, 9.6 + kMaxReleaseSeconds);
    // Where the peaks would pass the ceiling they are limited, and the loudness measured
    // again; the gain alone brings the others to the target exactly.
    EXPECT_NEAR(summary.loudness, target, c.peakHolds ? 0.2 : 1e-9);
    EXPECT_LE(summary.truePeak, kTruePeakCeiling);
    EXPECT_EQ(summary.limited > 0, c.peakHolds);
    EXPECT_GT(summary.gain, 0) << "the synthesiser renders quieter than this";
    std::string line =
        format("    Audio file tune.wav: 0:%04.1f, %.1f LUFS, true peak %.1f dBTP, gain %+.1f dB",
               summary.seconds, summary.loudness, summary.truePeak, summary.gain);
    if (c.peakHolds) line += format(", peaks limited by up to %.1f dB", summary.limited);
    EXPECT_EQ(run.printed(), line + "\n");
  }
}

TEST(AudioFile, AFileThatCannotBeCreatedIsFatal) {
  if (!audioAvailable()) GTEST_SKIP() << "built without the audio libraries";
  KZTR_NEED_SOUNDFONT(soundfont);
  test::MemoryRun run;
  run.fs.faults.createFails = true;
  std::unique_ptr<Sink> sink =
      makeAudioSink(run.st, request(AudioFormat::kFlac, "tune.flac", soundfont));
  EXPECT_THROW(playTune(*sink), FatalError);
  EXPECT_FALSE(run.has("tune.flac"));
  EXPECT_EQ(run.printed(), "Error in creating tune.flac\n");
}

TEST(AudioFile, WithoutTheLibrariesOrTheSoundfontTheSinkIsNotMade) {
  test::MemoryRun run;
  EXPECT_THROW(
      makeAudioSink(run.st, request(AudioFormat::kOgg, "tune.ogg", "/nonexistent/none.sf2")),
      FatalError);
  EXPECT_EQ(run.printed(),
            audioAvailable()
                ? "KZTR fatal error: cannot load soundfont /nonexistent/none.sf2.\n"
                : "Option --ogg is unavailable: " + std::string(kNoAudioRenderer) + ".\n\n");
}

}  // namespace
}  // namespace kztr
