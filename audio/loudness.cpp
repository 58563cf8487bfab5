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
// whose sample peak comes within kPeakMargin of the loudest sample. Between samples a
// band-limited signal rises at most about 3 dB over its samples, so no louder true peak
// hides in the others.
constexpr double kPeakMargin = 0.5;  // -6 dB
constexpr std::size_t kStretchFrames = 4096;
// The frames before a stretch that prime the oversampling filter, and after it that let
// its delay bring out the stretch's last samples.
constexpr std::size_t kContextFrames = 256;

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

Loudness measureLoudness(const std::vector<float>& samples, int rate) {
  Loudness result;
  const std::size_t frames = samples.size() / 2;
  Meter meter(ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I));
  if (!meter || frames == 0) return result;
  ebur128_add_frames_float(meter.get(), samples.data(), frames);
  double integrated = 0;
  if (ebur128_loudness_global(meter.get(), &integrated) == EBUR128_SUCCESS &&
      std::isfinite(integrated)) {
    result.integrated = integrated;
  }
  result.truePeak = decibels(truePeak(samples, rate));
  return result;
}

double normalisingGain(const Loudness& measured, double target, double ceiling) {
  if (measured.integrated <= kSilence || measured.truePeak <= kSilence) return 0;
  return std::min(target - measured.integrated, ceiling - measured.truePeak);
}

}  // namespace kztr
