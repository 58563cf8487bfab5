// The loudness meter on tones of known level, and the gain that normalises.
#include "audio/loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kztr {
namespace {

constexpr int kRate = 48000;

// A 997 Hz tone (off the rate's divisors, so that its samples find its peaks only
// between them) of `amplitude` in both channels for `seconds`.
std::vector<float> tone(double amplitude, double seconds) {
  std::vector<float> samples;
  for (int i = 0; i < static_cast<int>(seconds * kRate); ++i) {
    auto x = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 997 * i / kRate));
    samples.push_back(x);
    samples.push_back(x);
  }
  return samples;
}

TEST(Loudness, AToneMeasuresAsItsLevelAndPeak) {
  // A tone near 1 kHz in both channels reads as its peak level in LUFS; its true peak is
  // its amplitude.
  struct Case {
    double amplitude;
    double lufs;
  };
  for (const Case& c : {Case{1.0, 0.0}, Case{0.1, -20.0}, Case{0.01, -40.0}}) {
    Loudness l = measureLoudness(tone(c.amplitude, 3), kRate);
    EXPECT_NEAR(l.integrated, c.lufs, 0.1) << c.amplitude;
    EXPECT_NEAR(l.truePeak, c.lufs, 0.1) << c.amplitude;
  }
  Loudness silence = measureLoudness(std::vector<float>(2 * kRate, 0.0F), kRate);
  EXPECT_EQ(silence.integrated, kSilence);
  EXPECT_EQ(silence.truePeak, kSilence);
  EXPECT_EQ(measureLoudness({}, kRate).integrated, kSilence);
}

TEST(Loudness, TheSamplePeakIsTheLargestMagnitudeWhereverItFalls) {
  for (std::size_t count : {1, 7, 8, 9, 16, 23}) {
    for (std::size_t at = 0; at < count; ++at) {
      std::vector<float> samples(count, 0.25F);
      samples[at] = -0.75F;
      EXPECT_EQ(samplePeak(samples.data(), count), 0.75F) << count << " " << at;
    }
  }
  EXPECT_EQ(samplePeak(nullptr, 0), 0.0F);
}

TEST(Loudness, TheTruePeakOfAShortBurstIsFoundWhereverItFalls) {
  // A burst of a tone at a quarter of the rate, sampled half-way between its peaks: its
  // samples stand 3 dB under its peaks. Elsewhere a click whose sample is the loudest of the
  // piece but whose true peak is lower; and a quiet tone throughout.
  const int burstFrames = 300;
  std::vector<float> burst;
  for (int i = 0; i < burstFrames; ++i) {
    auto x = static_cast<float>(0.9 * std::sin(std::numbers::pi / 2 * i + std::numbers::pi / 4));
    burst.push_back(x);
    burst.push_back(x);
  }
  const double alone = measureLoudness(burst, kRate).truePeak;
  ASSERT_GT(alone, 20 * std::log10(0.7));
  for (int at : {1000, 70001, 2 * kRate - burstFrames}) {
    std::vector<float> piece = tone(0.01, 2);
    piece[2 * 20000] = 0.7F;
    for (int i = 0; i < 2 * burstFrames; ++i) piece[2 * at + i] = burst[i];
    EXPECT_NEAR(measureLoudness(piece, kRate).truePeak, alone, 0.01) << at;
  }
}

TEST(Loudness, TheGainMeetsTheTargetUnlessThePeakWouldPassTheCeiling) {
  struct Case {
    Loudness measured;
    double target;
    double gain;
  };
  const Case cases[] = {
      {{-26, -12}, -16, 10},           // peak after: -2 dBTP
      {{-26, -8}, -16, 7},             // the ceiling holds it at -1 dBTP
      {{-10, -1}, -16, -6},            // too loud: down
      {{kSilence, kSilence}, -16, 0},  // nothing to bring up
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(normalisingGain(c.measured, c.target, kTruePeakCeiling), c.gain)
        << c.measured.integrated << " " << c.measured.truePeak;
  }
}

TEST(Loudness, TheLimiterHoldsThePeakAtTheCeilingAndLeavesTheRestAtTheGain) {
  // A quiet tone with one loud click in the middle: +20 dB of gain would take the click far
  // over the ceiling.
  std::vector<float> samples = tone(0.01, 4);
  const std::size_t click = samples.size() / 2;
  for (std::size_t i = click; i < click + 20; ++i) samples[i] = 0.5F;
  std::vector<float> original = samples;
  double peak = measureLoudness(samples, kRate).truePeak;
  Limited limited = applyGainWithin(samples, kRate, 20, peak, kTruePeakCeiling);
  double reduction = limited.reduction;
  // The click stands at 5.0 after the gain, 14 dB over full scale, and its edges ring
  // higher between the samples.
  EXPECT_GE(reduction, 14 - kTruePeakCeiling);
  EXPECT_LE(reduction, 17);
  EXPECT_LE(measureLoudness(samples, kRate).truePeak, kTruePeakCeiling);
  EXPECT_NEAR(limited.truePeak, measureLoudness(samples, kRate).truePeak, 1e-9);
  // Away from the click, by more than the attack before it and some releases after it,
  // every sample is the original times the gain.
  const auto attack = static_cast<std::size_t>(2 * kLimiterAttack * kRate) * 2;
  const auto release = static_cast<std::size_t>(10 * kLimiterRelease * kRate) * 2;
  int off = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i + attack > click && i < click + release) continue;
    if (std::fabs(samples[i] - original[i] * 10.0F) > 1e-4F) ++off;
  }
  EXPECT_EQ(off, 0);
  // A piece whose peaks stay under the ceiling is only multiplied.
  std::vector<float> calm = tone(0.01, 1);
  Limited none = applyGainWithin(calm, kRate, 20, -40, kTruePeakCeiling);
  EXPECT_EQ(none.reduction, 0);
  EXPECT_EQ(none.truePeak, -20);
  EXPECT_NEAR(measureLoudness(calm, kRate).integrated, -20, 0.1);
}

}  // namespace
}  // namespace kztr
