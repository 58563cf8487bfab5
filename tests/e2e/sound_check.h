// The sound checker of the tests: it reads a score's chord line and the MIDI file that the
// player made of it, and measures whether the result sounds as an accompaniment should:
//   (a) at every onset of the chord voices, the chord voices sound exactly the pitch classes
//       of the chord symbol in force;
//   (b) the melody (M1) stays on top: how many of its onsets have a chord voice sounding
//       above it, or on the same MIDI note;
//   (c) the bass (M11) sounds below every chord voice at the onsets where both sound;
//   (d) the drums strike only the General MIDI notes of the drum map;
// and, beside these, the voices' lowest notes, whether the other melody voices stay under
// M1, and how many melody notes on the beat are tones of their chord. measureArrangement
// adds how the band plays: voice leading, unisons between chord voices, register, bass
// spacing, low-interval limits, chords sounding on over a chord that lacks them, velocity
// spread and accents, distinct drum bars and fills, and the ending. The chord symbols are
// read here from the score with a reader of the checker's own; only the bar lengths come
// from kztr's counting, so that the chords are placed on the ticks the player plays.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bar/count.h"
#include "base/kztr.h"
#include "play/smf_reader.h"

namespace kztr::test {

// The pitch classes that sound over a stretch of ticks.
struct ChordSpan {
  int start = 0;  // ticks, 24 to a quarter note
  int end = 0;
  std::set<int> pitchClasses;
  std::string symbol;  // as written, for messages
};

// One note of the MIDI file, in ticks.
struct HeardNote {
  int64_t start = 0;
  int64_t end = 0;
  int pitch = 0;
  int channel = 0;   // 1 to 16
  int velocity = 0;  // 1 to 127
};

struct SoundFigures {
  int chordOnsets = 0;      // (a) onsets of the chord voices
  int wrongChords = 0;      // (a) of them, with a pitch class the symbol lacks
  std::string firstWrong;   // (a) where the first one stands, and what sounded
  int thinChords = 0;       // (a) onsets sounding only some of the symbol's tones
  int melodyOnsets = 0;     // (b) onsets of M1
  int chordAbove = 0;       // (b) of them, with a chord voice sounding above the melody note
  int chordUnison = 0;      // (b) of them, with a chord voice on the melody note
  int bassOnsets = 0;       // (c) onsets where M11 and a chord voice both sound
  int bassNotBelow = 0;     // (c) of them, with M11 not below every chord voice
  int drumNotes = 0;        // (d) notes on channel 10
  int foreignDrums = 0;     // (d) of them, outside the drum map
  int lowestChord = 128;    // lowest note of M6 to M9
  int lowestBass = 128;     // lowest note of M11 and M12
  int voicesAboveTune = 0;  // onsets where M2 to M5 sound above a sounding M1 note
  int beatNotes = 0;        // M1 onsets on a beat (every 24 ticks of a bar) with a chord
  int beatChordTones = 0;   // of them, pitch classes of that beat's chord

