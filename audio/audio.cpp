// The audio file sink: the synthesiser renders the piece block by block; at its end the
// render is measured, the one gain that brings it to the loudness asked for is applied as
// the samples are encoded, and the file is written through the file layer.
#include "audio/audio.h"

#include <algorithm>
#include <cmath>

#include "audio/engine.h"
#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"

namespace kztr {

namespace {

// Rounds of limiting and measuring at most, until the loudness is within the tolerance.
constexpr int kLoudnessRounds = 4;
constexpr double kLoudnessTolerance = 0.1;  // LU
// The true peak the pass aims under: a tenth of a dB below the ceiling, since other meters
// oversample otherwise and read true peaks up to that much apart.
constexpr double kPeakAim = kTruePeakCeiling - 0.1;

class AudioFileSink : public Sink {
 public:
  AudioFileSink(CompilerState& st, const AudioEngine& engine, AudioRequest request,
                AudioSummary* summary)
      : st_(st),
        engine_(engine),
        request_(std::move(request)),
        summary_(summary),
        renderer_(open()) {}

  void note(const NoteEvent& e) override { renderer_->note(e); }
  void setting(const SettingEvent& e) override { renderer_->setting(e); }
  void tempo(const TempoEvent& e) override { renderer_->tempo(e); }
  void flush(const FlushEvent& e) override { renderer_->flush(e); }
  void pieceEnd(const PieceEndEvent& e) override {
    renderer_->pieceEnd(e);
    write();
  }

 private:
  std::unique_ptr<Synthesis> open() {
    try {
      return engine_.renderer(RenderSettings{request_.sampleRate, request_.soundfont});
    } catch (const AudioError& error) {
      fatal(st_, error.message);
    }
  }

  void write() {
    std::vector<float>& samples = renderer_->samples();
    const int rate = request_.sampleRate;
    Loudness measured = engine_.measure(samples, rate);
    AudioSummary result;
    result.silent = measured.integrated <= kSilence;
    result.seconds = static_cast<double>(samples.size()) / 2 / rate;
    double encodeGain = 0;
    if (request_.fixedGain || result.silent) {
      result.gain = request_.fixedGain.value_or(0);
      encodeGain = result.gain;
      result.loudness = measured.integrated + result.gain;
      result.truePeak = measured.truePeak + result.gain;
    } else if (measured.truePeak + request_.loudness - measured.integrated <= kPeakAim) {
      // The gain alone meets both: it is applied as the samples are encoded.
      result.gain = request_.loudness - measured.integrated;
      encodeGain = result.gain;
      result.loudness = request_.loudness;
      result.truePeak = measured.truePeak + result.gain;
    } else {
      // The loudness asked for would take the peaks over the ceiling: they are limited.
      // The limited peaks take some loudness with them, which more gain gives back.
      result.gain = request_.loudness - measured.integrated;
      double step = result.gain;
      double peak = measured.truePeak;
      for (int round = 0; round < kLoudnessRounds; ++round) {
        Limited limited = engine_.limit(samples, rate, step, peak, kPeakAim);
        result.limited = std::max(result.limited, limited.reduction);
        peak = limited.truePeak;
        result.loudness = engine_.integrated(samples, rate);
        step = request_.loudness - result.loudness;
        if (std::fabs(step) <= kLoudnessTolerance) break;
        result.gain += step;
      }
      result.truePeak = peak;
    }
    for (const AudioFile& out : request_.files) {
      std::string bytes = engine_.encode(samples, rate, encodeGain, out.format);
      if (bytes.empty()) fatalWriteError(st_);
      RunOutput file(st_, out.name);
      file.end(file.file().write(bytes));
      announce(st_, summaryLine(out.name, result));
    }
    if (summary_ != nullptr) *summary_ = result;
  }

  static std::string summaryLine(const std::string& name, const AudioSummary& s) {
    auto tenths = static_cast<long long>(std::lround(s.seconds * 10));
    std::string line = format("    Audio file %s: %lld:%02lld.%lld", name.c_str(), tenths / 600,
                              tenths / 10 % 60, tenths % 10);
    if (s.silent) return line + ", silent\n";
    line +=
        format(", %.1f LUFS, true peak %.1f dBTP, gain %+.1f dB", s.loudness, s.truePeak, s.gain);
    if (s.limited > 0) line += format(", peaks limited by up to %.1f dB", s.limited);
    return line + "\n";
  }

  CompilerState& st_;                    // the run: its files, console and messages
  const AudioEngine& engine_;            // the module's synthesiser, meter and encoder
  AudioRequest request_;                 // what to write
  AudioSummary* summary_;                // where the figures go as well, or nullptr
  std::unique_ptr<Synthesis> renderer_;  // the synthesiser and its samples
};

}  // namespace

bool audioAvailable() {
  return audioEngine() != nullptr;
}

std::unique_ptr<Sink> makeAudioSink(CompilerState& st, const AudioRequest& request,
                                    AudioSummary* summary) {
  const AudioEngine* engine = audioEngine();
  if (engine == nullptr) {
    AudioFormat format = request.files.empty() ? AudioFormat::kWav : request.files.front().format;
    reportUnavailableOption(st.console, "--" + std::string(audioExtension(format)), whyNoAudio());
    throw FatalError{};
  }
  return std::make_unique<AudioFileSink>(st, *engine, request, summary);
}

}  // namespace kztr
