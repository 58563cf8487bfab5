// The page's sink. It keeps the events of the melody voices and of the piece, and at the
// end of the piece writes them as bars of numbered notation: each note's digit from its
// pitch against the key in force for its voice, the changes of key, meter and tempo above
// the bars where they happen, the chord symbols and syllables at their ticks.
#include "page/page_sink.h"

#include <algorithm>
#include <array>

namespace kztr {

namespace {

// Names of the tonics of the major keys from 7 flats to 7 sharps.
constexpr std::array<const char*, 15> kKeyNames = {
    "C\u266d", "G\u266d", "D\u266d", "A\u266d", "E\u266d", "B\u266d", "F",      "C",
    "G",       "D",       "A",       "E",       "B",       "F\u266f", "C\u266f"};
// The pitch class of each of them.
constexpr std::array<int, 15> kKeyClasses = {11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9, 4, 11, 6, 1};
// A tonic's name by pitch class where its signature does not name it.
constexpr std::array<const char*, 12> kClassNames = {
    "C", "D\u266d", "D", "E\u266d", "E", "F", "F\u266f", "G", "A\u266d", "A", "B\u266d", "B"};

// The quality of a chord type (the chord symbol parser's numbering: major, minor,
// seventh, diminished, augmented, minor seventh) after a letter root and after a degree.
constexpr std::array<const char*, 6> kLetterQualities = {"", "m", "7", "dim", "aug", "m7"};
constexpr std::array<const char*, 6> kDegreeQualities = {"", "", "7", "\u00b0", "+", "7"};
constexpr std::array<bool, 6> kLowerDegree = {false, true, false, true, false, true};
constexpr std::array<const char*, 7> kNumerals = {"I", "II", "III", "IV", "V", "VI", "VII"};

std::string signOf(int alter) {
  if (alter > 0) return "\u266f";
  if (alter < 0) return "\u266d";
  return "";
}

bool compound(const MeterEvent& m) {
  return m.denominator == 8 && m.numerator % 3 == 0 && m.numerator > 3;
}

std::string meterText(const MeterEvent& m) {
  return std::to_string(m.numerator) + "/" + std::to_string(m.denominator);
}

// "♩=96", in compound meters the dotted quarter: "♩.=64".
std::string tempoText(int quartersPerMinute, const MeterEvent& meter) {
  if (compound(meter)) return "\u2669.=" + std::to_string((quartersPerMinute * 2 + 1) / 3);
  return "\u2669=" + std::to_string(quartersPerMinute);
}

std::string appended(std::string text, const std::string& more) {
  if (!text.empty() && !more.empty()) text += "  ";
  return text + more;
}

}  // namespace

std::string tonicName(int key, int fifths) {
  int pc = tonicPitchClass(key);
  if (fifths >= -7 && fifths <= 7) {
    int index = fifths + 7;
    auto i = static_cast<std::size_t>(index);
    if (kKeyClasses[i] == pc) return kKeyNames[i];
  }
  return kClassNames[static_cast<std::size_t>(pc)];
}

std::string keyText(int key, int fifths, bool minor) {
  if (!minor) return "1=" + tonicName(key, fifths);
  // The minor tonic lies a major sixth above the major one: by fifths, three further sharps.
  int sixth = key + 9;
  return "6=" + tonicName((sixth - 2) % 12 + 2, fifths + 3);
}

// A suffix as printed: its sharps and flats as signs ("7b9" is "7♭9").
std::string withSigns(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool beforeDigit = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
    if (text[i] == '#' || text[i] == '@' || (text[i] == 'b' && beforeDigit && i > 0)) {
      out += text[i] == '#' ? "\u266f" : "\u266d";
    } else if (text[i] != ' ') {
      out += text[i];
    }
  }
  return out;
}

std::string chordText(const ChordEvent& chord) {
  std::string_view text = chord.text;
  std::size_t first = text.find_first_not_of(' ');
  std::size_t digit = text.find_first_of("1234567");
  bool degrees = first != std::string_view::npos && digit != std::string_view::npos &&
                 digit <= first + 1 && text.find_first_of("ABCDEFG") > digit;
  std::string bass;
  if (chord.hasBass) bass = "/" + std::string(1, chord.bassStep) + signOf(chord.bassAlter);
  if (!chord.kindText.empty()) {
    return std::string(1, chord.rootStep) + signOf(chord.rootAlter) + withSigns(chord.kindText) +
           bass;
  }
  if (chord.type < kLetterQualities.size()) {
    if (!degrees) {
      return std::string(1, chord.rootStep) + signOf(chord.rootAlter) +
             kLetterQualities[chord.type] + bass;
    }
    std::string numeral = kNumerals[static_cast<std::size_t>(text[digit] - '1')];
    if (kLowerDegree[chord.type]) {
      std::transform(numeral.begin(), numeral.end(), numeral.begin(),
                     [](char c) { return static_cast<char>(c - 'A' + 'a'); });
    }
    int alter = 0;
    for (char c : text) alter += c == '#' ? 1 : c == '@' ? -1 : 0;
    return signOf(alter) + numeral + kDegreeQualities[chord.type];
  }
  // A quality the page has no name for: the symbol as the chord line writes it.
  return withSigns(text);
}

