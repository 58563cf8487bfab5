// Turning bars into timed notes. Each voice walks its bars in file order: the notes that
// counting found sound at their ticks within the bar's slot, pitched as degrees of the key
// in force with the voice's octave level, or, in M10, as drums; the parameter groups set
// the sound of the voice and the tempo and time signature of the piece.
#include "play/timing.h"

#include <algorithm>
#include <climits>

#include "bar/params.h"
#include "base/text.h"
#include "play/lyrics.h"
#include "play/params.h"

namespace kztr {

namespace {

constexpr int kDegreeSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kStartVolume = 100;
constexpr int kStartPan = 64;
constexpr int kMinTempo = 20;
constexpr int kMaxTempo = 300;
constexpr int kMaxOctaveShift = 5;
constexpr int kMaxNote = 127;

// MIDI note of degree 1 of the key of C at the voice's level 0.
int levelZeroNote(int voice) {
  switch (voiceGroup(voice)) {
    case VoiceGroup::kMelody:
      return 60;
    case VoiceGroup::kChord:
      return 48;
    default:
      return voice == kFirstBassVoice ? 36 : 24;
  }
}

// The level a pattern letter A to G resets a voice to, as the generators count it.
int homeLevel(int voice) {
  return voice == kFirstBassVoice ? 1 : 0;
}

int startLevel(int voice) {
  return voice == kLastBassVoice ? 1 : 0;
}

// General MIDI drum of a rhythm character; 0 for silence.
int drumNote(char c) {
  switch (upperAscii(c)) {
    case '1':
      return 36;
    case '2':
      return 38;
    case '3':
      return 42;
    case '4':
      return 46;
    case '5':
      return 41;
    case '6':
      return 48;
    case '7':
      return 49;
    case 'W':
      return 51;
    case 'X':
      return 42;
    case 'Y':
      return 39;
    default:
      return 0;
  }
}

using VoiceState = VoiceLevel;

// The walk through one bar of one voice.
struct BarWalk {
  const PlayLine& line;
  const PlayBar& bar;
  const std::vector<CountedNote>& notes;  // the bar's, as counted
  VoiceState& voice;
  VoicePart& part;
  Performance& piece;  // the tempo, meter and key changes go to its lists, as given
  std::vector<PlayWarning>& warnings;
  PieceTick startTick = 0;  // where the bar starts
  PieceTick endTick = 0;    // where its slot ends
  int8_t key = kKeyOfC;     // key in force at the walk's position
  int8_t fifths = 0;        // its key signature
  int accidental = 0;       // '#' or '@' waiting for its note
  std::size_t next = 0;     // the next counted note of the bar
  int sounding = -1;        // index in part.notes of the note a '-' would hold, or -1
  std::size_t mark = 0;     // characters that are no spaces in front of the one being read
  bool ties = false;        // `.ties`: notes are held over the bar line and tied by '~'
  bool minorKeys = false;   // `.minor`: `6=` names a minor key
};

void warn(BarWalk& w, std::string_view message, char character, std::size_t offset = 0) {
  w.warnings.push_back(
      PlayWarning{w.line.number, w.bar.number, message, character, w.bar.at, w.mark + offset});
}

bool isRhythm(const BarWalk& w) {
  return w.line.voice == kRhythmVoice;
}

PieceTick slotEnd(const BarWalk& w) {
  return w.endTick;
}

// Where the walk stands in time: the end of the last note passed, within the bar's slot. A
// bar longer than its slot is cut at the slot's end, and what stands in the part cut off
// takes effect there, never inside the next bar or past the end of the piece.
PieceTick walkTick(const BarWalk& w) {
  if (w.next == 0) return w.startTick;
  const CountedNote& last = w.notes[w.next - 1];
  return std::min(w.startTick + last.start + last.length, slotEnd(w));
}

// The MIDI note of a degree digit; it may lie outside the MIDI range.
int pitchOf(const BarWalk& w, char digit, int accidental) {
  int tonic = (w.key + 7) % 12;
  int octave = 12 * (w.voice.level + w.voice.octaveShift);
  return levelZeroNote(w.line.voice) + octave + tonic + kDegreeSemitones[digit - '1'] + accidental;
}

void holdNote(BarWalk& w, const CountedNote& hold) {
  if (w.sounding < 0) return;
  TimedNote& held = w.part.notes[static_cast<std::size_t>(w.sounding)];
  PieceTick end = std::min(w.startTick + hold.start + hold.length, slotEnd(w));
  held.length = std::max(held.length, end - held.start);
}

void playNote(BarWalk& w, const CountedNote& counted, char c) {
  if (counted.hold) {
    holdNote(w, counted);
    return;
  }
  const bool tied = w.voice.tied;
  const int tiedFrom = w.sounding;
  w.voice.tied = false;
  w.sounding = -1;
  int accidental = w.accidental;
  w.accidental = 0;
  // Rests, and W, X and Y in a pitched voice, take their time in silence.
  bool sounds = isRhythm(w) ? drumNote(c) != 0 : c >= '1' && c <= '7';
  if (!sounds) return;
  int note = isRhythm(w) ? drumNote(c) : pitchOf(w, c, accidental);
  PieceTick start = w.startTick + counted.start;
  PieceTick end = std::min(start + counted.length, slotEnd(w));
  if (end <= start) return;
  if (note < 0 || note > kMaxNote) {
    warn(w, "note out of range", c);
    return;
  }
  // A note that a '~' ties to the same note before it is that note, sounding on.
  if (tied && tiedFrom >= 0) {
    TimedNote& held = w.part.notes[static_cast<std::size_t>(tiedFrom)];
    if (held.note == note && held.start + held.length == start) {
      held.length = end - held.start;
      w.sounding = tiedFrom;
      return;
    }
  }
  bool soft = c >= 'a' && c <= 'z';
  int velocity = !isRhythm(w) ? kPitchedVelocity : soft ? kSoftDrumVelocity : kDrumVelocity;
  w.part.notes.push_back(TimedNote{start, end - start, note, w.line.voice, velocity});
  w.sounding = static_cast<int>(w.part.notes.size()) - 1;
}

// A number within its range, or a warning naming the parameter.
bool numberIn(BarWalk& w, char letter, std::string_view value, int low, int high, int& number) {
  std::optional<int> read = readNumber(value);
  if (!read || *read < low || *read > high) {
    warn(w, "parameter value out of range", letter);
    return false;
  }
  number = *read;
  return true;
}

// A `6=` item under `.minor`: the minor key with that tonic, in its relative major.
void applyMinorKey(BarWalk& w, std::string_view value) {
  std::vector<std::size_t> refused;
  int8_t tonic = readKey(value, 0, refused);
  for (std::size_t i : refused) warn(w, "invalid/duplicated tronic character", value[i], 2 + i);
  if (tonic == 0) return;
  w.key = relativeMajor(tonic);
  w.fifths = minorKeyFifths(value, w.fifths);
  w.part.keys.push_back(SpelledKey{walkTick(w), w.fifths, true});
  if (w.line.master) w.piece.keys.push_back(KeySignature{w.startTick, w.key, true});
}

void applyItem(BarWalk& w, std::string_view text) {
  if (w.minorKeys && isMinorKeyItem(text) && text.size() > 2) {
    applyMinorKey(w, text.substr(2));
    return;
  }
  ParameterItem item = readParameterItem(text);
  if (!item.fault.empty()) {
    warn(w, item.fault, item.character, item.character != 0 ? 0 : 1);
    return;
  }
  int number = 0;
  switch (item.letter) {
    case '6':
      return;  // a minor key was read before the item
    case '1': {
      std::vector<std::size_t> refused;
      w.key = readKey(item.value, w.key, refused);
      w.fifths = keyFifths(item.value, w.fifths);
      w.part.keys.push_back(SpelledKey{walkTick(w), w.fifths});
      for (std::size_t i : refused) {
        warn(w, "invalid/duplicated tronic character", item.value[i], 2 + i);
      }
      // The master's key is the key of the piece from the start of the slot.
      if (w.line.master) w.piece.keys.push_back(KeySignature{w.startTick, w.key, false});
      return;
    }
    case 'T': {
      // Only the master voice gives the piece its time signature.
      if (!w.line.master) return;
      Meter meter;
      if (readMeter(item.value, meter) != MeterRead::kKnown) {
        warn(w, "time signature error", 0, 2);
        return;
      }
      w.piece.meters.push_back(MeterChange{w.startTick, meter.numerator, meter.denominator});
      return;
    }
    case 'S':
      if (numberIn(w, item.letter, item.value, kMinTempo, kMaxTempo, number)) {
        w.piece.tempos.push_back(TempoChange{w.startTick, number});
      }
      return;
    case 'I':
      if (numberIn(w, item.letter, item.value, 1, 128, number)) {
        w.part.settings.push_back(VoiceSetting{walkTick(w), 'I', number});
      }
      return;
    case 'V':
    case 'P':
      if (numberIn(w, item.letter, item.value, 0, 127, number)) {
        w.part.settings.push_back(VoiceSetting{walkTick(w), item.letter, number});
      }
      return;
    case 'O':
      if (numberIn(w, item.letter, item.value, -kMaxOctaveShift, kMaxOctaveShift, number)) {
        w.voice.octaveShift = number;
      }
      return;
    default:
      return;  // R, M and X mean nothing to the sound
  }
}

// A character between notes: accidentals and octave marks of pitched voices; the rest of
// the notation is passed over, and anything else is warned about. A ';' inside a bar is no
// comment mark (only one before the first separator is), and counting passes over it too.
void readMark(BarWalk& w, char c) {
  if (isRhythm(w)) return;
  switch (c) {
    case '~':
      if (!w.ties) break;
      w.voice.tied = w.sounding >= 0;
      return;
    case '#':
    case '@':
      w.accidental = c == '#' ? 1 : -1;
      return;
    case '+':
    case '_':
      w.voice.level += c == '+' ? 1 : -1;
      return;
    case ' ':
    case '/':
    case '.':
    case '-':
    case 'T':
    case '%':
    case ']':
    case ';':
      return;
    default:
      if (!isPatternLetter(c)) break;
      w.voice.level = homeLevel(w.line.voice);
      return;
  }
  warn(w, "unknown character", c);
}

void walkBar(BarWalk& w) {
  const std::string& text = w.bar.played();
  std::size_t nonSpaces = 0;  // characters that are no spaces in front of text[i]
  for (std::size_t i = 0; i < text.size(); nonSpaces += text[i] != ' ' ? 1 : 0, ++i) {
    w.mark = nonSpaces;
    if (w.next < w.notes.size() && w.notes[w.next].position == i) {
      playNote(w, w.notes[w.next++], text[i]);
      continue;
    }
    if (text[i] != '[') {
      readMark(w, text[i]);
      continue;
    }
    std::size_t close = text.find(']', i);
    if (close == std::string::npos) return;
    std::string list = parameterList(std::string_view(text).substr(i + 1, close - i - 1));
    for (std::string_view item : parameterItems(list)) {
      // The list drops only the group's spaces: its n-th character is the n-th one that is
      // no space after the '['.
      w.mark = nonSpaces + 1 + static_cast<std::size_t>(item.data() - list.data());
      if (!item.empty()) applyItem(w, item);
    }
    nonSpaces += 1 + (list.size() - 1);
    i = close;
  }
}

// Puts changes in order of ticks; of several at one tick the last given holds, and a change
// to the value already in force is dropped.
template <typename Change, typename Same>
std::vector<Change> inTickOrder(std::vector<Change> changes, Same same) {
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.tick < b.tick; });
  std::vector<Change> ordered;
  for (const Change& change : changes) {
    if (!ordered.empty() && ordered.back().tick == change.tick) ordered.pop_back();
    if (!ordered.empty() && same(ordered.back(), change)) continue;
    ordered.push_back(change);
  }
  return ordered;
}

}  // namespace