  double percent(int part, int whole) const { return whole == 0 ? 0 : 100.0 * part / whole; }
  double abovePercent() const { return percent(chordAbove, melodyOnsets); }
  double unisonPercent() const { return percent(chordUnison, melodyOnsets); }
  double bassPercent() const { return percent(bassNotBelow, bassOnsets); }
  double chordTonePercent() const { return percent(beatChordTones, beatNotes); }
  std::string summary() const {
    char text[200];
    std::snprintf(text, sizeof text,
                  "chords %d/%d wrong, above %.1f%%, unison %.1f%%, bass %.1f%% not below, "
                  "drums %d/%d foreign, lowest chord %d, bass %d, beat chord tones %.0f%%",
                  wrongChords, chordOnsets, abovePercent(), unisonPercent(), bassPercent(),
                  foreignDrums, drumNotes, lowestChord, lowestBass, chordTonePercent());
    return text;
  }
};

namespace sound {

constexpr int kBeat = 24;
constexpr int kDrumMap[] = {36, 38, 39, 41, 42, 46, 48, 49, 51};

inline char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Pitch class of a letter A to G, -1 for any other character.
inline int letterClass(char c) {
  constexpr int classes[7] = {9, 11, 0, 2, 4, 5, 7};
  c = upper(c);
  return c >= 'A' && c <= 'G' ? classes[c - 'A'] : -1;
}

inline int wrap(int pitchClass) {
  return ((pitchClass % 12) + 12) % 12;
}

// The bars of a score line's text after its id, as the bar cursor hands them out.
inline std::vector<std::string> barsOf(std::string_view text) {
  std::vector<std::string> bars;
  std::size_t at = text.find_first_of("|:");
  while (at != std::string_view::npos) {
    at = text.find_first_not_of("|:", at);
    if (at == std::string_view::npos) break;
    std::size_t end = text.find_first_of("|:", at);
    bars.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    at = end;
  }
  return bars;
}

// The tonic that the `1=` items of a bar's parameter groups leave, starting from `tonic`;
// with `minor` (`.minor`), a `6=` item names the tonic of a minor key, whose relative major
// the degrees are read in.
inline int keyAfter(std::string_view bar, int tonic, bool minor = false) {
  for (std::size_t open = bar.find('['); open != std::string_view::npos;
       open = bar.find('[', open + 1)) {
    std::size_t close = bar.find(']', open);
    std::string group;
    for (char c : bar.substr(open + 1, close == std::string_view::npos ? close : close - open))
      if (c != ' ') group += c;
    for (std::size_t item = group.find('='); item != std::string::npos;
         item = group.find('=', item + 1)) {
      if (item == 0 || (item > 1 && group[item - 2] != ',')) continue;
      const char letterOfItem = group[item - 1];
      if (letterOfItem != '1' && !(minor && letterOfItem == '6')) continue;
      const int above = letterOfItem == '6' ? 3 : 0;
      --item;
      int letter = -1;
      int accidental = 0;
      for (std::size_t i = item + 2;
           i < group.size() && group[i] != ',' && group[i] != '>' && group[i] != ']'; ++i) {
        if (letter < 0 && letterClass(group[i]) >= 0) letter = letterClass(group[i]);
        if (accidental == 0 && (group[i] == '#' || group[i] == '@'))
          accidental = group[i] == '#' ? 1 : -1;
      }
      if (letter >= 0) tonic = wrap(letter + accidental + above);
      ++item;
    }
  }
  return tonic;
}

// The pitch classes above the root of a chord named as lead sheets write it (`.chords
// modern`), by the suffix after the root; none for a suffix that names no chord.
inline std::optional<std::vector<int>> leadSheetSteps(std::string_view suffix) {
  static const std::vector<std::pair<std::vector<std::string_view>, std::vector<int>>> kChords = {
      {{"", "M", "maj"}, {0, 4, 7}},
      {{"m", "min", "-"}, {0, 3, 7}},
      {{"7"}, {0, 4, 7, 10}},
      {{"maj7", "M7", "ma7"}, {0, 4, 7, 11}},
      {{"m7", "min7", "-7"}, {0, 3, 7, 10}},
      {{"mMaj7", "mM7", "m(maj7)"}, {0, 3, 7, 11}},
      {{"dim", "o"}, {0, 3, 6}},
      {{"dim7", "o7"}, {0, 3, 6, 9}},
      {{"m7b5", "-7b5", "min7b5"}, {0, 3, 6, 10}},
      {{"aug", "+"}, {0, 4, 8}},
      {{"7#5", "+7", "aug7"}, {0, 4, 8, 10}},
      {{"sus4", "sus"}, {0, 5, 7}},
      {{"sus2"}, {0, 2, 7}},
      {{"7sus4", "7sus"}, {0, 5, 7, 10}},
      {{"6"}, {0, 4, 7, 9}},
      {{"m6", "min6", "-6"}, {0, 3, 7, 9}},
      {{"9"}, {0, 4, 7, 10, 14}},
      {{"m9", "min9", "-9"}, {0, 3, 7, 10, 14}},
      {{"maj9", "M9"}, {0, 4, 7, 11, 14}},
      {{"add9", "add2"}, {0, 4, 7, 14}},
      {{"7b9"}, {0, 4, 7, 10, 13}},
      {{"11"}, {0, 4, 7, 10, 14, 17}},
      {{"13"}, {0, 4, 7, 10, 14, 21}},
  };
  for (const auto& [names, steps] : kChords) {
    for (std::string_view name : names) {
      if (name == suffix) return steps;
    }
  }
  return std::nullopt;
}

// Reads chord names as lead sheets write them, one word a beat: a root letter and its
// accidental after it (a degree and its accidental before it on an `AR` line), a suffix, and
// perhaps a slash bass, which the chord voices do not play.
struct LeadSheetReader {
  std::string bar;
  std::size_t at = 0;
  bool degrees = false;

