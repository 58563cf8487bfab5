// The loudness meter (libebur128) and the normalising gain.
#include "audio/loudness.h"

#include <ebur128.h>

#include <algorithm>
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
constexpr double kPeakMargin = 0.7;  // -3 dB
constexpr std::size_t kStretchFrames = 1024;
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
  for (std::size_t at = 0; at < frames; at += kStretchFrames) {
    std::size_t end = std::min(frames, at + kStretchFrames);
    float peak = 0;
    for (std::size_t i = 2 * at; i < 2 * end; ++i) peak = std::max(peak, std::fabs(samples[i]));
    peaks.push_back(peak);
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

// The gain curve that keeps every frame of `samples` under `limit` (linear, both channels
// together): 1 where nothing is near, falling linearly over `attack` frames to the gain a
// loud frame needs, and rising back towards 1 at the release's rate after it.
std::vector<float> limiterCurve(const std::vector<float>& samples, float limit, std::size_t attack,
                                double releaseFrames) {
  const std::size_t frames = samples.size() / 2;
  std::vector<float> gain(frames, 1.0F);
  for (std::size_t f = 0; f < frames; ++f) {
    float level = std::max(std::fabs(samples[2 * f]), std::fabs(samples[2 * f + 1]));
    if (level <= limit) continue;
    float need = limit / level;
    for (std::size_t k = 0; k <= attack && k <= f; ++k) {
      float ramp = need + (1 - need) * static_cast<float>(k) / static_cast<float>(attack + 1);
      gain[f - k] = std::min(gain[f - k], ramp);
    }
  }
  const auto keep = static_cast<float>(std::exp(-1.0 / releaseFrames));
  for (std::size_t f = 1; f < frames; ++f) {
    gain[f] = std::min(gain[f], 1 - (1 - gain[f - 1]) * keep);
  }
  return gain;
}

}  // namespace

double applyGainWithin(std::vector<float>& samples, int rate, double gainDb, double ceiling) {
  const auto gain = static_cast<float>(std::pow(10.0, gainDb / 20));
  for (float& x : samples) x *= gain;
  double peak = decibels(truePeak(samples, rate));
  if (peak <= ceiling) return 0;
  // Sample peaks held at the ceiling can still rise between the samples; each round lowers
  // the limit by what the true peak still passes it, until it holds.
  double limitDb = ceiling + kOversMargin;
  double reduction = 0;
  for (int round = 0; round < kLimiterRounds && peak > ceiling; ++round) {
    if (round > 0) limitDb -= peak - ceiling + 0.01;
    auto limit = static_cast<float>(std::pow(10.0, limitDb / 20));
    std::vector<float> curve = limiterCurve(
        samples, limit, static_cast<std::size_t>(kLimiterAttack * rate), kLimiterRelease * rate);
    float deepest = 1;
    for (std::size_t f = 0; f < curve.size(); ++f) {
      samples[2 * f] *= curve[f];
      samples[2 * f + 1] *= curve[f];
      deepest = std::min(deepest, curve[f]);
    }
    reduction += -decibels(deepest);
    peak = decibels(truePeak(samples, rate));
  }
  // What the rounds left over the ceiling, a few thousandths of a dB at most, comes off
  // the whole.
  if (peak > ceiling) {
    const auto rest = static_cast<float>(std::pow(10.0, (ceiling - 0.01 - peak) / 20));
    for (float& x : samples) x *= rest;
    reduction += peak - ceiling + 0.01;
  }
  return reduction;
}

}  // namespace kztr
