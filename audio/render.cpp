// The synthesiser of the audio output. The performance's events wait in a heap in ticks;
// a flush turns the ticks before it into frames by the tempo map and renders up to there,
// playing each event at its frame, so that a tempo change sent later still places the ends
// of the notes that sound across it. The piece end plays what is left and the release.
#include "audio/render.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "audio/loudness.h"

namespace kztr {

namespace {

constexpr int kChannels = 16;
constexpr int kPitches = 128;
constexpr int64_t kTailBlockFrames = 512;
constexpr int kPolyphony = 64;
constexpr int kVoiceList = 4 * kPolyphony;  // room for every voice fluidsynth lists
constexpr int kStartQuartersPerMinute = 120;
// The render of a piece of up to six minutes is kept where it starts, not moved as it grows:
// the room is taken at the start, and the system gives it memory only as it fills.
constexpr int64_t kRoomSeconds = 360;
constexpr int kTicksPerQuarter = 24;
// fluidsynth computes its voices 64 frames at a time; a change to a voice takes effect at
// the next of these blocks.
constexpr int64_t kSynthBlockFrames = 64;
// A release falls at an even rate in decibels, by 96 dB in the release time that the
// soundfont gives the note (its generator 'volEnvRelease', in timecents), whatever the level
// it starts from; so that 60 dB after its loudest a note is silent at the latest
// 60/96 of that time after its end.
constexpr double kReleaseRangeDb = 96;
constexpr double kReleaseFloorDb = 60;  // kReleaseFloor
// While other notes are held, a release is covered by them sooner: it fades out 40 dB under
// its note. A release with nothing held beside it, as at the end of the piece or in a rest of
// the whole band, rings on to the floor above.
constexpr double kCoveredFloorDb = 40;  // kCoveredFloor
// The fade: the note's attenuation rises by 3 dB a block, 12 steps in 17 ms at 44.1 kHz,
// each step a change 51 dB and more under the note (71 dB where nothing else is held); at
// -96 dB its voices end.
constexpr float kFadeStepCentibels = 30;
constexpr int kFadeSteps = 12;
constexpr float kEndAtOnceTimecents = -12000;

// The synthesiser's settings, fixed so that a render depends on its input alone (README
// lists them): no reverb and no chorus, one thread, the samples of a preset loaded when a
// channel first selects it. At most 64 voices sound at once (a note of a stereo instrument
// takes two); past that the synthesiser ends the quietest voices in their release first,
// which keeps a dense arrangement within its time with no difference one can hear (the
// songbook's densest tune changes by less than -70 dB). The samples are interpolated
// linearly: a third less time than the fourth-order default, and the difference between
// the two lies 50 dB under the music.
void fixSettings(fluid_settings_t* settings, int rate) {
  fluid_settings_setnum(settings, "synth.sample-rate", rate);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings, "synth.polyphony", kPolyphony);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_settings_setnum(settings, "synth.gain", 0.5);
  fluid_settings_setstr(settings, "synth.midi-bank-select", "gm");
  fluid_settings_setint(settings, "synth.lock-memory", 0);
}

// fluidsynth's own messages would go to the terminal; kztr reports its failures itself.
void quietLog() {
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) {
    fluid_set_log_function(level, nullptr, nullptr);
  }
}

// The order of the heap of fading notes: the earliest step on top.
constexpr auto kSooner = [](const auto& a, const auto& b) {
  if (a.frame != b.frame) return a.frame > b.frame;
  if (a.id != b.id) return a.id > b.id;
  return a.release > b.release;
};

// The order of the heap of pending events: the earliest on top.
constexpr auto kLater = [](const auto& a, const auto& b) {
  if (a.tick != b.tick) return a.tick > b.tick;
  if (a.kind != b.kind) return a.kind > b.kind;
  return a.order > b.order;
};

}  // namespace

struct Renderer::Synth {
  fluid_settings_t* settings = nullptr;  // fluidsynth's settings, owned
  fluid_synth_t* synth = nullptr;        // the synthesiser, owned
  ~Synth() {
    if (synth != nullptr) delete_fluid_synth(synth);
    if (settings != nullptr) delete_fluid_settings(settings);
  }
};