  // The next name, its root and its pitch classes above the root; none at the end of the bar.
  // A name that names no chord leaves the chord in force: root -1.
  std::optional<std::pair<std::string, std::pair<int, std::vector<int>>>> next() {
    while (at < bar.size() && bar[at] == ' ') ++at;
    if (at >= bar.size()) return std::nullopt;
    std::size_t end = std::min(bar.find(' ', at), bar.size());
    std::string word = bar.substr(at, end - at);
    at = end;
    auto accidental = [](char c) { return c == '#' ? 1 : c == 'b' || c == '@' ? -1 : 0; };
    std::size_t i = 0;
    int root = -1;
    if (degrees) {
      int shift = word.empty() ? 0 : accidental(word[0]);
      if (shift != 0) ++i;
      constexpr int major[7] = {0, 2, 4, 5, 7, 9, 11};
      if (i < word.size() && word[i] >= '1' && word[i] <= '7')
        root = major[word[i++] - '1'] + shift;
    } else if (!word.empty() && word[0] >= 'A' && word[0] <= 'G') {
      root = letterClass(word[i++]);
      if (i < word.size() && accidental(word[i]) != 0) root += accidental(word[i++]);
    }
    std::string suffix = word.substr(std::min(i, word.size()));
    suffix = suffix.substr(0, suffix.find('/'));
    std::optional<std::vector<int>> steps = leadSheetSteps(suffix);
    if (root < 0 || !steps) return std::make_pair(word, std::make_pair(-1, std::vector<int>{}));
    return std::make_pair(word, std::make_pair(root, *steps));
  }
};

// Reads chord symbols one beat at a time from a chord bar: a root (a letter, or a degree
// on an `AR` line), an accidental before or after it, and a quality letter that ends it.
struct SymbolReader {
  std::string bar;
  std::size_t at = 0;
  bool degrees = false;

  // The next symbol's root and quality, or none when the bar holds no further symbol.
  std::optional<std::pair<std::string, std::pair<int, char>>> next() {
    while (at < bar.size() && bar[at] == ' ') ++at;
    int root = -1;
    int accidental = 0;
    std::string written;
    while (at < bar.size()) {
      char c = upper(bar[at++]);
      written += c;
      bool isRoot = degrees ? c >= '1' && c <= '7' : letterClass(c) >= 0;
      if (isRoot) {
        constexpr int major[7] = {0, 2, 4, 5, 7, 9, 11};
        root = degrees ? major[c - '1'] : letterClass(c);
      } else if (c == '#' || c == '@') {
        accidental = c == '#' ? 1 : -1;
      } else if (c == ' ') {
        if (root >= 0) break;
      } else if (std::string_view("MSIUN").find(c) != std::string_view::npos && root >= 0) {
        return std::make_pair(written, std::make_pair(root + accidental, c));
      }
    }
    if (root < 0) return std::nullopt;
    if (!written.empty() && written.back() == ' ') written.pop_back();
    return std::make_pair(written, std::make_pair(root + accidental, ' '));
  }
};

inline std::set<int> chordClasses(int root, char quality) {
  std::vector<int> steps;
  switch (quality) {
    case 'M':
      steps = {0, 3, 7};
      break;
    case 'S':
      steps = {0, 4, 7, 10};
      break;
    case 'I':
      steps = {0, 3, 6};
      break;
    case 'U':
      steps = {0, 4, 8};
      break;
    case 'N':
      steps = {0, 3, 7, 10};
      break;
    default:
      steps = {0, 4, 7};
  }
  std::set<int> classes;
  for (int s : steps) classes.insert(wrap(root + s));
  return classes;
}

// Voice number of a score line (1 to 12), 0 for the chord line, -1 for anything else.
inline int lineVoice(std::string_view line, bool& degrees) {
  std::size_t sep = line.find_first_of("|:");
  std::size_t comment = line.find(';');
  if (sep == std::string_view::npos || (comment != std::string_view::npos && comment < sep))
    return -1;
  std::string id;
  for (char c : line.substr(0, sep))
    if (c != ' ') id += upper(c);
  if (id == "A" || id == "AA") {
    degrees = false;
    return 0;
  }
  if (id == "AR") {
    degrees = true;
    return 0;
  }
  if (id == "M") return 1;
  if (id.size() >= 2 && id[0] == 'M' && id.find_first_not_of("0123456789", 1) == std::string::npos)
    return std::stoi(id.substr(1));
  return -1;
}

}  // namespace sound

// The chords of a score, beat by beat, on the ticks of the slots its master bars open.
// Bars are paired as the compiler pairs them: the k-th bar of a block's master line with
// the k-th bar of its chord line, the last chord bar again when the chord line is shorter,
// the chord bar before when a block has none; a beat without a symbol keeps the chord in
// force.
// The measures of a score: where each starts and how long it is, in ticks.
struct ScheduledBar {
  int start = 0;
  int length = 0;
};

struct Schedule {
  std::vector<ChordSpan> spans;    // the chords, beat by beat
  std::vector<ScheduledBar> bars;  // the measures, in order
};

inline Schedule scheduleOf(std::string_view score) {
  // DOS text mode: CR LF line ends, a Ctrl-Z ends the text.
  score = score.substr(0, score.find('\x1a'));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < score.size();) {
    std::size_t end = std::min(score.find('\n', at), score.size());
    std::string line(score.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 128) c = ' ';
    lines.push_back(line);
    at = end + 1;
  }
  PlayCount count;
  bool modern = false;  // `.chords modern` or `.modern`
  bool minor = false;   // `.minor` or `.modern`
  bool inHeader = true;
  int masterVoice = -1;
  int tonic = 0;
  int tick = 0;
  std::string chordBar;
  bool degrees = false;
  std::set<int> inForce = sound::chordClasses(0, ' ');
  std::string inForceSymbol = "C";
  Schedule schedule;
  std::vector<ChordSpan>& spans = schedule.spans;
  for (std::size_t i = 0; i < lines.size();) {
    if (inHeader && lines[i].find_first_of("|:") == std::string::npos) {
      // The directives of the notation beyond the plain language, whole words.
      const std::string& line = lines[i];
      const bool all = line == ".modern";
      modern = modern || all || line == ".chords modern";
      minor = minor || all || line == ".minor";
      count.ties = count.ties || all || line == ".ties";
      const bool form = all || line == ".chords modern" || line == ".minor" || line == ".ties" ||
                        line == ".pickup" || line == ".lyrics";
      if (!form && !line.empty() && line[0] == '.' && sound::upper(line[1]) != 'X' &&
          sound::upper(line[1]) != 'C')
        count.letterNotes = true;
      ++i;
      continue;
    }
    inHeader = false;
    bool blockDegrees = degrees;
    std::vector<std::string> master;
    std::optional<std::vector<std::string>> chords;
    bool scoreLine = false;
    for (; i < lines.size(); ++i) {
      bool lineDegrees = false;
      int voice = sound::lineVoice(lines[i], lineDegrees);
      if (voice == -1) {
        std::size_t sep = lines[i].find_first_of("|:");
        std::size_t comment = lines[i].find(';');
        if (sep == std::string::npos || (comment != std::string::npos && comment < sep)) break;
        scoreLine = true;
        continue;
      }
      scoreLine = true;
      if (voice == 0) {
        chords = sound::barsOf(lines[i]);
        blockDegrees = lineDegrees;
        continue;
      }
      if (masterVoice < 0) masterVoice = voice;
      if (voice == masterVoice) master = sound::barsOf(lines[i]);
    }
    if (!scoreLine) ++i;
    degrees = blockDegrees;
    for (std::size_t b = 0; b < master.size(); ++b) {
      if (chords && b < chords->size()) chordBar = (*chords)[b];
      std::string bar = master[b];
      int ticks = countPlayBar(bar, count);
      tonic = sound::keyAfter(bar, tonic, minor);
      if (ticks == 0) continue;
      schedule.bars.push_back(ScheduledBar{tick, ticks});
      sound::SymbolReader reader{chordBar, 0, degrees};
      sound::LeadSheetReader names{chordBar, 0, degrees};
      for (int beat = 0; beat * sound::kBeat < ticks; ++beat) {
        if (modern) {
          if (auto name = names.next(); name && name->second.first >= 0) {
            int root = name->second.first + (degrees ? tonic : 0);
            inForce.clear();
            for (int step : name->second.second) inForce.insert(sound::wrap(root + step));
            inForceSymbol = name->first;
          }
        } else if (auto symbol = reader.next()) {
          int root = symbol->second.first + (degrees ? tonic : 0);
          inForce = sound::chordClasses(root, symbol->second.second);
          inForceSymbol = symbol->first;
        }
        int start = tick + beat * sound::kBeat;
        spans.push_back(
            ChordSpan{start, std::min(start + sound::kBeat, tick + ticks), inForce, inForceSymbol});
      }
      tick += ticks;
    }
  }
  return schedule;
}

