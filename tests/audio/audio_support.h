// What the audio tests share: a soundfont to render with (the small TimGM6mb first, so
// that the tests run quickly, else what the search finds), the skip when there is none,
// and levels of rendered samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/soundfont.h"

namespace kztr::test {

inline std::string testSoundfont() {
  const std::string small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (std::filesystem::exists(small)) return small;
  auto exists = [](const std::string& path) { return std::filesystem::exists(path); };
  return findSoundfont("", "", exists).path;
}

#define KZTR_NEED_SOUNDFONT(path)                                                     \
  std::string path = kztr::test::testSoundfont();                                     \
  if (path.empty())                                                                   \
  GTEST_SKIP() << "no General MIDI soundfont (apt-get install fluid-soundfont-gm or " \
                  "timgm6mb-soundfont)"

// The RMS level in dBFS of interleaved stereo samples from frame `from` to frame `to`.
inline double rmsDb(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  to = std::min(to, samples.size() / 2);
  if (to <= from) return -1000;
  double sum = 0;
  for (std::size_t i = 2 * from; i < 2 * to; ++i) sum += double(samples[i]) * samples[i];
  double mean = sum / double(2 * (to - from));
  return mean > 0 ? 10 * std::log10(mean) : -1000;
}

}  // namespace kztr::test
