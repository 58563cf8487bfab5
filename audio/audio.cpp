// The audio file sink: the synthesiser renders the piece block by block; at its end the
// render is measured, the one gain that brings it to the loudness asked for is applied as
// the samples are encoded, and the file is written through the file layer.
#include "audio/audio.h"

#include <cmath>

#include "audio/encode.h"
#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"

namespace kztr {

namespace {

class AudioFileSink : public Sink {
 public:
  AudioFileSink(CompilerState& st, AudioRequest request, AudioSummary* summary)
      : st_(st), request_(std::move(request)), summary_(summary), renderer_(open()) {}

  void note(const NoteEvent& e) override { renderer_->note(e); }
  void setting(const SettingEvent& e) override { renderer_->setting(e); }
  void tempo(const TempoEvent& e) override { renderer_->tempo(e); }
  void flush(const FlushEvent& e) override { renderer_->flush(e); }
  void pieceEnd(const PieceEndEvent& e) override {
    renderer_->pieceEnd(e);
    write();
  }

 private:
  std::unique_ptr<Renderer> open() {
    try {
      return std::make_unique<Renderer>(RenderSettings{request_.sampleRate, request_.soundfont});
    } catch (const AudioError& error) {
      fatal(st_, error.message);
    }
  }

  void write() {
    const std::vector<float>& samples = renderer_->samples();
    Loudness measured = measureLoudness(samples, request_.sampleRate);
    AudioSummary result;
    result.silent = measured.integrated <= kSilence;
    result.gain =
        request_.fixedGain.value_or(normalisingGain(measured, request_.loudness, kTruePeakCeiling));
    result.loudness = measured.integrated + result.gain;
    result.truePeak = measured.truePeak + result.gain;
    result.seconds = static_cast<double>(samples.size()) / 2 / request_.sampleRate;
    for (const AudioFile& out : request_.files) {
      std::string bytes = encodeAudio(samples, request_.sampleRate, result.gain, out.format);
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
    return line + format(", %.1f LUFS, true peak %.1f dBTP, gain %+.1f dB\n", s.loudness,
                         s.truePeak, s.gain);
  }

  CompilerState& st_;                   // the run: its files, console and messages
  AudioRequest request_;                // what to write
  AudioSummary* summary_;               // where the figures go as well, or nullptr
  std::unique_ptr<Renderer> renderer_;  // the synthesiser and its samples
};

}  // namespace

bool audioAvailable() {
  return true;
}

std::unique_ptr<Sink> makeAudioSink(CompilerState& st, const AudioRequest& request,
                                    AudioSummary* summary) {
  return std::make_unique<AudioFileSink>(st, request, summary);
}

}  // namespace kztr
