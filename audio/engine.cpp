// The audio module's engine: the synthesiser, the meter and the encoder behind one object.
#include "audio/engine.h"

namespace kztr {

namespace {

// Wraps a Renderer so that the sink needs only the Synthesis interface; a constructor that throws
// AudioError passes it straight through to whoever asked the engine for a synthesiser.
class RendererSynthesis : public Synthesis {
 public:
  explicit RendererSynthesis(const RenderSettings& settings) : renderer_(settings) {}

  void note(const NoteEvent& e) override { renderer_.note(e); }
  void setting(const SettingEvent& e) override { renderer_.setting(e); }
  void tempo(const TempoEvent& e) override { renderer_.tempo(e); }
  void flush(const FlushEvent& e) override { renderer_.flush(e); }
  void pieceEnd(const PieceEndEvent& e) override { renderer_.pieceEnd(e); }
  // The renderer's own vector, not a copy: limiting changes it in place, and the reference lasts
  // only as long as this object.
  std::vector<float>& samples() override { return renderer_.samples(); }

 private:
  Renderer renderer_;  // fluidsynth and the frames it rendered
};

// Holds no state, so one const instance can serve every sink.
class LibraryEngine : public AudioEngine {
 public:
  std::unique_ptr<Synthesis> renderer(const RenderSettings& settings) const override {
    return std::make_unique<RendererSynthesis>(settings);
  }
  Loudness measure(const std::vector<float>& samples, int rate) const override {
    return measureLoudness(samples, rate);
  }
  double integrated(const std::vector<float>& samples, int rate) const override {
    return integratedLoudness(samples, rate);
  }
  Limited limit(std::vector<float>& samples, int rate, double gainDb, double peakDb,
                double ceiling) const override {
    // The gain stays in `samples` afterwards, so encoding them must not apply it again.
    return applyGainWithin(samples, rate, gainDb, peakDb, ceiling);
  }
  std::string encode(const std::vector<float>& samples, int rate, double gainDb,
                     AudioFormat format) const override {
    return encodeAudio(samples, rate, gainDb, format);
  }
};

}  // namespace

}  // namespace kztr

// Takes C linkage from its declaration in the header, which keeps its symbol name unmangled.
const kztr::AudioEngine* kztr_audio_engine() {
  // Built at the first call; callers borrow the pointer and never delete it.
  static const kztr::LibraryEngine engine;
  return &engine;
}