Renderer::Renderer(const RenderSettings& settings)
    : rate_(settings.sampleRate),
      synth_(std::make_unique<Synth>()),
      tempos_{TempoSpan{0, kStartQuartersPerMinute, 0}},
      sounding_(static_cast<std::size_t>(kChannels * kPitches), 0) {
  quietLog();
  samples_.reserve(static_cast<std::size_t>(2 * kRoomSeconds * rate_));
  synth_->settings = new_fluid_settings();
  if (synth_->settings == nullptr) throw AudioError{"KZTR fatal error: no synthesiser.\n"};
  fixSettings(synth_->settings, rate_);
  synth_->synth = new_fluid_synth(synth_->settings);
  if (synth_->synth == nullptr) throw AudioError{"KZTR fatal error: no synthesiser.\n"};
  fluid_synth_set_interp_method(synth_->synth, -1, FLUID_INTERP_LINEAR);
  if (fluid_synth_sfload(synth_->synth, settings.soundfont.c_str(), 1) == FLUID_FAILED) {
    throw AudioError{"KZTR fatal error: cannot load soundfont " + settings.soundfont + ".\n"};
  }
}

Renderer::~Renderer() = default;

int64_t Renderer::frameAt(EventTick tick) const {
  auto span = std::upper_bound(tempos_.begin(), tempos_.end(), tick,
                               [](EventTick t, const TempoSpan& s) { return t < s.tick; });
  const TempoSpan& s = *std::prev(span);
  return static_cast<int64_t>(std::floor(exactFrameAt(s, tick)));
}

// Frames = ticks * 60 s * rate / (24 ticks * quarters per minute), with its fraction, so
// that the spans of many tempo changes add up without rounding.
double Renderer::exactFrameAt(const TempoSpan& span, EventTick tick) const {
  return span.frame + static_cast<double>(tick - span.tick) * 60 * rate_ /
                          (kTicksPerQuarter * span.quartersPerMinute);
}

void Renderer::note(const NoteEvent& e) {
  if (e.channel < 1 || e.channel > kChannels || e.pitch < 0 || e.pitch >= kPitches) return;
  if (e.length <= 0) return;
  int velocity = std::clamp(e.velocity, 1, 127);
  pending_.push_back(Pending{e.start, Kind::kNoteOn, order_++, e.channel, e.pitch, velocity, 0});
  std::push_heap(pending_.begin(), pending_.end(), kLater);
  pending_.push_back(
      Pending{e.start + e.length, Kind::kNoteOff, order_++, e.channel, e.pitch, 0, 0});
  std::push_heap(pending_.begin(), pending_.end(), kLater);
}

void Renderer::setting(const SettingEvent& e) {
  // Voice n plays on channel n (M10, the rhythm, on the percussion channel 10).
  if (e.voice < 1 || e.voice > kChannels) return;
  pending_.push_back(Pending{e.tick, Kind::kSetting, order_++, e.voice, e.value, 0, e.letter});
  std::push_heap(pending_.begin(), pending_.end(), kLater);
}

void Renderer::tempo(const TempoEvent& e) {
  if (e.quartersPerMinute <= 0) return;
  auto span = std::upper_bound(tempos_.begin(), tempos_.end(), e.tick,
                               [](EventTick t, const TempoSpan& s) { return t < s.tick; });
  double frame = exactFrameAt(*std::prev(span), e.tick);
  // Changes come in time order; a second change at one tick replaces the first.
  while (tempos_.size() > 1 && tempos_.back().tick >= e.tick) tempos_.pop_back();
  if (tempos_.back().tick >= e.tick) {
    tempos_.back().quartersPerMinute = e.quartersPerMinute;
    return;
  }
  tempos_.push_back(TempoSpan{e.tick, e.quartersPerMinute, frame});
}

void Renderer::flush(const FlushEvent& e) {
  playUntil(e.upTo, false);
  renderTo(frameAt(e.upTo));
}