LinePerformer::LinePerformer(const ScoreForms& forms) : forms_(forms) {
  for (int v = 1; v <= kMaxVoiceId; ++v) states_[v].level = startLevel(v);
}

void LinePerformer::start(Performance& out) {
  for (int v = 1; v <= kMaxVoiceId; ++v) {
    std::vector<VoiceSetting>& settings = out.voices[v].settings;
    settings.insert(settings.begin(),
                    {VoiceSetting{0, 'I', defaultProgram(v)}, VoiceSetting{0, 'V', kStartVolume},
                     VoiceSetting{0, 'P', kStartPan}});
  }
  out.tempos.insert(out.tempos.begin(), TempoChange{});
  out.meters.insert(out.meters.begin(), MeterChange{});
  out.keys.insert(out.keys.begin(), KeySignature{});
}

void LinePerformer::play(const PlayLine& line, Performance& out, PieceTick notBefore) {
  VoiceState& voice = states_[line.voice];
  VoicePart& part = out.voices[line.voice];
  for (const PlayBar& bar : line.bars) {
    // A bar with a length but no slot was warned about and is not played.
    if (bar.ticks > 0 && bar.slot == kNoSlot) continue;
    if (bar.startTick < notBefore) throw NotStreamable{};
    part.keys.push_back(SpelledKey{bar.startTick, bar.startFifths, bar.startMinor});
    if (const BarSound* sound = soundOf(line, bar)) {
      for (const TimedNote& n : sound->notes) {
        part.notes.push_back(
            TimedNote{bar.startTick + n.start, n.length, n.note, n.channel, n.velocity});
      }
      voice.level = sound->levelAfter;
      continue;
    }
    BarWalk walk{line, bar, bar.notes(), voice, part, out, out.warnings};
    walk.startTick = bar.startTick;
    walk.endTick = bar.startTick + bar.slotTicks;
    walk.key = bar.startKey;
    walk.fifths = bar.startFifths;
    walk.ties = forms_.ties;
    walk.minorKeys = forms_.minor;
    // Under `.ties` the note sounding at the end of the voice's bar before is held on.
    if (walk.ties) walk.sounding = walk.voice.sounding;
    walkBar(walk);
    if (walk.ties) walk.voice.sounding = walk.sounding;
  }
}

