// The synthesiser driven by events made up here: when notes sound, how the tempo places
// them, what the settings do, where the render ends, and that it is the same every time.
#include "audio/render.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <cmath>

#include "tests/audio/audio_support.h"

namespace kztr {
namespace {

using test::rmsDb;

constexpr int kRate = 22050;
constexpr double kSilent = -90;  // dBFS: below it a stretch counts as silent

// The frames of `seconds`.
std::size_t at(double seconds) {
  return static_cast<std::size_t>(seconds * kRate);
}

void play(Renderer& r, std::initializer_list<NoteEvent> notes, EventTick end) {
  for (const NoteEvent& n : notes) r.note(n);
  r.flush(FlushEvent{end});
  r.pieceEnd(PieceEndEvent{end});
}

TEST(Renderer, TheTempoTurnsTicksIntoFrames) {
  KZTR_NEED_SOUNDFONT(soundfont);
  Renderer r(RenderSettings{kRate, soundfont});
  EXPECT_EQ(r.frameAt(24), kRate / 2);  // a quarter at 120 to the minute
  r.tempo(TempoEvent{0, 60});
  EXPECT_EQ(r.frameAt(24), kRate);
  r.tempo(TempoEvent{96, 90});
  r.tempo(TempoEvent{96, 240});  // a second change at one tick replaces the first
  r.tempo(TempoEvent{120, 240});
  struct Case {
    EventTick tick;
    int64_t frame;
  };
  const Case cases[] = {{0, 0},
                        {96, 4 * kRate},
                        {108, 4 * kRate + kRate / 8},
                        {120, 4 * kRate + kRate / 4},
                        {144, 4 * kRate + kRate / 2}};
  for (const Case& c : cases) EXPECT_EQ(r.frameAt(c.tick), c.frame) << c.tick;
}

TEST(Renderer, ANoteSoundsFromItsStartAndTheRenderEndsWithItsRelease) {
  KZTR_NEED_SOUNDFONT(soundfont);
  Renderer r(RenderSettings{kRate, soundfont});
  // One second of rest, a half second of piano, and the piece ends with the note.
  play(r, {NoteEvent{1, 1, 48, 24, 60, 100}}, 72);
  const std::vector<float>& s = r.samples();
  EXPECT_EQ(r.pieceEndFrame(), static_cast<int64_t>(at(1.5)));
  EXPECT_LT(rmsDb(s, 0, at(0.99)), kSilent);
  EXPECT_GT(rmsDb(s, at(1.0), at(1.5)), -40);
  std::size_t frames = s.size() / 2;
  EXPECT_GT(frames, at(1.5)) << "the release is cut";
  EXPECT_LE(frames, at(1.5 + kMaxReleaseSeconds));
  // It ends where the release has died away: the last tenth of a second still sounds.
  EXPECT_GT(rmsDb(s, frames - at(0.1), frames), -110);
}

TEST(Renderer, ATempoSentLaterPlacesTheEndOfANoteThatSoundsAcrossIt) {
  KZTR_NEED_SOUNDFONT(soundfont);
  Renderer r(RenderSettings{kRate, soundfont});
  // An organ note (it sounds until released) of eight quarters; from the fourth on the
  // tempo halves, so it ends at 2 s + 4 s, and the piece at 10 s.
  r.setting(SettingEvent{1, 0, 'I', 20});
  r.note(NoteEvent{1, 1, 0, 192, 60, 100});
  r.flush(FlushEvent{96});
  r.tempo(TempoEvent{96, 60});
  r.flush(FlushEvent{192});
  r.pieceEnd(PieceEndEvent{288});
  const std::vector<float>& s = r.samples();
  EXPECT_EQ(r.pieceEndFrame(), static_cast<int64_t>(at(10)));
  EXPECT_GT(rmsDb(s, at(5.5), at(5.95)), -40);
  EXPECT_LT(rmsDb(s, at(6.5), at(10)), kSilent);
}

TEST(Renderer, ANoteStruckAgainWhileItSoundsRingsUntilItsLastEnd) {
  KZTR_NEED_SOUNDFONT(soundfont);
  Renderer r(RenderSettings{kRate, soundfont});
  r.setting(SettingEvent{1, 0, 'I', 20});
  // The first ends at 2 s, inside the second, which ends at 3 s.
  play(r, {NoteEvent{1, 1, 0, 96, 60, 100}, NoteEvent{1, 1, 48, 96, 60, 100}}, 192);
  const std::vector<float>& s = r.samples();
  EXPECT_GT(rmsDb(s, at(2.1), at(2.9)), -40);
  EXPECT_LT(rmsDb(s, at(3.5), at(4)), kSilent);
}

TEST(Renderer, SettingsAtATickComeBeforeItsNotes) {
  KZTR_NEED_SOUNDFONT(soundfont);
  struct Case {
    const char* what;
    std::vector<SettingEvent> settings;
    int voice;
    bool sounds;
  };
  const Case cases[] = {
      {"volume 0 silences the voice", {{1, 0, 'V', 0}}, 1, false},
      {"volume 0 of another voice", {{2, 0, 'V', 0}}, 1, true},
      {"volume 0 from the second beat on", {{1, 0, 'V', 100}, {1, 24, 'V', 0}}, 1, true},
      {"the rhythm voice strikes drums", {}, 10, true},
  };
  for (const Case& c : cases) {
    Renderer r(RenderSettings{kRate, soundfont});
    for (const SettingEvent& e : c.settings) r.setting(e);
    play(r, {NoteEvent{c.voice, c.voice, 0, 12, 38, 100}}, 48);
    EXPECT_EQ(rmsDb(r.samples(), 0, at(0.25)) > kSilent, c.sounds) << c.what;
  }
  // Pan 0 puts a voice on the left alone.
  Renderer r(RenderSettings{kRate, soundfont});
  r.setting(SettingEvent{1, 0, 'P', 0});
  play(r, {NoteEvent{1, 1, 0, 24, 60, 100}}, 24);
  double left = 0;
  double right = 0;
  for (std::size_t i = 0; i + 1 < r.samples().size(); i += 2) {
    left += std::fabs(r.samples()[i]);
    right += std::fabs(r.samples()[i + 1]);
  }
  EXPECT_GT(left, 100 * right);
}

// What fluidsynth renders of one note struck at frame 0 and ended at `end`, set up as the
// renderer sets it up, with nothing between it and the synthesiser.
std::vector<float> plainFluidsynth(const std::string& soundfont, int program, int pitch,
                                   int velocity, int end, int frames) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setint(settings, "synth.polyphony", 64);
  fluid_settings_setnum(settings, "synth.gain", 0.5);
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_LINEAR);
  fluid_synth_sfload(synth, soundfont.c_str(), 1);
  fluid_synth_program_change(synth, 0, program);
  std::vector<float> s(static_cast<std::size_t>(2 * frames));
  fluid_synth_noteon(synth, 0, pitch, velocity);
  fluid_synth_write_float(synth, end, s.data(), 0, 2, s.data(), 1, 2);
  fluid_synth_noteoff(synth, 0, pitch);
  fluid_synth_write_float(synth, frames - end, s.data() + 2 * end, 0, 2, s.data() + 2 * end, 1, 2);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return s;
}

