// The loudness meter (libebur128) and the normalising gain.
#include "audio/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace kztr {

namespace {

struct MeterDeleter {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

// The true peak looks between the samples (four times oversampled), which costs more than
// the rest of the render's measuring together; it is looked for only in the stretches
// whose sample peak comes within kPeakMargin (3 dB) of the loudest sample. Between its
// samples a band-limited signal rises at most about 3 dB over them (a tone at a quarter of
// the rate, sampled half-way between its peaks), so no louder true peak hides in the others.
// The stretches are short (3 ms at 44.1 kHz), so that the loud ones, a drum stroke or the
// top of a chord, take little of the piece with them.
constexpr double kPeakMargin = 0.7;  // -3 dB
constexpr std::size_t kStretchFrames = 128;
// The frames before a stretch that prime the oversampling filter, and after it that let
// its delay bring out the stretch's last samples.
constexpr std::size_t kContextFrames = 64;
// The limiter's rounds at most; the first nearly always holds the peak. It holds the
// samples this much under the ceiling, for the peaks between them.
constexpr int kLimiterRounds = 4;
constexpr double kOversMargin = -0.2;  // dB

double truePeak(const std::vector<float>& samples, int rate) {
  const std::size_t frames = samples.size() / 2;
  std::vector<float> peaks;
  peaks.reserve(frames / kStretchFrames + 1);
  for (std::size_t at = 0; at < frames; at += kStretchFrames) {
    std::size_t end = std::min(frames, at + kStretchFrames);
    peaks.push_back(samplePeak(samples.data() + 2 * at, 2 * (end - at)));
  }
  const float loudest = *std::max_element(peaks.begin(), peaks.end());
  if (loudest <= 0) return 0;
  Meter meter(ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK));
  if (!meter) return loudest;
  double peak = loudest;
  for (std::size_t s = 0; s < peaks.size();) {
    if (peaks[s] < loudest * kPeakMargin) {
      ++s;
      continue;
    }
    // A run of loud stretches, measured in one go.
    std::size_t first = s;
    while (s < peaks.size() && peaks[s] >= loudest * kPeakMargin) ++s;
    std::size_t from = first * kStretchFrames;
    std::size_t to = std::min(frames, s * kStretchFrames + kContextFrames);
    std::size_t prime = from - std::min(from, kContextFrames);
    if (prime < from)
      ebur128_add_frames_float(meter.get(), samples.data() + 2 * prime, from - prime);
    ebur128_add_frames_float(meter.get(), samples.data() + 2 * from, to - from);
    for (unsigned int channel = 0; channel < 2; ++channel) {
      double channelPeak = 0;
      if (ebur128_prev_true_peak(meter.get(), channel, &channelPeak) == EBUR128_SUCCESS) {
        peak = std::max(peak, channelPeak);
      }
    }
  }
  return peak;
}

double decibels(double linear) {
  return linear > 0 ? 20 * std::log10(linear) : kSilence;
}

}  // namespace

// Eight maxima side by side, each over every eighth sample, so that no comparison waits
// for the one before it (and the compiler may take them in one instruction).
float samplePeak(const float* first, std::size_t count) {
  constexpr std::size_t kLanes = 8;
  std::array<float, kLanes> lanes{};
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (std::size_t k = 0; k < kLanes; ++k) lanes[k] = std::max(lanes[k], std::fabs(first[i + k]));
  }
  float peak = *std::max_element(lanes.begin(), lanes.end());
  for (; i < count; ++i) peak = std::max(peak, std::fabs(first[i]));
  return peak;
}

double integratedLoudness(const std::vector<float>& samples, int rate) {
  Meter meter(ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I));
  if (!meter || samples.size() < 2) return kSilence;
  ebur128_add_frames_float(meter.get(), samples.data(), samples.size() / 2);
  double integrated = 0;
  if (ebur128_loudness_global(meter.get(), &integrated) != EBUR128_SUCCESS ||
      !std::isfinite(integrated)) {
    return kSilence;
  }
  return integrated;
}