void PageSink::pieceStart(const PieceStartEvent& e) {
  title_ = e.title;
}

void PageSink::bar(const BarEvent& e) {
  if (e.length <= 0) return;
  if (bars_.empty()) pickup_ = e.pickup;
  bars_.push_back(e);
}

void PageSink::note(const NoteEvent& e) {
  if (e.voice < 1 || e.voice > kLastMelodyVoice || e.length <= 0) return;
  notes_.push_back(Note{e.voice, e.start, e.length, e.pitch});
}

void PageSink::key(const KeyEvent& e) {
  keys_.push_back(Key{e.voice, e.tick, e.key, e.fifths, e.minor});
}

void PageSink::meter(const MeterEvent& e) {
  meters_.push_back(e);
}

void PageSink::tempo(const TempoEvent& e) {
  tempos_.push_back(e);
}

void PageSink::chord(const ChordEvent& e) {
  chords_.push_back(Chord{e.tick, chordText(e)});
}

void PageSink::lyric(const LyricEvent& e) {
  if (e.voice < 1 || e.voice > kLastMelodyVoice) return;
  syllables_.push_back(
      Syllable{e.voice, e.tick, std::string(e.text), e.syllabic, std::max(1, e.verse), e.extend});
}

std::size_t PageSink::barAt(EventTick tick) const {
  auto it = std::upper_bound(bars_.begin(), bars_.end(), tick,
                             [](EventTick t, const BarEvent& b) { return t < b.start; });
  return it == bars_.begin() ? 0 : static_cast<std::size_t>(it - bars_.begin()) - 1;
}

void PageSink::writeHead() {
  head_.title = title_;
  MeterEvent meter;
  for (const MeterEvent& m : meters_) {
    if (m.tick <= 0) meter = m;
  }
  Key first{0, 0, kKeyOfC, 0, false};
  for (const Key& k : keys_) {
    if (k.voice == 0 && k.tick <= 0) first = k;
  }
  head_.keyMeter = keyText(first.key, first.fifths, first.minor) + "  " + meterText(meter);
  int tempo = 120;
  for (const TempoEvent& t : tempos_) {
    if (t.tick <= 0) tempo = t.quartersPerMinute;
  }
  head_.tempo = tempoText(tempo, meter);
}

std::vector<int> PageSink::printedVoices() const {
  std::vector<int> voices;
  for (const Note& n : notes_) {
    if (std::find(voices.begin(), voices.end(), n.voice) == voices.end()) voices.push_back(n.voice);
  }
  std::sort(voices.begin(), voices.end());
  if (voices.empty()) voices.push_back(1);
  return voices;
}

// The changes of key, meter and tempo before `end` that the page prints, as one text.
std::string PageSink::changesBefore(EventTick end, Running& now) const {
  std::string change;
  for (; now.nextKey < keys_.size() && keys_[now.nextKey].tick < end; ++now.nextKey) {
    const Key& k = keys_[now.nextKey];
    if (k.voice != 0) continue;
    if (k.tick > 0 &&
        (k.key != now.key.key || k.fifths != now.key.fifths || k.minor != now.key.minor)) {
      change = appended(change, keyText(k.key, k.fifths, k.minor));
    }
    now.key = k;
  }
  bool meterChanged = false;
  for (; now.nextMeter < meters_.size() && meters_[now.nextMeter].tick < end; ++now.nextMeter) {
    const MeterEvent& e = meters_[now.nextMeter];
    meterChanged = meterChanged || (e.tick > 0 && (e.numerator != now.meter.numerator ||
                                                   e.denominator != now.meter.denominator));
    now.meter = e;
  }
  if (meterChanged) change = appended(change, meterText(now.meter));
  for (; now.nextTempo < tempos_.size() && tempos_[now.nextTempo].tick < end; ++now.nextTempo) {
    const TempoEvent& t = tempos_[now.nextTempo];
    if (t.tick > 0 && t.quartersPerMinute != now.tempo) {
      change = appended(change, tempoText(t.quartersPerMinute, now.meter));
    }
    now.tempo = t.quartersPerMinute;
  }
  return change;
}