inline std::vector<ChordSpan> chordSchedule(std::string_view score) {
  return scheduleOf(score).spans;
}

// The notes of a MIDI file, in ticks of 24 to a quarter note.
inline std::vector<HeardNote> heardNotes(const SmfFile& file) {
  std::vector<HeardNote> notes;
  for (const SmfTrack& track : file.tracks) {
    // (channel, pitch) -> start pulse and velocity
    std::map<std::pair<int, int>, std::pair<int64_t, int>> sounding;
    for (const SmfEvent& e : track.events) {
      int kind = e.status & 0xF0;
      if (kind != 0x80 && kind != 0x90) continue;
      int channel = (e.status & 0x0F) + 1;
      int pitch = dataByte(e, 0);
      bool on = kind == 0x90 && dataByte(e, 1) > 0;
      auto it = sounding.find({channel, pitch});
      if (it != sounding.end()) {
        notes.push_back(HeardNote{static_cast<int>(it->second.first * 24 / file.division),
                                  static_cast<int>(e.pulse * 24 / file.division), pitch, channel,
                                  it->second.second});
        sounding.erase(it);
      }
      if (on) sounding[{channel, pitch}] = {e.pulse, dataByte(e, 1)};
    }
  }
  std::stable_sort(notes.begin(), notes.end(),
                   [](const HeardNote& a, const HeardNote& b) { return a.start < b.start; });
  return notes;
}

