// The loudness of the audio output: the render measured with libebur128 (integrated
// loudness by EBU R 128, true peak) and the one gain that brings it to the loudness asked
// for without its true peak rising above the ceiling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kztr {

inline constexpr double kDefaultLoudness = -16.0;  // LUFS, integrated
inline constexpr double kTruePeakCeiling = -1.0;   // dBTP
inline constexpr double kMinLoudness = -70.0;      // the quietest target --loudness takes
inline constexpr double kMaxLoudness = 0.0;        // the loudest
inline constexpr double kSilence = -1000.0;        // what the meter reads of no sound

struct Loudness {
  double integrated = kSilence;  // LUFS; kSilence when nothing sounds above the gate
  double truePeak = kSilence;    // dBTP, the higher of the two channels
};

// The largest magnitude among `count` samples from `first`, 0 for none.
float samplePeak(const float* first, std::size_t count);

// Measures interleaved stereo float samples at `rate` frames per second.
Loudness measureLoudness(const std::vector<float>& samples, int rate);
// Each of the two measures alone: LUFS integrated, dBTP; kSilence for no sound.
double integratedLoudness(const std::vector<float>& samples, int rate);
double truePeakLevel(const std::vector<float>& samples, int rate);

// The gain in dB that brings `measured` to `target` LUFS, lowered where the true peak would
// pass `ceiling` dBTP. A render with no sound keeps its level (gain 0).
double normalisingGain(const Loudness& measured, double target, double ceiling);

inline constexpr double kLimiterAttack = 0.002;   // seconds
inline constexpr double kLimiterRelease = 0.080;  // seconds

// Multiplies the samples, whose true peak is `peakDb`, by `gainDb` and holds their true
// peak at `ceiling` dBTP: where a stretch would rise above it, a look-ahead limiter lowers
// the gain there alone, reaching the lower gain over kLimiterAttack before the peak and
// returning over kLimiterRelease after it, so that the rest of the piece keeps the gain.
struct Limited {
  double reduction = 0;        // dB: the deepest cut of the limiter, 0 when it made none
  double truePeak = kSilence;  // dBTP of the samples after
};
Limited applyGainWithin(std::vector<float>& samples, int rate, double gainDb, double peakDb,
                        double ceiling);

}  // namespace kztr
