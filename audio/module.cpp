// Finding the audio engine: the module kztr-audio.so, loaded once, by the first run that
// writes audio.
#include "base/module.h"

#include "audio/engine.h"

namespace kztr {

namespace {

const ModuleInterface<AudioEngine>& audioModule() {
#ifdef KZTR_AUDIO_MODULE
  static const ModuleInterface<AudioEngine> module =
      loadInterface<AudioEngine>("kztr-audio.so", "kztr_audio_engine");
#else
  static const ModuleInterface<AudioEngine> module{nullptr, std::string(kNoAudioRenderer)};
#endif
  return module;
}

}  // namespace

const AudioEngine* audioEngine() {
  return audioModule().object;
}

std::string whyNoAudio() {
  return audioModule().why;
}

}  // namespace kztr