// The notes of the channels [first, last] that sound at `tick`.
inline std::vector<const HeardNote*> soundingAt(const std::vector<HeardNote>& notes, int tick,
                                                int first, int last) {
  std::vector<const HeardNote*> found;
  for (const HeardNote& n : notes) {
    if (n.start > tick) break;
    if (n.channel >= first && n.channel <= last && n.end > tick) found.push_back(&n);
  }
  return found;
}

inline const ChordSpan* chordAt(const std::vector<ChordSpan>& spans, int tick) {
  auto it = std::upper_bound(spans.begin(), spans.end(), tick,
                             [](int t, const ChordSpan& s) { return t < s.end; });
  return it != spans.end() && it->start <= tick ? &*it : nullptr;
}

inline SoundFigures measureSound(const std::vector<HeardNote>& notes,
                                 const std::vector<ChordSpan>& spans) {
  SoundFigures f;
  std::set<int> chordOnsets;
  std::set<int> bassOrChordOnsets;
  std::set<int> melodyVoiceOnsets;
  for (const HeardNote& n : notes) {
    if (n.channel >= 6 && n.channel <= 9) {
      chordOnsets.insert(n.start);
      bassOrChordOnsets.insert(n.start);
      f.lowestChord = std::min(f.lowestChord, n.pitch);
    }
    if (n.channel == 11 || n.channel == 12) f.lowestBass = std::min(f.lowestBass, n.pitch);
    if (n.channel == 11) bassOrChordOnsets.insert(n.start);
    if (n.channel >= 1 && n.channel <= 5) melodyVoiceOnsets.insert(n.start);
    if (n.channel == 10) {
      ++f.drumNotes;
      if (std::find(std::begin(sound::kDrumMap), std::end(sound::kDrumMap), n.pitch) ==
          std::end(sound::kDrumMap))
        ++f.foreignDrums;
    }
  }
  for (int tick : chordOnsets) {
    ++f.chordOnsets;
    std::set<int> heard;
    for (const HeardNote* n : soundingAt(notes, tick, 6, 9)) heard.insert(n->pitch % 12);
    const ChordSpan* span = chordAt(spans, tick);
    if (span != nullptr && std::includes(span->pitchClasses.begin(), span->pitchClasses.end(),
                                         heard.begin(), heard.end())) {
      f.thinChords += heard != span->pitchClasses;
      continue;
    }
    ++f.wrongChords;
    if (f.firstWrong.empty()) {
      f.firstWrong = "tick " + std::to_string(tick) + ": chord " +
                     (span != nullptr ? span->symbol : std::string("none")) + ", heard";
      for (int c : heard) f.firstWrong += " " + std::to_string(c);
    }
  }
  for (const HeardNote& m : notes) {
    if (m.channel != 1) continue;
    ++f.melodyOnsets;
    bool above = false;
    bool unison = false;
    for (const HeardNote* c : soundingAt(notes, m.start, 6, 9)) {
      above = above || c->pitch > m.pitch;
      unison = unison || c->pitch == m.pitch;
    }
    f.chordAbove += above;
    f.chordUnison += unison;
    const ChordSpan* span = chordAt(spans, m.start);
    if (span != nullptr && m.start == span->start) {
      ++f.beatNotes;
      f.beatChordTones += span->pitchClasses.count(m.pitch % 12) > 0;
    }
  }
  for (int tick : bassOrChordOnsets) {
    std::vector<const HeardNote*> bass = soundingAt(notes, tick, 11, 11);
    std::vector<const HeardNote*> chords = soundingAt(notes, tick, 6, 9);
    if (bass.empty() || chords.empty()) continue;
    ++f.bassOnsets;
    int highestBass = 0;
    int lowestChord = 128;
    for (const HeardNote* b : bass) highestBass = std::max(highestBass, b->pitch);
    for (const HeardNote* c : chords) lowestChord = std::min(lowestChord, c->pitch);
    f.bassNotBelow += highestBass >= lowestChord;
  }
  for (int tick : melodyVoiceOnsets) {
    std::vector<const HeardNote*> tune = soundingAt(notes, tick, 1, 1);
    if (tune.empty()) continue;
    for (const HeardNote* v : soundingAt(notes, tick, 2, 5)) {
      if (v->pitch > tune.front()->pitch) {
        ++f.voicesAboveTune;
        break;
      }
    }
  }
  return f;
}

