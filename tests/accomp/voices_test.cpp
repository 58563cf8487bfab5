/*
 * Checks the text lines gathered for the generated voices M6 to M12. Characters are added to one
 * voice or to all voices of a kind, and a flush writes the lines to the output and empties them.
 * The length check flushes when a line has grown past its limit, so it has to run between
 * additions to keep lines short.
 */
#include "accomp/voices.h"

#include <gtest/gtest.h>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

struct VoiceRun : test::MemoryRun {
  VoiceRun() { openOutput(); }
};

TEST(AppendVoice, AppendsCountTimesAndNothingForZeroToAVoiceOrAKind) {
  GeneratedVoices voices;
  appendVoice(voices, kM10, '/', 3);
  EXPECT_EQ(voices[kM10].text(), "///");
  appendVoice(voices, kM10, 'x', 0);
  EXPECT_EQ(voices[kM10].text(), "///");
  appendKindVoices(voices, kBass, '1', 1);
  appendKindVoices(voices, kChord, '5', 2);
  EXPECT_EQ(voices[kM11].text(), "1");
  EXPECT_EQ(voices[kM12].text(), "1");
  for (int v = kM6; v <= kM9; ++v) EXPECT_EQ(voices[v].text(), "55");
}

TEST(FlushVoices, WritesChunkInOutputOrderAndEmptiesLines) {
  VoiceRun run;
  for (int v = 0; v < kVoiceCount; ++v) appendVoice(run.st.voices, v, '0', 4);
  flushVoices(run.st);
  // The chunk ends without an empty line; the length check is what adds one.
  EXPECT_EQ(run.output(), "M6|0000\nM7|0000\nM8|0000\nM9|0000\nM10|0000\nM11|0000\nM12|0000\n");
  for (const auto& line : run.st.voices) EXPECT_EQ(line.size, 0u);
}

TEST(FlushVoices, SkipsGeneratorsThatAreOffOrEmpty) {
  VoiceRun run;
  appendVoice(run.st.voices, kM10, 'X', 1);
  appendKindVoices(run.st.voices, kBass, '1', 1);
  // M10 holds text but its generator is off, and the chord voices are on but empty, so neither is
  // written.
  run.st.options.rhythmOn = false;
  flushVoices(run.st);
  EXPECT_EQ(run.output(), "M11|1\nM12|1\n");
}

TEST(CheckVoiceLengths, WritesOneChunkAndEmptyLineOnlyPast76) {
  VoiceRun run;
  // Exactly 76 characters still fit. One more in the bass sends out all the lines, the chords at
  // 40 included.
  appendKindVoices(run.st.voices, kBass, '0', 76);
  appendKindVoices(run.st.voices, kChord, '0', 40);
  checkVoiceLengths(run.st);
  EXPECT_EQ(run.output(), "");
  appendVoice(run.st.voices, kM11, '0', 1);
  appendVoice(run.st.voices, kM12, '0', 1);
  checkVoiceLengths(run.st);
  std::string chords(40, '0');
  std::string bass(77, '0');
  EXPECT_EQ(run.output(), "M6|" + chords + "\nM7|" + chords + "\nM8|" + chords + "\nM9|" + chords +
                              "\nM11|" + bass + "\nM12|" + bass + "\n\n");
}

}  // namespace
}  // namespace kztr
