// The synthesiser of the audio output: a Sink that plays the performance's events on
// libfluidsynth's synthesiser, driven directly, and keeps the samples it renders, block by
// block, up to each flush. No MIDI file is made on the way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outputs/sink.h"

namespace kztr {

inline constexpr int kDefaultSampleRate = 44100;
inline constexpr int kMinSampleRate = 8000;
inline constexpr int kMaxSampleRate = 192000;
// The longest the notes that sound at the end of the piece may ring on after it.
inline constexpr double kMaxReleaseSeconds = 4.0;
// A release has died away once a block of the tail peaks this far below the loudest sample
// of the render (-60 dB): under the music's noise floor, and in the loudness measure below
// its gate.
inline constexpr float kReleaseFloor = 1e-3F;
// How far a release falls under its note before it fades out while other notes are held.
inline constexpr float kCoveredFloor = 1e-2F;  // -40 dB

// What the synthesiser cannot do: a soundfont it cannot load, a synthesiser it cannot make.
struct AudioError {
  std::string message;  // a whole message, ending with a newline
};

struct RenderSettings {
  int sampleRate = kDefaultSampleRate;  // frames per second
  std::string soundfont;                // path of the General MIDI soundfont
};

// Renders stereo float samples, interleaved (left, right), at the settings' rate. A voice's
// instrument, volume and pan ('I', 'V', 'P') take effect at their tick; the tempo turns ticks
// into frames. The samples end where the piece ends or, when notes ring on after the end,
// where their release has died away, at most kMaxReleaseSeconds later; the last block of a
// release fades out, so that the cut makes no click. A released note is faded out once its
// release has fallen kReleaseFloor under the note at its loudest, where it has died away
// as well: the soundfonts' releases fall to -96 dB, and the synthesiser would go on
// computing their last 36 dB, a third of each release, for nothing one could hear. While
// other notes are held the release is covered by them, and fades out once it has fallen
// 40 dB (kCoveredFloor): in a band's stabs the releases are most of the synthesiser's work.
class Renderer : public Sink {
 public:
  // Throws AudioError when the synthesiser cannot be made or the soundfont not loaded.
  explicit Renderer(const RenderSettings& settings);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void note(const NoteEvent& e) override;
  void setting(const SettingEvent& e) override;
  void tempo(const TempoEvent& e) override;
  void flush(const FlushEvent& e) override;
  void pieceEnd(const PieceEndEvent& e) override;

  const std::vector<float>& samples() const { return samples_; }
  // After pieceEnd, for the loudness pass to work on.
  std::vector<float>& samples() { return samples_; }
  int sampleRate() const { return rate_; }
  // The frame at which the piece's last measure ends (the rest is release).
  int64_t pieceEndFrame() const { return pieceEndFrame_; }

  // The frame at which a tick falls, by the tempo changes received so far.
  int64_t frameAt(EventTick tick) const;

 private:
  struct Synth;
  // What happens at a tick, in the order played there: ends, then settings, then starts.
  enum class Kind : uint8_t { kNoteOff, kSetting, kNoteOn };
  struct Pending {
    EventTick tick = 0;  // when
    Kind kind = Kind::kNoteOn;
    uint64_t order = 0;  // arrival number, so that ties play in the order they came
    int channel = 0;     // MIDI channel from 1
    int value = 0;       // pitch, or the setting's value
    int velocity = 0;    // of a start
    char letter = 0;     // of a setting
  };
  // The voices of a released note that share a release time (a note may sound several
  // samples, each with its own), and the frame of the next step of their fade.
  struct Fading {
    int64_t frame = 0;      // when the step is taken
    unsigned int id = 0;    // fluidsynth's number of the note, shared by its voices
    float release = 0;      // the voices' release time, timecents
    int step = 0;           // the steps taken so far
    int64_t uncovered = 0;  // where the fade starts when no note is held beside the release
  };
  struct TempoSpan {
    EventTick tick = 0;         // where the tempo starts
    int quartersPerMinute = 0;  // the tempo
    double frame = 0;           // the frame at `tick`, with its fraction
  };

  double exactFrameAt(const TempoSpan& span, EventTick tick) const;
  void renderTo(int64_t frame, bool measure = true);
  void synthesise(int64_t frame, bool measure);
  void noteOff(int channel, int pitch);
  void fade(int64_t frame);
  void fadeOut(int64_t frames);
  void dispatch(const Pending& event);
  void playUntil(EventTick tick, bool inclusive);

  int rate_ = kDefaultSampleRate;  // frames per second; the settings
  std::unique_ptr<Synth> synth_;   // fluidsynth's settings, synthesiser and soundfont
  std::vector<Pending> pending_;   // a heap of the starts, ends and settings not yet played
  uint64_t order_ = 0;             // arrival number of the next pending event, for ties
  std::vector<TempoSpan> tempos_;  // the tempo map so far, from tick 0
  std::vector<Fading> fading_;     // a heap of the released notes' fades, the next step on top
  std::vector<float> samples_;     // rendered frames, left and right interleaved
  std::vector<int> sounding_;      // notes started and not yet ended, by channel and pitch
  int held_ = 0;                   // notes started and not yet ended, on every channel
  int64_t lastOffFrame_ = 0;       // the frame of the last note's end played
  int64_t pieceEndFrame_ = 0;      // the end of the last measure, set by pieceEnd
  float loudest_ = 0;              // the highest sample rendered, by renderTo
};

}  // namespace kztr