void Renderer::pieceEnd(const PieceEndEvent& e) {
  playUntil(std::numeric_limits<EventTick>::max(), true);
  pieceEndFrame_ = std::max(frameAt(e.endTick), static_cast<int64_t>(samples_.size() / 2));
  renderTo(pieceEndFrame_);
  // The release: the notes still sounding ring on until they die away.
  int64_t limit =
      std::max(pieceEndFrame_, lastOffFrame_ + static_cast<int64_t>(kMaxReleaseSeconds * rate_));
  for (int64_t at = pieceEndFrame_; at < limit; at += kTailBlockFrames) {
    if (fluid_synth_get_active_voice_count(synth_->synth) == 0) break;
    renderTo(std::min(limit, at + kTailBlockFrames), false);
    auto from = static_cast<std::size_t>(2 * at);
    if (samplePeak(samples_.data() + from, samples_.size() - from) < loudest_ * kReleaseFloor) {
      samples_.resize(static_cast<std::size_t>(2 * at));
      break;
    }
  }
  fadeOut(std::min<int64_t>(kTailBlockFrames,
                            static_cast<int64_t>(samples_.size() / 2) - pieceEndFrame_));
}

// The last `frames` frames fall linearly to silence.
void Renderer::fadeOut(int64_t frames) {
  if (frames <= 0) return;
  std::size_t first = samples_.size() - static_cast<std::size_t>(2 * frames);
  for (int64_t i = 0; i < frames; ++i) {
    float gain = static_cast<float>(frames - 1 - i) / static_cast<float>(frames);
    samples_[first + 2 * i] *= gain;
    samples_[first + 2 * i + 1] *= gain;
  }
}

// Plays the pending events before `tick` (or at it too), each at its frame.
void Renderer::playUntil(EventTick tick, bool inclusive) {
  while (!pending_.empty()) {
    const Pending& next = pending_.front();
    if (next.tick > tick || (!inclusive && next.tick == tick)) break;
    renderTo(frameAt(next.tick));
    Pending event = next;
    std::pop_heap(pending_.begin(), pending_.end(), kLater);
    pending_.pop_back();
    dispatch(event);
  }
}

void Renderer::dispatch(const Pending& event) {
  int channel = event.channel - 1;
  int& open = sounding_[static_cast<std::size_t>(channel) * kPitches +
                        static_cast<std::size_t>(event.value)];
  fluid_synth_t* synth = synth_->synth;
  switch (event.kind) {
    case Kind::kNoteOn:
      // A note struck again while it sounds starts anew; it ends with the last of its ends.
      if (open > 0) noteOff(channel, event.value);
      ++open;
      ++held_;
      fluid_synth_noteon(synth, channel, event.value, event.velocity);
      return;
    case Kind::kNoteOff:
      lastOffFrame_ = std::max(lastOffFrame_, frameAt(event.tick));
      if (open == 0) return;
      --held_;
      if (--open > 0) return;
      noteOff(channel, event.value);
      return;
    case Kind::kSetting:
      break;
  }
  int value = event.value;
  switch (event.letter) {
    case 'I':
      if (value >= 1 && value <= 128) fluid_synth_program_change(synth, channel, value - 1);
      return;
    case 'V':
      if (value >= 0 && value <= 127) fluid_synth_cc(synth, channel, 7, value);
      return;
    case 'P':
      if (value >= 0 && value <= 127) fluid_synth_cc(synth, channel, 10, value);
      return;
    default:
      return;
  }
}

// Ends the note, and puts the voices it releases among the fading ones.
void Renderer::noteOff(int channel, int pitch) {
  std::array<fluid_voice_t*, kVoiceList> voices{};
  fluid_synth_get_voicelist(synth_->synth, voices.data(), kVoiceList, -1);
  auto* end = std::find(voices.begin(), voices.end(), nullptr);
  end = std::remove_if(voices.begin(), end, [&](fluid_voice_t* v) {
    return fluid_voice_get_channel(v) != channel || fluid_voice_get_key(v) != pitch ||
           fluid_voice_is_on(v) == 0;
  });
  fluid_synth_noteoff(synth_->synth, channel, pitch);
  const auto now = static_cast<int64_t>(samples_.size() / 2);
  for (auto* v = voices.begin(); v != end; ++v) {
    if (fluid_voice_is_on(*v) != 0) continue;
    unsigned int id = fluid_voice_get_id(*v);
    float release = fluid_voice_gen_get(*v, GEN_VOLENVRELEASE);
    if (std::any_of(fading_.begin(), fading_.end(),
                    [&](const Fading& f) { return f.id == id && f.release == release; }))
      continue;
    // On fluidsynth's blocks, so that the steps of the voices fading together fall together.
    const double releaseFrames = std::exp2(static_cast<double>(release) / 1200) * rate_;
    auto fallenBy = [&](double db) {
      auto after = static_cast<int64_t>(releaseFrames * db / kReleaseRangeDb);
      return (now + after + kSynthBlockFrames - 1) / kSynthBlockFrames * kSynthBlockFrames;
    };
    fading_.push_back(Fading{fallenBy(kCoveredFloorDb), id, release, 0, fallenBy(kReleaseFloorDb)});
    std::push_heap(fading_.begin(), fading_.end(), kSooner);
  }
}