// How the band plays, counted so that the figures of several pieces add up.
struct ArrangementFigures {
  int chordOnsets = 0;       // ticks where a chord voice strikes
  int doubledOnsets = 0;     // of them, with two chord voices on one note
  int moveSum = 0;           // semitones moved by the chord voices, ranked from the top,
  int moves = 0;             //   from one chord onset to the next, and how many moves
  int barCrossings = 0;      // chord onsets that follow one in an earlier bar
  int barJumps = 0;          // of them, with a voice moving an octave or more
  double shiftSum = 0;       // the chords' mean pitch, from bar to bar: its changes
  int shifts = 0;            //   and how many
  int bassGapSum = 0;        // M11 onsets with chords sounding: the lowest chord note
  int bassGaps = 0;          //   above the bass, and how many
  int secondBass = 0;        // M12 notes
  int secondBassUnison = 0;  // of them, struck with an M11 note on the same MIDI note
  int mudChords = 0;         // chord onsets of two notes or more whose neighbouring
  int clearable = 0;         //   chord notes break a low-interval limit; the onsets
  int mudWithBass = 0;       // the same with the first bass line sounding under them
  int clearableWithBass = 0;
  int64_t staleTicks = 0;         // chord note time over a chord that lacks its pitch class
  int64_t chordTicks = 0;         // all chord note time
  double chordSpread = 0;         // standard deviation of the chord voices' velocities
  double bassSpread = 0;          // and of M11's
  double bassAccent = 0;          // M11's mean velocity on the downbeat over the rest
  bool bassAccented = false;      // whether M11 plays both on and off the downbeat
  int drumBars = 0;               // bars among the first 16
  int distinctDrumBars = 0;       // different drum bars among them (strokes and drums)
  int phraseEnds = 0;             // the 4th, 8th, 12th and 16th of them
  int fills = 0;                  // phrase ends with a drum the other bars lack, or more strokes
  int distinctChordBars = 0;      // chord-voice rhythms that differ among the first 16 bars
  bool endsOnFinalChord = false;  // the last chord held to the end holds the last symbol's
                                  // tones only, struck no later than the tune's last note

  double percent(int part, int whole) const { return whole == 0 ? 0 : 100.0 * part / whole; }
  double doubledPercent() const { return percent(doubledOnsets, chordOnsets); }
  double meanMove() const { return moves == 0 ? 0 : static_cast<double>(moveSum) / moves; }
  double jumpPercent() const { return percent(barJumps, barCrossings); }
  double meanShift() const { return shifts == 0 ? 0 : shiftSum / shifts; }
  double meanBassGap() const {
    return bassGaps == 0 ? 0 : static_cast<double>(bassGapSum) / bassGaps;
  }
  double secondBassUnisonPercent() const { return percent(secondBassUnison, secondBass); }
  double mudPercent() const { return percent(mudChords, clearable); }
  double mudWithBassPercent() const { return percent(mudWithBass, clearableWithBass); }
  double stalePercent() const {
    return chordTicks == 0
               ? 0
               : 100.0 * static_cast<double>(staleTicks) / static_cast<double>(chordTicks);
  }
  void add(const ArrangementFigures& o) {
    chordOnsets += o.chordOnsets;
    doubledOnsets += o.doubledOnsets;
    moveSum += o.moveSum;
    moves += o.moves;
    barCrossings += o.barCrossings;
    barJumps += o.barJumps;
    shiftSum += o.shiftSum;
    shifts += o.shifts;
    bassGapSum += o.bassGapSum;
    bassGaps += o.bassGaps;
    secondBass += o.secondBass;
    secondBassUnison += o.secondBassUnison;
    mudChords += o.mudChords;
    clearable += o.clearable;
    mudWithBass += o.mudWithBass;
    clearableWithBass += o.clearableWithBass;
    staleTicks += o.staleTicks;
    chordTicks += o.chordTicks;
  }
  // The figures; of one piece (`piece`) also its velocities, drums and ending.
  std::string summary(bool piece = true) const {
    char text[400];
    int n = std::snprintf(text, sizeof text,
                          "doubled %.1f%%, move %.2f, bar jumps %.1f%%, register shift %.2f, "
                          "bass gap %.1f, bass 2 unison %.1f%%, low limits %.1f%% (%.1f%% with "
                          "bass), stale %.2f%%",
                          doubledPercent(), meanMove(), jumpPercent(), meanShift(), meanBassGap(),
                          secondBassUnisonPercent(), mudPercent(), mudWithBassPercent(),
                          stalePercent());
    if (piece && n > 0 && static_cast<std::size_t>(n) < sizeof text) {
      std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                    ", velocity spread %.1f/%.1f, bass accent %+.1f, drum bars %d/%d, fills "
                    "%d/%d, %s",
                    chordSpread, bassSpread, bassAccent, distinctDrumBars, drumBars, fills,
                    phraseEnds, endsOnFinalChord ? "ends on its chord" : "no final chord");
    }
    return text;
  }
};