const LinePerformer::BarSound* LinePerformer::soundOf(const PlayLine& line, const PlayBar& bar) {
  // Under `.ties` a bar may hold on the note of the bar before.
  if (forms_.ties || bar.counted == nullptr) return nullptr;
  const VoiceState& voice = states_[line.voice];
  const SoundKey key{bar.counted.get(), line.voice, bar.startKey, voice.level, voice.octaveShift};
  auto found = sounds_.find(key);
  if (found == sounds_.end()) {
    if (sounds_.size() >= kMostSounds) sounds_.clear();
    found = sounds_.emplace(key, soundOfBar(line, bar)).first;
  }
  const BarSound& sound = found->second;
  // A slot shorter than the bar's notes cuts them.
  if (!sound.plays || sound.reach > bar.slotTicks) return nullptr;
  return &sound;
}

LinePerformer::BarSound LinePerformer::soundOfBar(const PlayLine& line, const PlayBar& bar) {
  BarSound sound;
  sound.bar = bar.counted;
  for (const CountedNote& note : bar.notes()) {
    sound.reach = std::max(sound.reach, PieceTick{note.start} + note.length);
  }
  // A parameter group sets the sound of the voice or the piece where it stands.
  if (bar.played().find('[') != std::string::npos) {
    sound.plays = false;
    return sound;
  }
  VoiceState voice = states_[line.voice];
  scratch_.notes.clear();
  scratchWarnings_.clear();
  Performance piece;
  BarWalk walk{line, bar, bar.notes(), voice, scratch_, piece, scratchWarnings_};
  walk.startTick = 0;
  walk.endTick = INT64_MAX;
  walk.key = bar.startKey;
  walk.fifths = bar.startFifths;
  walk.minorKeys = forms_.minor;
  walkBar(walk);
  // A bar with something to warn about is walked each time it plays, for its warnings.
  sound.plays = scratchWarnings_.empty();
  sound.notes = scratch_.notes;
  sound.levelAfter = voice.level;
  return sound;
}