// The notes of each printed voice, bar by bar; a note held over bar lines is written in
// each bar it sounds in, tied over them.
std::vector<std::vector<std::vector<BarNote>>> PageSink::notesByBar(
    const std::vector<int>& voices) const {
  std::vector<std::vector<std::vector<BarNote>>> notes(
      bars_.size(), std::vector<std::vector<BarNote>>(voices.size()));
  std::vector<Note> ordered = notes_;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Note& a, const Note& b) { return a.start < b.start; });
  // The keys in force as the notes go by: the piece's key sets every voice's, a voice's own
  // key that voice's; of changes at one tick the last given holds.
  std::vector<Key> keys = keys_;
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Key& a, const Key& b) { return a.tick < b.tick; });
  std::array<int, kLastMelodyVoice + 1> tonics{};
  tonics.fill(tonicPitchClass(kKeyOfC));
  std::size_t nextKey = 0;
  for (const Note& n : ordered) {
    for (; nextKey < keys.size() && keys[nextKey].tick <= n.start; ++nextKey) {
      const Key& k = keys[nextKey];
      if (k.voice == 0) tonics.fill(tonicPitchClass(k.key));
      if (k.voice >= 1 && k.voice <= kLastMelodyVoice) {
        tonics[static_cast<std::size_t>(k.voice)] = tonicPitchClass(k.key);
      }
    }
    if (bars_.empty() || n.start < bars_.front().start) continue;
    auto voice =
        static_cast<std::size_t>(std::find(voices.begin(), voices.end(), n.voice) - voices.begin());
    const int tonic = tonics[static_cast<std::size_t>(n.voice)];
    EventTick at = n.start;
    const EventTick end = n.start + n.length;
    for (std::size_t b = barAt(n.start); b < bars_.size() && at < end; ++b) {
      const BarEvent& bar = bars_[b];
      if (bar.start > at) break;  // a gap between the bars: the note ends there
      EventTick piece = std::min(end, bar.start + bar.length) - at;
      if (piece <= 0) continue;
      notes[b][voice].push_back(
          BarNote{at - bar.start, piece, n.pitch, tonic, at + piece<end, at> n.start});
      at += piece;
    }
  }
  return notes;
}

void PageSink::writeMeasures() {
  std::stable_sort(bars_.begin(), bars_.end(),
                   [](const BarEvent& a, const BarEvent& b) { return a.start < b.start; });
  const std::vector<int> voices = printedVoices();
  const auto indexOf = [&](int voice) {
    return static_cast<std::size_t>(std::find(voices.begin(), voices.end(), voice) -
                                    voices.begin());
  };
  std::vector<std::vector<std::vector<BarNote>>> notes = notesByBar(voices);
  measures_.assign(bars_.size(), PageMeasure{});
  Running now;
  for (std::size_t b = 0; b < bars_.size(); ++b) {
    PageMeasure& m = measures_[b];
    m.number = static_cast<int>(b) + (pickup_ ? 0 : 1);
    m.ticks = bars_[b].length;
    m.change = changesBefore(bars_[b].start + bars_[b].length, now);
    int beam = beamGroupTicks(now.meter.numerator, now.meter.denominator);
    for (std::size_t v = 0; v < voices.size(); ++v) {
      m.voices.push_back(PageVoiceBar{writeBar(notes[b][v], m.ticks, beam), {}});
    }
  }
  if (!measures_.empty()) measures_.back().last = true;
  for (const Chord& c : chords_) {
    if (bars_.empty() || c.tick < bars_.front().start || c.text.empty()) continue;
    std::size_t b = barAt(c.tick);
    std::vector<PageChord>& row = measures_[b].chords;
    EventTick at = c.tick - bars_[b].start;
    if (!row.empty() && row.back().tick == at) row.pop_back();
    row.push_back(PageChord{at, c.text});
  }
  for (const Syllable& s : syllables_) {
    if (bars_.empty() || s.tick < bars_.front().start || indexOf(s.voice) >= voices.size()) {
      continue;
    }
    std::size_t b = barAt(s.tick);
    measures_[b].voices[indexOf(s.voice)].lyrics.push_back(
        PageLyric{s.tick - bars_[b].start, s.text, s.syllabic, s.verse, s.extend});
  }
}

void PageSink::pieceEnd(const PieceEndEvent& e) {
  if (!e.title.empty()) title_ = e.title;
  writeHead();
  head_.credit = e.credit;
  head_.style = e.style;
  writeMeasures();
  printer_.print(layOutScore(head_, measures_, paper_, measure_), paper_);
}

}  // namespace kztr
