// The encoder: each format read back by libsndfile holds the samples times the gain, as
// 16-bit numbers where the format is lossless, and the same samples give the same bytes.
#include "audio/encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/audio/sound_file.h"

namespace kztr {
namespace {

constexpr int kRate = 22050;

std::vector<float> sweep(int frames) {
  std::vector<float> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440 * i / kRate)));
    samples.push_back(static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 660 * i / kRate)));
  }
  return samples;
}

TEST(Encode, LosslessFormatsHoldTheSamplesTimesTheGainAsSixteenBitNumbers) {
  std::vector<float> samples = sweep(kRate);
  samples[100] = 3.0F;  // clipped at full scale
  samples[101] = -3.0F;
  for (AudioFormat format : {AudioFormat::kWav, AudioFormat::kFlac}) {
    std::string bytes = encodeAudio(samples, kRate, 6.0, format);
    test::SoundFile d = test::readSoundFile(bytes);
    ASSERT_EQ(d.info.frames, kRate) << audioExtension(format);
    ASSERT_EQ(d.samples.size(), samples.size());
    EXPECT_EQ(d.info.channels, 2);
    EXPECT_EQ(d.info.samplerate, kRate);
    EXPECT_EQ(d.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    const double gain = std::pow(10.0, 6.0 / 20);
    int wrong = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      double expected = std::clamp(std::round(samples[i] * gain * 32768), -32768.0, 32767.0);
      if (std::fabs(d.samples[i] - expected) > 1) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << audioExtension(format);
    EXPECT_EQ(d.samples[100], 32767);
    EXPECT_EQ(d.samples[101], -32768);
  }
}

TEST(Encode, ASampleRoundsToTheNearestNumberAndAHalfToTheEvenOne) {
  struct Case {
    double scaled;  // the sample times 32768
    short written;  // what the file holds
  };
  const Case cases[] = {{0.5, 0},   {1.5, 2},         {2.5, 2},         {-0.5, 0},
                        {-1.5, -2}, {-2.5, -2},       {0.49, 0},        {0.51, 1},
                        {-3.7, -4}, {32766.5, 32766}, {32767.4, 32767}, {-32767.5, -32768}};
  std::vector<float> samples;
  for (const Case& c : cases) {
    samples.push_back(static_cast<float>(c.scaled / 32768));
    samples.push_back(0);
  }
  test::SoundFile d = test::readSoundFile(encodeAudio(samples, kRate, 0, AudioFormat::kWav));
  ASSERT_EQ(d.samples.size(), samples.size());
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(d.samples[2 * i], cases[i].written) << cases[i].scaled;
}

TEST(Encode, EveryFormatGivesTheSameBytesForTheSameSamples) {
  std::vector<float> samples = sweep(kRate / 2);
  for (AudioFormat format : {AudioFormat::kWav, AudioFormat::kFlac, AudioFormat::kOgg}) {
    std::string first = encodeAudio(samples, kRate, 0, format);
    ASSERT_FALSE(first.empty()) << audioExtension(format);
    EXPECT_TRUE(first == encodeAudio(samples, kRate, 0, format)) << audioExtension(format);
  }
}

TEST(Encode, AnOggFileWithItsSerialNumberFixedStillDecodes) {
  std::vector<float> samples = sweep(kRate);
  std::string bytes = encodeAudio(samples, kRate, 0, AudioFormat::kOgg);
  ASSERT_EQ(bytes.compare(0, 4, "OggS"), 0);
  // Every page carries the fixed serial number, and libogg accepts every page's checksum.
  EXPECT_EQ(bytes.substr(14, 4), "rtzk");
  test::SoundFile d = test::readSoundFile(bytes);
  ASSERT_EQ(d.samples.size(), samples.size());
  EXPECT_EQ((d.info.format & SF_FORMAT_TYPEMASK), SF_FORMAT_OGG);
  // The tone comes back: lossy, but near what went in.
  double error = 0;
  double signal = 0;
  for (std::size_t i = 2000; i < samples.size() - 2000; ++i) {
    double x = samples[i] * 32768.0;
    error += (d.samples[i] - x) * (d.samples[i] - x);
    signal += x * x;
  }
  EXPECT_LT(error, signal / 100) << "more than 1% of the power is error";
  // A page whose checksum no longer fits is refused: the check above means something.
  std::string broken = bytes;
  broken[bytes.size() - 1] = static_cast<char>(broken[bytes.size() - 1] ^ 1);
  EXPECT_LT(test::readSoundFile(broken).samples.size(), samples.size());
}

}  // namespace
}  // namespace kztr