double truePeakLevel(const std::vector<float>& samples, int rate) {
  return samples.size() < 2 ? kSilence : decibels(truePeak(samples, rate));
}

Loudness measureLoudness(const std::vector<float>& samples, int rate) {
  return Loudness{integratedLoudness(samples, rate), truePeakLevel(samples, rate)};
}

double normalisingGain(const Loudness& measured, double target, double ceiling) {
  if (measured.integrated <= kSilence || measured.truePeak <= kSilence) return 0;
  return std::min(target - measured.integrated, ceiling - measured.truePeak);
}

}  // namespace kztr

namespace kztr {

namespace {

// Lowers the gain of `samples` where a frame (both channels together) passes `limit`
// (linear): falling linearly over `attack` frames before it to the gain that frame needs,
// rising back towards 1 at the release's rate after it, and 1 elsewhere. One walk from the
// first loud frame to where the gain has come back after the last; returns the lowest gain.
float limitPeaks(std::vector<float>& samples, float limit, std::size_t attack,
                 double releaseFrames) {
  const std::size_t frames = samples.size() / 2;
  std::vector<std::pair<std::size_t, float>> loud;  // frame, the gain it needs
  for (std::size_t f = 0; f < frames; ++f) {
    float level = std::max(std::fabs(samples[2 * f]), std::fabs(samples[2 * f + 1]));
    if (level > limit) loud.emplace_back(f, limit / level);
  }
  if (loud.empty()) return 1;
  const auto keep = static_cast<float>(std::exp(-1.0 / releaseFrames));
  const auto span = static_cast<float>(attack + 1);
  float gain = 1;
  float lowest = 1;
  std::size_t next = 0;  // the first loud frame at or after the frame walked
  for (std::size_t f = loud.front().first - std::min(attack, loud.front().first); f < frames; ++f) {
    gain = 1 - (1 - gain) * keep;
    while (next < loud.size() && loud[next].first < f) ++next;
    if (next == loud.size() && gain > 1 - 1e-6F) break;
    for (std::size_t j = next; j < loud.size() && loud[j].first <= f + attack; ++j) {
      float need = loud[j].second;
      gain = std::min(gain, need + (1 - need) * static_cast<float>(loud[j].first - f) / span);
    }
    samples[2 * f] *= gain;
    samples[2 * f + 1] *= gain;
    lowest = std::min(lowest, gain);
  }
  return lowest;
}

}  // namespace

Limited applyGainWithin(std::vector<float>& samples, int rate, double gainDb, double peakDb,
                        double ceiling) {
  const auto gain = static_cast<float>(std::pow(10.0, gainDb / 20));
  for (float& x : samples) x *= gain;
  Limited result;
  result.truePeak = peakDb + gainDb;
  if (result.truePeak <= ceiling) return result;
  // Sample peaks held at the ceiling can still rise between the samples; each round lowers
  // the limit by what the true peak still passes it, until it holds.
  double limitDb = ceiling + kOversMargin;
  for (int round = 0; round < kLimiterRounds && result.truePeak > ceiling; ++round) {
    if (round > 0) limitDb -= result.truePeak - ceiling + 0.01;
    auto limit = static_cast<float>(std::pow(10.0, limitDb / 20));
    float lowest = limitPeaks(samples, limit, static_cast<std::size_t>(kLimiterAttack * rate),
                              kLimiterRelease * rate);
    result.reduction += -decibels(lowest);
    result.truePeak = decibels(truePeak(samples, rate));
  }
  // What the rounds left over the ceiling, a few thousandths of a dB at most, comes off
  // the whole.
  if (result.truePeak > ceiling) {
    const double rest = ceiling - 0.01 - result.truePeak;
    const auto factor = static_cast<float>(std::pow(10.0, rest / 20));
    for (float& x : samples) x *= factor;
    result.reduction -= rest;
    result.truePeak += rest;
  }
  return result;
}

}  // namespace kztr