namespace sound {

// The lowest note at which an interval (1 to 11 semitones) still sounds clear; 0 for none.
inline int lowIntervalLimit(int semitones) {
  constexpr int limits[12] = {0, 52, 51, 48, 46, 45, 46, 34, 41, 41, 41, 41};
  return semitones >= 1 && semitones <= 11 ? limits[semitones] : 0;
}

inline bool breaksLowLimits(const std::set<int>& pitches) {
  for (auto it = pitches.begin(); it != pitches.end() && std::next(it) != pitches.end(); ++it) {
    int limit = lowIntervalLimit(*std::next(it) - *it);
    if (limit > 0 && *it < limit) return true;
  }
  return false;
}

inline bool isChordVoice(const HeardNote& n) {
  return n.channel >= 6 && n.channel <= 9;
}

inline double spreadOf(const std::vector<int>& values) {
  if (values.empty()) return 0;
  double mean = 0;
  for (int v : values) mean += v;
  mean /= static_cast<double>(values.size());
  double square = 0;
  for (int v : values) square += (v - mean) * (v - mean);
  return std::sqrt(square / static_cast<double>(values.size()));
}

// The bar that holds a tick, as an index into the schedule's bars, or -1.
inline int barOf(const std::vector<ScheduledBar>& bars, int64_t tick) {
  auto it = std::upper_bound(bars.begin(), bars.end(), tick,
                             [](int64_t t, const ScheduledBar& b) { return t < b.start; });
  if (it == bars.begin()) return -1;
  --it;
  return tick < it->start + it->length ? static_cast<int>(it - bars.begin()) : -1;
}

}  // namespace sound

