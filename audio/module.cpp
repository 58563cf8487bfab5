// Finding the audio engine: the module kztr-audio.so, loaded once, by the first run that
// writes audio.
#include "base/module.h"

#include "audio/engine.h"

namespace kztr {

namespace {

struct AudioModule {
  const AudioEngine* engine = nullptr;  // the module's engine, nullptr when it has none
  std::string why;                      // why it has none
};

const AudioModule& audioModule() {
  static const AudioModule module = [] {
    AudioModule m;
#ifdef KZTR_AUDIO_MODULE
    LoadedModule loaded = loadModule("kztr-audio.so", "kztr_audio_engine");
    if (loaded.factory == nullptr) {
      m.why = loaded.why;
      return m;
    }
    using Factory = const AudioEngine* (*)();
    m.engine = reinterpret_cast<Factory>(loaded.factory)();  // NOLINT: dlsym's function
#else
    m.why = kNoAudioRenderer;
#endif
    return m;
  }();
  return module;
}

}  // namespace

const AudioEngine* audioEngine() {
  return audioModule().engine;
}

std::string whyNoAudio() {
  return audioModule().why;
}

}  // namespace kztr