TEST(Renderer, AReleasedNoteFadesOutOnce60DecibelsUnderItsLoudest) {
  KZTR_NEED_SOUNDFONT(soundfont);
  // Long releases, of notes that sound several samples each: strings, a pad, a vibraphone.
  // Each note sounds for a second; the piece goes on for eight, so that fluidsynth ends
  // every release by itself.
  const int instruments[] = {49, 90, 12};
  const std::size_t noteEnd = at(1);
  for (int instrument : instruments) {
    Renderer r(RenderSettings{kRate, soundfont});
    r.setting(SettingEvent{1, 0, 'I', instrument});
    play(r, {NoteEvent{1, 1, 0, 48, 60, 100}}, 384);
    const std::vector<float>& s = r.samples();
    std::vector<float> plain = plainFluidsynth(soundfont, instrument - 1, 60, 100,
                                               static_cast<int>(noteEnd), static_cast<int>(at(8)));
    ASSERT_EQ(s.size(), plain.size()) << instrument;
    float loudest = 0;
    for (float x : plain) loudest = std::max(loudest, std::fabs(x));
    // The note as fluidsynth renders it until its end, and in its release never more than
    // the release floor from it.
    std::size_t first = 0;
    while (first < s.size() && s[first] == plain[first]) ++first;
    EXPECT_GT(first, 2 * noteEnd) << instrument;
    double most = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
      most = std::max(most, std::fabs(double(s[i]) - plain[i]));
    EXPECT_LE(most, loudest * kReleaseFloor) << instrument;
    // The fade ends the note a good while before fluidsynth's release would end.
    auto silentFrom = s.size();
    while (silentFrom > 0 && s[silentFrom - 1] == 0) --silentFrom;
    auto soundsTo = plain.size();
    while (soundsTo > 0 && plain[soundsTo - 1] == 0) --soundsTo;
    EXPECT_LT(silentFrom, soundsTo - 2 * at(0.3)) << instrument;
    EXPECT_LT(soundsTo, s.size()) << instrument << ": fluidsynth's release is cut by the piece end";
  }
}

