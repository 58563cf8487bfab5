// The parts of the audio output that call libfluidsynth, libebur128 and libsndfile, as the
// module kztr-audio.so gives them to the audio file sink; the first run that writes audio
// loads the module.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/encode.h"
#include "audio/loudness.h"
#include "audio/render.h"

namespace kztr {

// A Renderer as the sink sees it: the performance in, the rendered frames out.
class Synthesis : public Sink {
 public:
  // Left and right interleaved, as Renderer::samples.
  virtual std::vector<float>& samples() = 0;
};

class AudioEngine {
 public:
  virtual ~AudioEngine() = default;
  // A synthesiser with the soundfont loaded; throws AudioError as Renderer's constructor.
  virtual std::unique_ptr<Synthesis> renderer(const RenderSettings& settings) const = 0;
  // measureLoudness, integratedLoudness, applyGainWithin and encodeAudio.
  virtual Loudness measure(const std::vector<float>& samples, int rate) const = 0;
  virtual double integrated(const std::vector<float>& samples, int rate) const = 0;
  virtual Limited limit(std::vector<float>& samples, int rate, double gainDb, double peakDb,
                        double ceiling) const = 0;
  virtual std::string encode(const std::vector<float>& samples, int rate, double gainDb,
                             AudioFormat format) const = 0;
};

// The engine, when the module loads; nullptr otherwise.
const AudioEngine* audioEngine();

}  // namespace kztr

// The audio module's factory: the one engine it holds.
extern "C" const kztr::AudioEngine* kztr_audio_engine();