// Takes the steps of the fades due at `frame`.
void Renderer::fade(int64_t frame) {
  if (fading_.empty() || fading_.front().frame > frame) return;
  while (!fading_.empty() && fading_.front().frame <= frame) {
    std::pop_heap(fading_.begin(), fading_.end(), kSooner);
    Fading& f = fading_.back();
    if (f.step == 0 && held_ == 0 && f.uncovered > f.frame) {
      // Nothing held covers the release: it rings on to the floor.
      f.frame = f.uncovered;
      std::push_heap(fading_.begin(), fading_.end(), kSooner);
      continue;
    }
    std::array<fluid_voice_t*, kVoiceList> voices{};
    fluid_synth_get_voicelist(synth_->synth, voices.data(), kVoiceList, static_cast<int>(f.id));
    bool sounds = false;
    for (fluid_voice_t* v : voices) {
      if (v == nullptr) break;
      if (fluid_voice_get_id(v) != f.id || fluid_voice_is_on(v) != 0 ||
          fluid_voice_gen_get(v, GEN_VOLENVRELEASE) != f.release)
        continue;
      sounds = true;
      if (f.step < kFadeSteps) {
        fluid_voice_gen_incr(v, GEN_ATTENUATION, kFadeStepCentibels);
        fluid_voice_update_param(v, GEN_ATTENUATION);
      } else {
        fluid_voice_gen_set(v, GEN_VOLENVRELEASE, kEndAtOnceTimecents);
        fluid_voice_update_param(v, GEN_VOLENVRELEASE);
      }
    }
    if (!sounds || f.step == kFadeSteps) {
      fading_.pop_back();
      continue;
    }
    ++f.step;
    f.frame = (frame / kSynthBlockFrames + 1) * kSynthBlockFrames;
    std::push_heap(fading_.begin(), fading_.end(), kSooner);
  }
  // fluidsynth queues the changes to its voices and hands them to its renderer when a call
  // to the synthesiser returns, which fluid_synth_write_float does not do before it renders:
  // a call that changes nothing hands them on, so that they take effect at this block.
  fluid_synth_get_active_voice_count(synth_->synth);
}

// Renders up to `frame`, taking the fades' steps on the way; `measure` keeps the loudest
// sample.
void Renderer::renderTo(int64_t frame, bool measure) {
  for (auto have = static_cast<int64_t>(samples_.size() / 2); have < frame;
       have = static_cast<int64_t>(samples_.size() / 2)) {
    fade(have);
    synthesise(fading_.empty() ? frame : std::min(frame, fading_.front().frame), measure);
  }
}

void Renderer::synthesise(int64_t frame, bool measure) {
  int64_t have = static_cast<int64_t>(samples_.size() / 2);
  if (frame <= have) return;
  std::size_t start = samples_.size();
  samples_.resize(static_cast<std::size_t>(2 * frame));
  float* out = samples_.data() + start;
  for (int64_t left = frame - have; left > 0;) {
    int frames = static_cast<int>(std::min<int64_t>(left, 4096));
    fluid_synth_write_float(synth_->synth, frames, out, 0, 2, out, 1, 2);
    float* end = out + 2 * static_cast<std::ptrdiff_t>(frames);
    if (measure)
      loudest_ = std::max(loudest_, samplePeak(out, 2 * static_cast<std::size_t>(frames)));
    out = end;
    left -= frames;
  }
}

}  // namespace kztr