TEST(Renderer, AReleaseBesideAHeldNoteFadesOutOnce40DecibelsUnderItsLoudest) {
  KZTR_NEED_SOUNDFONT(soundfont);
  // Strings and a vibraphone: a note of a second, released while a note an octave above
  // it is held on another channel, and the same note alone.
  const std::size_t noteEnd = at(1);
  for (int instrument : {49, 12}) {
    auto render = [&](std::initializer_list<NoteEvent> notes) {
      Renderer r(RenderSettings{kRate, soundfont});
      r.setting(SettingEvent{1, 0, 'I', instrument});
      r.setting(SettingEvent{2, 0, 'I', instrument});
      play(r, notes, 384);
      return r.samples();
    };
    const NoteEvent note{1, 1, 0, 48, 60, 100};
    const NoteEvent held{2, 2, 0, 336, 72, 100};
    std::vector<float> both = render({note, held});
    std::vector<float> heldAlone = render({held});
    std::vector<float> alone = render({note});
    std::vector<float> plain = plainFluidsynth(soundfont, instrument - 1, 60, 100,
                                               static_cast<int>(noteEnd), static_cast<int>(at(8)));
    // Up to the held note's end: after it the renders' tails differ with their loudest.
    const std::size_t heldEnd = 2 * at(7);
    ASSERT_GE(both.size(), heldEnd) << instrument;
    ASSERT_GE(heldAlone.size(), heldEnd) << instrument;
    ASSERT_EQ(alone.size(), plain.size()) << instrument;
    float loudest = 0;
    for (float x : plain) loudest = std::max(loudest, std::fabs(x));
    // The note's part of the render: as fluidsynth renders it, never more than 40 dB under
    // the note away from it, and ended where the held note sounds on alone.
    double most = 0;
    std::size_t endsAt = 0;
    for (std::size_t i = 0; i < heldEnd; ++i) {
      double part = double(both[i]) - heldAlone[i];
      most = std::max(most, std::fabs(part - plain[i]));
      if (both[i] != heldAlone[i]) endsAt = i + 1;
    }
    EXPECT_LE(most, loudest * kCoveredFloor * 1.01) << instrument;
    EXPECT_GT(most, loudest * kReleaseFloor) << instrument << ": not faded before the floor";
    // Alone, the same note rings on to the floor.
    auto aloneEndsAt = alone.size();
    while (aloneEndsAt > 0 && alone[aloneEndsAt - 1] == 0) --aloneEndsAt;
    EXPECT_GT(endsAt, 2 * noteEnd) << instrument;
    EXPECT_LT(endsAt, aloneEndsAt) << instrument;
  }
}

TEST(Renderer, TheSameEventsGiveTheSameSamples) {
  KZTR_NEED_SOUNDFONT(soundfont);
  auto render = [&] {
    Renderer r(RenderSettings{kRate, soundfont});
    r.setting(SettingEvent{6, 0, 'I', 49});
    for (int i = 0; i < 16; ++i) {
      r.note(NoteEvent{1, 1, i * 12, 12, 60 + i % 8, 90});
      r.note(NoteEvent{6, 6, i * 12, 24, 48 + i % 5, 70});
      r.note(NoteEvent{10, 10, i * 12, 6, i % 2 == 0 ? 36 : 42, 100});
      if (i % 4 == 3) r.flush(FlushEvent{(i + 1) * 12});
    }
    r.pieceEnd(PieceEndEvent{216});
    return r.samples();
  };
  std::vector<float> first = render();
  EXPECT_GT(rmsDb(first, 0, first.size() / 2), -40);
  EXPECT_TRUE(first == render());
}

TEST(Renderer, ASoundfontThatCannotBeLoadedIsAnError) {
  try {
    Renderer r(RenderSettings{kRate, "/nonexistent/none.sf2"});
    FAIL() << "no error";
  } catch (const AudioError& e) {
    EXPECT_EQ(e.message, "KZTR fatal error: cannot load soundfont /nonexistent/none.sf2.\n");
  }
}

}  // namespace
}  // namespace kztr
