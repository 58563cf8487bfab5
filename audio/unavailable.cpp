// The audio output of a kztr built without libfluidsynth, libsndfile and libebur128.
#include "audio/audio.h"
#include "base/diagnostics.h"

namespace kztr {

bool audioAvailable() {
  return false;
}

std::unique_ptr<Sink> makeAudioSink(CompilerState& st, const AudioRequest& request, AudioSummary*) {
  AudioFormat format = request.files.empty() ? AudioFormat::kWav : request.files.front().format;
  reportUnavailableOption(st, "--" + std::string(audioExtension(format)), kNoAudioRenderer);
  throw FatalError{};
}

}  // namespace kztr
