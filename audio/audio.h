// The audio file of a run (--wav, --flac, --ogg): a Sink that renders the performance with
// a General MIDI soundfont, brings it to the loudness asked for, writes the file and prints
// its duration, loudness and peak. A kztr built without libfluidsynth, libsndfile and
// libebur128 has no audio output and says so.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/loudness.h"
#include "audio/render.h"
#include "base/kztr.h"
#include "outputs/sink.h"

namespace kztr {

enum class AudioFormat {
  kWav,   // --wav: RIFF WAVE, 16-bit PCM
  kFlac,  // --flac: FLAC, 16-bit, lossless
  kOgg,   // --ogg: Ogg Vorbis
};

// The extension of a format's files, without the dot.
constexpr std::string_view audioExtension(AudioFormat format) {
  switch (format) {
    case AudioFormat::kFlac:
      return "flac";
    case AudioFormat::kOgg:
      return "ogg";
    case AudioFormat::kWav:
      break;
  }
  return "wav";
}

// Why --wav, --flac and --ogg are unavailable in a kztr built without the libraries.
inline constexpr std::string_view kNoAudioRenderer =
    "kztr was built without libfluidsynth, libsndfile and libebur128";

struct AudioFile {
  AudioFormat format = AudioFormat::kWav;  // the kind of file
  std::string name;                        // the file to write
};

// One render of the piece, written to each of the files.
struct AudioRequest {
  std::vector<AudioFile> files;         // in the order their lines are printed; none: no audio
  std::string soundfont;                // the soundfont's path, as the search found it
  int sampleRate = kDefaultSampleRate;  // --rate, frames per second
  double loudness = kDefaultLoudness;   // --loudness, LUFS integrated
  // A gain in dB used as it stands instead of the normalising one (the tests hear the voices
  // of a piece alone, each at the gain of the whole); none in a run.
  std::optional<double> fixedGain;
};

// What the audio files hold, as the run prints it.
struct AudioSummary {
  double seconds = 0;   // the file's length
  double loudness = 0;  // LUFS integrated, as written
  double truePeak = 0;  // dBTP, as written
  double gain = 0;      // dB applied to the render
  double limited = 0;   // dB: the deepest cut of the peak limiter, 0 when it made none
  bool silent = false;  // nothing sounds: loudness and peak mean nothing
};

// Whether the audio output is at hand: the module kztr-audio.so loads.
bool audioAvailable();
// Why it is not, for the message of an option that writes audio.
std::string whyNoAudio();

// The sink that writes the files of `request` when the piece ends. A soundfont that cannot be
// loaded, or a file that cannot be written, is fatal; without the libraries, making it is.
// `summary`, when given, receives what the file holds.
std::unique_ptr<Sink> makeAudioSink(CompilerState& st, const AudioRequest& request,
                                    AudioSummary* summary = nullptr);

}  // namespace kztr