inline ArrangementFigures measureArrangement(const std::vector<HeardNote>& notes,
                                             const Schedule& schedule) {
  ArrangementFigures f;
  const std::vector<ScheduledBar>& bars = schedule.bars;
  // Chord onsets, each with the notes struck there.
  std::map<int64_t, std::vector<int>> onsets;
  for (const HeardNote& n : notes) {
    if (sound::isChordVoice(n)) onsets[n.start].push_back(n.pitch);
  }
  f.chordOnsets = static_cast<int>(onsets.size());
  const std::vector<int>* before = nullptr;
  int64_t beforeTick = 0;
  for (auto& [tick, struck] : onsets) {
    std::sort(struck.begin(), struck.end());
    if (std::adjacent_find(struck.begin(), struck.end()) != struck.end()) ++f.doubledOnsets;
    std::vector<int> voicing = struck;
    voicing.erase(std::unique(voicing.begin(), voicing.end()), voicing.end());
    if (before != nullptr) {
      std::vector<int> last = *before;
      last.erase(std::unique(last.begin(), last.end()), last.end());
      std::size_t n = std::min(last.size(), voicing.size());
      int largest = 0;
      for (std::size_t i = 1; i <= n; ++i) {
        int move = std::abs(voicing[voicing.size() - i] - last[last.size() - i]);
        f.moveSum += move;
        ++f.moves;
        largest = std::max(largest, move);
      }
      if (sound::barOf(bars, beforeTick) != sound::barOf(bars, tick)) {
        ++f.barCrossings;
        f.barJumps += largest >= 12;
      }
    }
    before = &struck;
    beforeTick = tick;
    // Low-interval limits, of the chord alone and with the bass under it.
    std::set<int> chord;
    std::set<int> withBass;
    for (const HeardNote* s : soundingAt(notes, static_cast<int>(tick), 6, 11)) {
      if (s->channel == 10) continue;
      if (s->channel != 11) chord.insert(s->pitch);
      withBass.insert(s->pitch);
    }
    if (chord.size() >= 2) {
      ++f.clearable;
      f.mudChords += sound::breaksLowLimits(chord);
    }
    if (withBass.size() >= 2) {
      ++f.clearableWithBass;
      f.mudWithBass += sound::breaksLowLimits(withBass);
    }
  }
  // The register, bar by bar: the mean pitch of the chord notes struck in each bar.
  std::vector<std::pair<double, int>> perBar(bars.size(), {0.0, 0});
  for (const HeardNote& n : notes) {
    int b = sound::barOf(bars, n.start);
    if (!sound::isChordVoice(n) || b < 0) continue;
    perBar[static_cast<std::size_t>(b)].first += n.pitch;
    ++perBar[static_cast<std::size_t>(b)].second;
  }
  for (std::size_t b = 1; b < perBar.size(); ++b) {
    if (perBar[b - 1].second == 0 || perBar[b].second == 0) continue;
    f.shiftSum +=
        std::abs(perBar[b].first / perBar[b].second - perBar[b - 1].first / perBar[b - 1].second);
    ++f.shifts;
  }
  // The bass lines.
  std::vector<int> chordVelocities;
  std::vector<int> bassVelocities;
  std::vector<int> down;
  std::vector<int> off;
  for (const HeardNote& n : notes) {
    if (sound::isChordVoice(n)) {
      chordVelocities.push_back(n.velocity);
      f.chordTicks += n.end - n.start;
      for (const ChordSpan& span : schedule.spans) {
        int64_t from = std::max<int64_t>(span.start, n.start);
        int64_t to = std::min<int64_t>(span.end, n.end);
        if (to > from && span.pitchClasses.count(n.pitch % 12) == 0) f.staleTicks += to - from;
      }
    }
    if (n.channel == 11) {
      bassVelocities.push_back(n.velocity);
      int b = sound::barOf(bars, n.start);
      (b >= 0 && bars[static_cast<std::size_t>(b)].start == n.start ? down : off)
          .push_back(n.velocity);
      int lowest = 128;
      for (const HeardNote* c : soundingAt(notes, static_cast<int>(n.start), 6, 9)) {
        lowest = std::min(lowest, c->pitch);
      }
      if (lowest < 128) {
        f.bassGapSum += lowest - n.pitch;
        ++f.bassGaps;
      }
    }
    if (n.channel == 12) {
      ++f.secondBass;
      for (const HeardNote* b : soundingAt(notes, static_cast<int>(n.start), 11, 11)) {
        if (b->start == n.start && b->pitch == n.pitch) {
          ++f.secondBassUnison;
          break;
        }
      }
    }
  }
  f.chordSpread = sound::spreadOf(chordVelocities);
  f.bassSpread = sound::spreadOf(bassVelocities);
  auto mean = [](const std::vector<int>& v) {
    double sum = 0;
    for (int x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
  };
  f.bassAccented = !down.empty() && !off.empty();
  if (f.bassAccented) f.bassAccent = mean(down) - mean(off);
  // The drums of the first 16 bars: each bar's strokes, as offsets and drums.
  f.drumBars = static_cast<int>(std::min<std::size_t>(16, bars.size()));
  std::vector<std::set<std::pair<int64_t, int>>> patterns(static_cast<std::size_t>(f.drumBars));
  for (const HeardNote& n : notes) {
    int b = sound::barOf(bars, n.start);
    if (n.channel != 10 || b < 0 || b >= f.drumBars) continue;
    patterns[static_cast<std::size_t>(b)].insert(
        {n.start - bars[static_cast<std::size_t>(b)].start, n.pitch});
  }
  std::vector<std::set<int64_t>> chordRhythms(static_cast<std::size_t>(f.drumBars));
  for (const HeardNote& n : notes) {
    int b = sound::barOf(bars, n.start);
    if (!sound::isChordVoice(n) || b < 0 || b >= f.drumBars) continue;
    chordRhythms[static_cast<std::size_t>(b)].insert(n.start -
                                                     bars[static_cast<std::size_t>(b)].start);
  }
  f.distinctChordBars = static_cast<int>(
      std::set<std::set<int64_t>>(chordRhythms.begin(), chordRhythms.end()).size());
  f.distinctDrumBars = static_cast<int>(
      std::set<std::set<std::pair<int64_t, int>>>(patterns.begin(), patterns.end()).size());
  std::set<int> bodyDrums;
  double bodyStrokes = 0;
  int bodyBars = 0;
  for (int b = 0; b < f.drumBars; ++b) {
    if (b % 4 == 3) continue;
    for (const auto& stroke : patterns[static_cast<std::size_t>(b)])
      bodyDrums.insert(stroke.second);
    bodyStrokes += static_cast<double>(patterns[static_cast<std::size_t>(b)].size());
    ++bodyBars;
  }
  for (int b = 3; b < f.drumBars; b += 4) {
    ++f.phraseEnds;
    const auto& end = patterns[static_cast<std::size_t>(b)];
    bool newDrum = std::any_of(end.begin(), end.end(), [&](const auto& stroke) {
      return bodyDrums.count(stroke.second) == 0;
    });
    bool more = bodyBars > 0 && static_cast<double>(end.size()) > 1.25 * bodyStrokes / bodyBars;
    f.fills += newDrum || more;
  }
  // The ending: what the chord voices hold at the last tick, against the last symbol.
  if (!bars.empty() && !schedule.spans.empty()) {
    int last = bars.back().start + bars.back().length - 1;
    int64_t lastTune = -1;
    for (const HeardNote& n : notes) {
      if (n.channel == 1) lastTune = std::max(lastTune, n.start);
    }
    std::set<int> held;
    bool early = true;
    for (const HeardNote* c : soundingAt(notes, last, 6, 9)) {
      held.insert(c->pitch % 12);
      early = early && c->start <= std::max<int64_t>(lastTune, bars.back().start);
    }
    const std::set<int>& final = schedule.spans.back().pitchClasses;
    f.endsOnFinalChord = !held.empty() && early &&
                         std::includes(final.begin(), final.end(), held.begin(), held.end());
  }
  return f;
}

}  // namespace kztr::test