Performance performScore(const PlayScore& score) {
  Performance perf;
  perf.title = score.title;
  perf.credit = score.credit;
  perf.style = score.style;
  perf.endTick = score.endTick;
  LinePerformer performer(score.forms);
  performer.start(perf);
  for (const PlayLine& line : score.lines) performer.play(line, perf, INT64_MIN);
  // A voice's bars mostly come in the order they sound, so its notes are often in order.
  const auto byStart = [](const TimedNote& a, const TimedNote& b) { return a.start < b.start; };
  for (VoicePart& part : perf.voices) {
    if (!std::is_sorted(part.notes.begin(), part.notes.end(), byStart)) {
      std::stable_sort(part.notes.begin(), part.notes.end(), byStart);
    }
    part.keys = inTickOrder(part.keys, [](const SpelledKey& a, const SpelledKey& b) {
      return a.fifths == b.fifths && a.minor == b.minor;
    });
  }
  perf.tempos = inTickOrder(perf.tempos, [](const TempoChange& a, const TempoChange& b) {
    return a.quartersPerMinute == b.quartersPerMinute;
  });
  perf.meters = inTickOrder(perf.meters, [](const MeterChange& a, const MeterChange& b) {
    return a.numerator == b.numerator && a.denominator == b.denominator;
  });
  perf.keys = inTickOrder(perf.keys, [](const KeySignature& a, const KeySignature& b) {
    return a.key == b.key && a.minor == b.minor;
  });
  // A pickup: a first measure shorter than the time signature in force there.
  if (score.forms.pickup && !score.slots.empty()) {
    // The changes are in order of ticks, the one at tick 0 first.
    const MeterChange meter = perf.meters.empty() ? MeterChange{} : perf.meters.front();
    perf.pickup =
        score.slots.front().length < meter.numerator * 4 * kQuarterTicks / meter.denominator;
  }
  if (score.forms.lyrics) perf.lyrics = timeLyrics(score);
  return perf;
}

}  // namespace kztr
