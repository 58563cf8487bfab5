// The MusicXML writer. Every slot of the master voice is a measure of every part. In a
// measure, the notes of a part that start and end together are one chord, and chords that
// overlap go to voices of their own, each a line of chords and rests across the measure.
// Each line is cut into the values that notation has. The measure is read beat by beat (24
// ticks): a beat whose notes start only on thirds of a triplet unit, or two beats whose notes
// start only on thirds of both, are triplets; every other beat holds plain values. A note or
// rest that fits one value where it stands is written as that value, and a longer one is cut
// at the beat and tied.
#include "musicxml/musicxml_sink.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string_view>
#include <utility>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "musicxml/xml.h"

namespace kztr {

namespace {

constexpr std::string_view kDoctype =
    "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
    "\"http://www.musicxml.org/dtds/partwise.dtd\">";
constexpr int kBeat = kQuarterTicks;
constexpr int kQuarterTripletSpan = 2 * kQuarterTicks;  // three triplet quarters
constexpr int kQuarterTripletUnit = 16;
constexpr int kPlain = 0;          // a window of plain values
constexpr int kUnvalued = -1;      // a window whose notes only their durations can tell
constexpr int kMaxOctave = 9;      // MusicXML writes octaves 0 to 9
constexpr int kNoSlot = -1;        // a tick in no measure
constexpr int kFullVelocity = 90;  // a pitched note's velocity: a drum stroke at 90 is 100%

// The General MIDI program a voice starts with when the piece sets none.
int startProgram(int voice) {
  switch (voiceGroup(voice)) {
    case VoiceGroup::kChord:
      return 49;
    case VoiceGroup::kBass:
      return voice == kFirstBassVoice ? 33 : 34;
    default:
      return 1;
  }
}

// ---- Parts --------------------------------------------------------------------------------

struct Part {
  std::string id;    // "P1", "P2", ... in score order
  std::string name;  // the part as a musician names it
  VoiceGroup group = VoiceGroup::kNone;
  std::vector<int> voices;       // the player's voices it holds: one, or the chord voices
  std::vector<int> instruments;  // a drum part: the drums it strikes; else {0}, one instrument
  int program = 1;               // General MIDI program at the start, 1 to 128
  int volume = 100;              // channel volume at the start, 0 to 127
  int pan = 64;                  // pan at the start, 0 to 127
};

std::string partName(int voice) {
  switch (voiceGroup(voice)) {
    case VoiceGroup::kMelody:
      return voice == kFirstMelodyVoice ? "Melody" : "Voice " + std::to_string(voice);
    case VoiceGroup::kChord:
      return "Chords";
    case VoiceGroup::kRhythm:
      return "Drums";
    default:
      return voice == kFirstBassVoice ? "Bass" : "Bass 2";
  }
}

// The drums a voice strikes, each once, in the order of their note numbers.
std::vector<int> drumsOf(const MusicXmlVoice& voice) {
  std::vector<int> notes;
  for (const NoteEvent& note : voice.notes) notes.push_back(note.pitch);
  std::sort(notes.begin(), notes.end());
  notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  return notes;
}

// The value a voice's setting has at tick 0: the last one given there.
int settingAtStart(const MusicXmlVoice& voice, char letter, int fallback) {
  int value = fallback;
  for (const SettingEvent& setting : voice.settings) {
    if (setting.tick == 0 && setting.letter == letter) value = setting.value;
  }
  return value;
}

std::vector<Part> partsOf(const MusicXmlPiece& perf) {
  std::vector<Part> parts;
  for (int voice = 1; voice <= kMaxVoiceId; ++voice) {
    const MusicXmlVoice& played = perf.voices[voice];
    if (played.notes.empty()) continue;
    VoiceGroup group = voiceGroup(voice);
    if (group == VoiceGroup::kChord && !parts.empty() && parts.back().group == group) {
      parts.back().voices.push_back(voice);
      continue;
    }
    Part part;
    part.id = "P" + std::to_string(parts.size() + 1);
    part.name = partName(voice);
    part.group = group;
    part.voices = {voice};
    part.instruments = group == VoiceGroup::kRhythm ? drumsOf(played) : std::vector<int>{0};
    part.program = settingAtStart(played, 'I', startProgram(voice));
    part.volume = settingAtStart(played, 'V', part.volume);
    part.pan = settingAtStart(played, 'P', part.pan);
    parts.push_back(std::move(part));
  }
  // A score needs a part: a piece without notes is an empty melody.
  if (parts.empty()) parts.push_back(Part{"P1", "Melody", VoiceGroup::kMelody, {1}, {0}});
  return parts;
}

bool isDrums(const Part& part) {
  return part.group == VoiceGroup::kRhythm;
}

// ---- Drums --------------------------------------------------------------------------------

// Where a General MIDI drum of the rhythm line stands on the percussion staff.
struct DrumLook {
  int note = 0;
  std::string_view name;
  char step = 'C';
  int octave = 5;
  std::string_view notehead;  // "" for the normal head
};

constexpr DrumLook kDrums[] = {
    {36, "Bass Drum 1", 'F', 4, ""},    {38, "Acoustic Snare", 'C', 5, ""},
    {39, "Hand Clap", 'B', 4, "x"},     {41, "Low Floor Tom", 'A', 4, ""},
    {42, "Closed Hi-Hat", 'G', 5, "x"}, {46, "Open Hi-Hat", 'G', 5, "circle-x"},
    {48, "Hi-Mid Tom", 'E', 5, ""},     {49, "Crash Cymbal 1", 'A', 5, "x"},
    {51, "Ride Cymbal 1", 'F', 5, "x"},
};

DrumLook drumLook(int note) {
  for (const DrumLook& drum : kDrums) {
    if (drum.note == note) return drum;
  }
  return DrumLook{note, "Drum", 'E', 4, ""};
}

std::string instrumentId(const Part& part, int note) {
  if (!isDrums(part)) return part.id + "-I1";
  return part.id + "-I" + std::to_string(note + 1);
}

// ---- Lines of a measure -------------------------------------------------------------------

// Notes that sound together, or a rest, in ticks from the start of the measure.
struct Event {
  int start = 0;
  int length = 0;
  std::vector<const NoteEvent*> notes;  // lowest first; none for a rest
  bool tiedIn = false;                  // its notes sound on from the measure before (`.ties`)
  bool tiedOn = false;                  // its notes sound on into the measure after
};

// One voice of a part in one measure: events in time order, with rests between them, from
// the start of the measure to its end.
using Line = std::vector<Event>;

int eventEnd(const Event& event) {
  return event.start + event.length;
}

// The notes that start and end together as chords, in time order, lowest note first; notes
// are cut at the end of the measure.
std::vector<Event> chordsOf(std::vector<const NoteEvent*> notes, EventTick measureStart,
                            int length) {
  std::sort(notes.begin(), notes.end(), [](const NoteEvent* a, const NoteEvent* b) {
    if (a->start != b->start) return a->start < b->start;
    if (a->length != b->length) return a->length > b->length;
    return a->pitch < b->pitch;
  });
  std::vector<Event> chords;
  for (const NoteEvent* note : notes) {
    EventTick from = note->start - measureStart;
    EventTick noteEnd = from + note->length;
    EventTick to = std::min<EventTick>(noteEnd, length);
    // A note held over the bar line (only `.ties` makes one) is written in each measure it
    // sounds in, tied across.
    const bool tiedIn = from < 0;
    if (tiedIn) from = 0;
    if (to <= from) continue;
    // Within the measure both fit an int.
    int start = static_cast<int>(from);
    int end = static_cast<int>(to);
    bool together = !chords.empty() && chords.back().start == start &&
                    eventEnd(chords.back()) == end && chords.back().tiedIn == tiedIn;
    if (!together) {
      chords.push_back(Event{start, end - start, {note}, tiedIn, noteEnd > length});
    } else if (chords.back().notes.back()->pitch != note->pitch) {
      // Two voices on one pitch are one note of the chord on a staff.
      chords.back().notes.push_back(note);
    }
  }
  return chords;
}

// The line with rests where it is silent, from the start of the measure to its end.
Line withRests(Line line, int length) {
  Line filled;
  int at = 0;
  for (Event& event : line) {
    if (event.start > at) filled.push_back(Event{at, event.start - at, {}});
    at = eventEnd(event);
    filled.push_back(std::move(event));
  }
  if (at < length) filled.push_back(Event{at, length - at, {}});
  return filled;
}

// Each chord goes to the first line it can follow; a chord that overlaps every line opens a
// new one.
std::vector<Line> linesOf(std::vector<const NoteEvent*> notes, EventTick measureStart, int length) {
  std::vector<Line> lines;
  for (Event& chord : chordsOf(std::move(notes), measureStart, length)) {
    auto fit = std::find_if(lines.begin(), lines.end(),
                            [&](const Line& line) { return eventEnd(line.back()) <= chord.start; });
    if (fit == lines.end()) {
      lines.emplace_back();
      fit = std::prev(lines.end());
    }
    fit->push_back(std::move(chord));
  }
  if (lines.empty()) lines.emplace_back();
  for (Line& line : lines) line = withRests(std::move(line), length);
  return lines;
}

// ---- Note values --------------------------------------------------------------------------

struct NoteValue {
  int ticks = 0;
  std::string_view type;
  int dots = 0;
};

constexpr NoteValue kValues[] = {
    {96, "whole", 0},  {72, "half", 1},   {48, "half", 0}, {36, "quarter", 1}, {24, "quarter", 0},
    {18, "eighth", 1}, {12, "eighth", 0}, {9, "16th", 1},  {6, "16th", 0},     {3, "32nd", 0},
};

const NoteValue* valueOf(int ticks) {
  for (const NoteValue& value : kValues) {
    if (value.ticks == ticks) return &value;
  }
  return nullptr;
}

int undotted(const NoteValue& value) {
  return value.dots == 0 ? value.ticks : value.ticks * 2 / 3;
}

// The type of a triplet note: three of them take the time of two of this type.
std::string_view tripletType(int ticks) {
  switch (ticks) {
    case 32:
      return "half";
    case 16:
      return "quarter";
    case 8:
      return "eighth";
    case 4:
      return "16th";
    case 2:
      return "32nd";
    default:
      return "64th";
  }
}

// One written note or rest: an event, or the part of one between two ties.
struct Piece {
  int start = 0;
  int length = 0;
  const Event* event = nullptr;
  std::string_view type;  // "" when no value fits: the duration alone tells it
  int dots = 0;
  bool triplet = false;      // three in the time of two
  bool tupletStart = false;  // the first of a triplet bracket
  bool tupletStop = false;   // its last
  bool tieStart = false;
  bool tieStop = false;
  bool wholeMeasure = false;  // a rest that fills its measure
};

bool isRest(const Piece& piece) {
  return piece.event->notes.empty();
}

Piece plainPiece(int start, const NoteValue& value) {
  Piece piece;
  piece.start = start;
  piece.length = value.ticks;
  piece.type = value.type;
  piece.dots = value.dots;
  return piece;
}

// Whether one value may stand for a note or rest where it starts. A rest starts on a
// multiple of its plain value. A note may also start on any beat, lie within one beat, or,
// dotted, start on a half of its plain value and end on a beat (an eighth and a dotted
// quarter).
bool fitsWhole(int start, const NoteValue& value, bool rest) {
  int plain = undotted(value);
  if (rest) return start % plain == 0;
  if (start % std::min(kBeat, plain) == 0) return true;
  int end = start + value.ticks;
  if (start / kBeat == (end - 1) / kBeat) return true;
  return value.dots == 1 && start % (plain / 2) == 0 && end % kBeat == 0;
}

// Plain values from `start` for `length` ticks, both multiples of the shortest value.
void plainPieces(int start, int length, bool rest, std::vector<Piece>& out) {
  while (length > 0) {
    const NoteValue* whole = valueOf(length);
    if (whole != nullptr && fitsWhole(start, *whole, rest)) {
      out.push_back(plainPiece(start, *whole));
      return;
    }
    // From a beat, whole beats; inside one, the largest value that reaches no further than
    // the next beat.
    bool onBeat = start % kBeat == 0 && length >= kBeat;
    int room = onBeat ? length : std::min(length, kBeat - start % kBeat);
    const NoteValue* chosen = nullptr;
    for (const NoteValue& value : kValues) {
      if (value.ticks > room || start % undotted(value) != 0) continue;
      if (onBeat && value.ticks % kBeat != 0) continue;
      chosen = &value;
      break;
    }
    if (chosen == nullptr) {
      Piece piece;
      piece.start = start;
      piece.length = length;
      out.push_back(piece);
      return;
    }
    out.push_back(plainPiece(start, *chosen));
    start += chosen->ticks;
    length -= chosen->ticks;
  }
}

// A stretch of a measure written one way: plain values, triplets of one unit (each bracket
// three units long), or durations alone.
struct Window {
  int start = 0;
  int length = 0;
  int unit = kPlain;  // kPlain, a triplet unit (16, 8, 4, 2, 1 ticks) or kUnvalued
};

bool quarterTriplets(const std::vector<int>& cuts, int at) {
  bool third = false;
  for (int cut : cuts) {
    if (cut <= at || cut >= at + kQuarterTripletSpan) continue;
    if ((cut - at) % kQuarterTripletUnit != 0) return false;
    third = true;
  }
  return third;
}

std::vector<Window> windowsOf(const std::vector<int>& cuts, int length) {
  std::vector<Window> windows;
  for (int at = 0; at < length;) {
    if (at + kQuarterTripletSpan <= length && quarterTriplets(cuts, at)) {
      windows.push_back(Window{at, kQuarterTripletSpan, kQuarterTripletUnit});
      at += kQuarterTripletSpan;
      continue;
    }
    int span = std::min(kBeat, length - at);
    int unit = span;
    for (int cut : cuts) {
      if (cut > at && cut < at + span) unit = std::gcd(unit, cut - at);
    }
    if (unit % 3 == 0) {
      unit = kPlain;
    } else if ((unit != 1 && unit != 2 && unit != 4 && unit != 8) || span % (3 * unit) != 0) {
      unit = kUnvalued;
    }
    // Plain beats in a row are one window, so that a value may reach across them.
    if (unit == kPlain && !windows.empty() && windows.back().unit == kPlain) {
      windows.back().length += span;
    } else {
      windows.push_back(Window{at, span, unit});
    }
    at += span;
  }
  return windows;
}

// The pieces of [start, end) inside one triplet window: cut at the brackets, each one, two or
// three units long; three units fill their bracket and are a plain value.
void tripletPieces(const Window& window, int start, int end, std::vector<Piece>& out) {
  const int bracket = 3 * window.unit;
  while (start < end) {
    int bracketEnd = window.start + ((start - window.start) / bracket + 1) * bracket;
    int stop = std::min(end, bracketEnd);
    int length = stop - start;
    if (length == bracket) {
      out.push_back(plainPiece(start, *valueOf(bracket)));
    } else {
      Piece piece;
      piece.start = start;
      piece.length = length;
      piece.type = tripletType(length);
      piece.triplet = true;
      out.push_back(piece);
    }
    start = stop;
  }
}

// The bracket marks: the first and the last triplet piece of each bracket.
void markBrackets(std::vector<Piece>& pieces, const std::vector<Window>& windows) {
  auto bracketOf = [&](const Piece& piece) {
    for (const Window& window : windows) {
      if (piece.start >= window.start && piece.start < window.start + window.length) {
        return std::make_pair(window.start, (piece.start - window.start) / (3 * window.unit));
      }
    }
    return std::make_pair(-1, -1);
  };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].triplet) continue;
    auto here = bracketOf(pieces[i]);
    bool first = i == 0 || !pieces[i - 1].triplet || bracketOf(pieces[i - 1]) != here;
    bool last =
        i + 1 == pieces.size() || !pieces[i + 1].triplet || bracketOf(pieces[i + 1]) != here;
    pieces[i].tupletStart = first;
    pieces[i].tupletStop = last;
  }
}

std::vector<Piece> piecesOf(const Line& line, int length) {
  std::vector<int> cuts;
  for (const Event& event : line) cuts.push_back(event.start);
  const std::vector<Window> windows = windowsOf(cuts, length);
  std::vector<Piece> pieces;
  if (line.size() == 1 && line.front().notes.empty()) {
    Piece rest;
    rest.length = length;
    rest.event = &line.front();
    rest.wholeMeasure = true;
    pieces.push_back(rest);
    return pieces;
  }
  for (const Event& event : line) {
    std::size_t first = pieces.size();
    for (const Window& window : windows) {
      int start = std::max(event.start, window.start);
      int end = std::min(eventEnd(event), window.start + window.length);
      if (start >= end) continue;
      if (window.unit == kPlain) {
        plainPieces(start, end - start, event.notes.empty(), pieces);
      } else if (window.unit == kUnvalued) {
        Piece piece;
        piece.start = start;
        piece.length = end - start;
        pieces.push_back(piece);
      } else {
        tripletPieces(window, start, end, pieces);
      }
    }
    for (std::size_t i = first; i < pieces.size(); ++i) {
      pieces[i].event = &event;
      if (event.notes.empty()) continue;
      pieces[i].tieStop = i > first || event.tiedIn;
      pieces[i].tieStart = i + 1 < pieces.size() || event.tiedOn;
    }
  }
  markBrackets(pieces, windows);
  return pieces;
}

// ---- Writing ------------------------------------------------------------------------------

// What the writer keeps while it writes one part.
struct PartWriting {
  const Part& part;
  const MusicXmlPiece& perf;
  std::vector<std::size_t> cursors{};            // next note of each of the part's voices
  int fifths = 0;                                // key signature of the measure
  bool minor = false;                            // its mode is minor
  MeterEvent meter{};                            // time signature of the measure
  std::map<std::pair<char, int>, int> alters{};  // alteration in force by letter and octave
};

// Whether the key of a voice at a tick is a minor key: its last change there or before.
bool minorAt(const MusicXmlVoice& voice, EventTick tick) {
  auto after = std::upper_bound(voice.keys.begin(), voice.keys.end(), tick,
                                [](EventTick at, const KeyEvent& key) { return at < key.tick; });
  return after != voice.keys.begin() && std::prev(after)->minor;
}

// The words sung on a note that starts at `tick`, one element for each verse.
void writeLyrics(XmlWriter& xml, const MusicXmlVoice& voice, EventTick tick) {
  auto at = std::lower_bound(voice.lyrics.begin(), voice.lyrics.end(), tick,
                             [](const MusicXmlLyric& l, EventTick t) { return l.tick < t; });
  for (; at != voice.lyrics.end() && at->tick == tick; ++at) {
    static constexpr std::string_view kSyllabic[] = {"single", "begin", "middle", "end"};
    std::size_t s = std::string_view("sbme").find(at->syllabic);
    openElement(xml, "lyric", {{"number", std::to_string(at->verse)}});
    textElement(xml, "syllabic", kSyllabic[s == std::string_view::npos ? 0 : s]);
    textElement(xml, "text", at->text);
    if (at->extend) emptyElement(xml, "extend");
    closeElement(xml);
  }
}

// The key signature of a voice at a tick: its last change there or before, C before any.
int fifthsAt(const MusicXmlVoice& voice, EventTick tick) {
  auto after = std::upper_bound(voice.keys.begin(), voice.keys.end(), tick,
                                [](EventTick at, const KeyEvent& key) { return at < key.tick; });
  return after == voice.keys.begin() ? 0 : std::prev(after)->fifths;
}

std::string_view accidentalName(int alter) {
  switch (alter) {
    case -2:
      return "flat-flat";
    case -1:
      return "flat";
    case 1:
      return "sharp";
    case 2:
      return "double-sharp";
    default:
      return "natural";
  }
}

// The accidental a note needs: one where its alteration differs from the one in force for
// its letter and octave in the measure. A tied note carries its accidental on.
std::string_view accidentalFor(PartWriting& w, const SpelledPitch& pitch, bool tied) {
  auto key = std::make_pair(pitch.step, pitch.octave);
  auto known = w.alters.find(key);
  int inForce = known != w.alters.end() ? known->second : signatureAlter(w.fifths, pitch.step);
  w.alters[key] = pitch.alter;
  if (tied || pitch.alter == inForce) return "";
  return accidentalName(pitch.alter);
}

void writePitch(XmlWriter& xml, const SpelledPitch& pitch) {
  openElement(xml, "pitch");
  textElement(xml, "step", std::string(1, pitch.step));
  if (pitch.alter != 0) textElement(xml, "alter", pitch.alter);
  textElement(xml, "octave", std::clamp(pitch.octave, 0, kMaxOctave));
  closeElement(xml);
}

void writeNotations(XmlWriter& xml, const Piece& piece, bool sounding) {
  bool ties = sounding && (piece.tieStart || piece.tieStop);
  if (!ties && !piece.tupletStart && !piece.tupletStop) return;
  openElement(xml, "notations");
  if (sounding && piece.tieStop) emptyElement(xml, "tied", {{"type", "stop"}});
  if (sounding && piece.tieStart) emptyElement(xml, "tied", {{"type", "start"}});
  if (piece.tupletStart) emptyElement(xml, "tuplet", {{"type", "start"}, {"bracket", "yes"}});
  if (piece.tupletStop) emptyElement(xml, "tuplet", {{"type", "stop"}});
  closeElement(xml);
}

// One note of a piece (or its rest): the `index`th of its chord.
void writeNote(XmlWriter& xml, PartWriting& w, const Piece& piece, std::size_t index, int voice) {
  const NoteEvent* note = isRest(piece) ? nullptr : piece.event->notes[index];
  bool drums = isDrums(w.part);
  if (drums && note != nullptr) {
    int dynamics = note->velocity * 100 / kFullVelocity;
    openElement(xml, "note", {{"dynamics", std::to_string(dynamics)}});
  } else {
    openElement(xml, "note");
  }
  if (index > 0) emptyElement(xml, "chord");
  std::string_view accidental;
  DrumLook drum;
  if (note == nullptr) {
    emptyElement(xml, "rest",
                 piece.wholeMeasure ? std::initializer_list<XmlAttribute>{{"measure", "yes"}}
                                    : std::initializer_list<XmlAttribute>{});
  } else if (drums) {
    drum = drumLook(note->pitch);
    openElement(xml, "unpitched");
    textElement(xml, "display-step", std::string(1, drum.step));
    textElement(xml, "display-octave", drum.octave);
    closeElement(xml);
  } else {
    // Voice n plays on channel n: the note is spelled in its own voice's key.
    const MusicXmlVoice& keyed = w.perf.voices[note->channel];
    SpelledPitch pitch =
        spellNote(note->pitch, fifthsAt(keyed, note->start), minorAt(keyed, note->start));
    accidental = accidentalFor(w, pitch, piece.tieStop);
    writePitch(xml, pitch);
  }
  textElement(xml, "duration", piece.length);
  if (note != nullptr && piece.tieStop) emptyElement(xml, "tie", {{"type", "stop"}});
  if (note != nullptr && piece.tieStart) emptyElement(xml, "tie", {{"type", "start"}});
  if (drums && note != nullptr)
    emptyElement(xml, "instrument", {{"id", instrumentId(w.part, note->pitch)}});
  textElement(xml, "voice", voice);
  if (!piece.type.empty()) textElement(xml, "type", piece.type);
  for (int dot = 0; dot < piece.dots; ++dot) emptyElement(xml, "dot");
  if (!accidental.empty()) textElement(xml, "accidental", accidental);
  if (piece.triplet) {
    openElement(xml, "time-modification");
    textElement(xml, "actual-notes", 3);
    textElement(xml, "normal-notes", 2);
    closeElement(xml);
  }
  if (note != nullptr && !drum.notehead.empty()) textElement(xml, "notehead", drum.notehead);
  writeNotations(xml, piece, note != nullptr);
  if (note != nullptr && index == 0 && !piece.tieStop && !drums) {
    writeLyrics(xml, w.perf.voices[static_cast<std::size_t>(note->voice)], note->start);
  }
  closeElement(xml);
}

void writePiece(XmlWriter& xml, PartWriting& w, const Piece& piece, int voice) {
  std::size_t notes = std::max<std::size_t>(1, piece.event->notes.size());
  for (std::size_t i = 0; i < notes; ++i) writeNote(xml, w, piece, i, voice);
}

// What stands above a measure's first voice at a tick: a tempo mark, an instrument change
// or a chord symbol.
struct Mark {
  int offset = 0;  // ticks from the start of the measure
  const TempoEvent* tempo = nullptr;
  const SettingEvent* program = nullptr;
  const MusicXmlChord* chord = nullptr;
};

std::string_view harmonyKind(uint8_t type) {
  constexpr std::string_view kKinds[] = {"major",      "minor",     "dominant",
                                         "diminished", "augmented", "minor-seventh"};
  return type < std::size(kKinds) ? kKinds[type] : kKinds[0];
}

void writeOffset(XmlWriter& xml, int offset) {
  if (offset > 0) textElement(xml, "offset", offset);
}

// A mark where the voice stands at `at`; the offset carries it on to its own tick.
void writeMark(XmlWriter& xml, const Part& part, const Mark& mark, int at) {
  if (mark.tempo != nullptr) {
    openElement(xml, "direction", {{"placement", "above"}});
    openElement(xml, "direction-type");
    openElement(xml, "metronome");
    textElement(xml, "beat-unit", "quarter");
    textElement(xml, "per-minute", mark.tempo->quartersPerMinute);
    closeElement(xml);
    closeElement(xml);
    writeOffset(xml, mark.offset - at);
    emptyElement(xml, "sound", {{"tempo", std::to_string(mark.tempo->quartersPerMinute)}});
    closeElement(xml);
  } else if (mark.program != nullptr) {
    openElement(xml, "sound");
    for (int note : part.instruments) {
      openElement(xml, "midi-instrument", {{"id", instrumentId(part, note)}});
      textElement(xml, "midi-program", mark.program->value);
      closeElement(xml);
    }
    writeOffset(xml, mark.offset - at);
    closeElement(xml);
  } else if (mark.chord != nullptr) {
    openElement(xml, "harmony");
    openElement(xml, "root");
    textElement(xml, "root-step", std::string(1, mark.chord->root.step));
    if (mark.chord->root.alter != 0) textElement(xml, "root-alter", mark.chord->root.alter);
    closeElement(xml);
    const MusicXmlChord& chord = *mark.chord;
    if (chord.kind.empty()) {
      textElement(xml, "kind", harmonyKind(chord.type));
    } else if (chord.kindText.empty()) {
      textElement(xml, "kind", chord.kind);
    } else {
      textElement(xml, "kind", chord.kind, {{"text", chord.kindText}});
    }
    if (chord.hasBass) {
      openElement(xml, "bass");
      textElement(xml, "bass-step", std::string(1, chord.bass.step));
      if (chord.bass.alter != 0) textElement(xml, "bass-alter", chord.bass.alter);
      closeElement(xml);
    }
    if (chord.degree != 0) {
      openElement(xml, "degree");
      textElement(xml, "degree-value", chord.degree);
      textElement(xml, "degree-alter", chord.degreeAlter);
      textElement(xml, "degree-type", "add");
      closeElement(xml);
    }
    writeOffset(xml, mark.offset - at);
    closeElement(xml);
  }
}

struct Measure {
  int number = 1;           // from 1, or 0 for a pickup
  bool first = false;       // the first measure of the piece
  bool implicit = false;    // a pickup, which counts as no measure
  EventTick start = 0;      // tick of its start
  int length = 0;           // ticks
  bool last = false;        // the end of the piece
  std::vector<Mark> marks;  // of the part, in order of ticks
};

struct Clef {
  std::string_view sign = "G";
  int line = 2;
  int octaveChange = 0;
};

// The clef that holds most of a part's notes on the staff, by their average pitch.
Clef clefOf(const MusicXmlPiece& perf, const Part& part) {
  if (isDrums(part)) return Clef{"percussion", 0, 0};
  long sum = 0;
  long count = 0;
  for (int voice : part.voices) {
    for (const NoteEvent& note : perf.voices[voice].notes) {
      sum += note.pitch;
      ++count;
    }
  }
  long average = count > 0 ? sum / count : 60;
  if (average >= 55) return Clef{"G", 2, 0};
  if (average >= 36) return Clef{"F", 4, 0};
  return Clef{"F", 4, -1};
}

// The time signature at a tick: the last change there or before, 4/4 before any.
MeterEvent meterAt(const MusicXmlPiece& perf, EventTick tick) {
  auto after =
      std::upper_bound(perf.meters.begin(), perf.meters.end(), tick,
                       [](EventTick at, const MeterEvent& meter) { return at < meter.tick; });
  return after == perf.meters.begin() ? MeterEvent{} : *std::prev(after);
}

// The attributes a measure begins with: in the first, the unit, key, time and clef; later,
// a key or time signature that changes there.
void writeAttributes(XmlWriter& xml, PartWriting& w, const Measure& measure) {
  const MeterEvent& meter = meterAt(w.perf, measure.start);
  int fifths = fifthsAt(w.perf.voices[w.part.voices.front()], measure.start);
  bool minor = minorAt(w.perf.voices[w.part.voices.front()], measure.start);
  bool first = measure.first;
  bool newKey = !isDrums(w.part) && (first || fifths != w.fifths || minor != w.minor);
  bool newMeter =
      first || meter.numerator != w.meter.numerator || meter.denominator != w.meter.denominator;
  w.fifths = fifths;
  w.minor = minor;
  w.meter = meter;
  if (!first && !newKey && !newMeter) return;
  openElement(xml, "attributes");
  if (first) textElement(xml, "divisions", kQuarterTicks);
  if (newKey) {
    openElement(xml, "key");
    textElement(xml, "fifths", fifths);
    textElement(xml, "mode", minor ? "minor" : "major");
    closeElement(xml);
  }
  if (newMeter) {
    openElement(xml, "time");
    textElement(xml, "beats", meter.numerator);
    textElement(xml, "beat-type", meter.denominator);
    closeElement(xml);
  }
  if (first) {
    Clef clef = clefOf(w.perf, w.part);
    openElement(xml, "clef");
    textElement(xml, "sign", clef.sign);
    if (clef.line != 0) textElement(xml, "line", clef.line);
    if (clef.octaveChange != 0) textElement(xml, "clef-octave-change", clef.octaveChange);
    closeElement(xml);
  }
  closeElement(xml);
}

// The notes of a part that start in [start, start + length), from each voice's cursor on.
std::vector<const NoteEvent*> notesIn(PartWriting& w, EventTick start, int length) {
  std::vector<const NoteEvent*> notes;
  for (std::size_t i = 0; i < w.part.voices.size(); ++i) {
    const std::vector<NoteEvent>& played = w.perf.voices[w.part.voices[i]].notes;
    std::size_t& at = w.cursors[i];
    while (at < played.size() && played[at].start < start) ++at;
    // Notes from before that sound on into this measure: held over the bar line.
    for (std::size_t back = at;
         back > 0 && played[back - 1].start + played[back - 1].length > start;) {
      if (played[--back].start < start) notes.push_back(&played[back]);
    }
    while (at < played.size() && played[at].start < start + length) notes.push_back(&played[at++]);
  }
  return notes;
}

void writeMeasure(XmlWriter& xml, PartWriting& w, const Measure& measure) {
  if (measure.implicit) {
    openElement(xml, "measure", {{"number", std::to_string(measure.number)}, {"implicit", "yes"}});
  } else {
    openElement(xml, "measure", {{"number", std::to_string(measure.number)}});
  }
  writeAttributes(xml, w, measure);
  w.alters.clear();
  std::vector<Line> lines =
      linesOf(notesIn(w, measure.start, measure.length), measure.start, measure.length);
  for (std::size_t v = 0; v < lines.size(); ++v) {
    if (v > 0) {
      openElement(xml, "backup");
      textElement(xml, "duration", measure.length);
      closeElement(xml);
    }
    std::size_t mark = 0;
    for (const Piece& piece : piecesOf(lines[v], measure.length)) {
      while (v == 0 && mark < measure.marks.size() &&
             measure.marks[mark].offset < piece.start + piece.length) {
        writeMark(xml, w.part, measure.marks[mark++], piece.start);
      }
      writePiece(xml, w, piece, static_cast<int>(v + 1));
    }
  }
  if (measure.last) {
    openElement(xml, "barline", {{"location", "right"}});
    textElement(xml, "bar-style", "light-heavy");
    closeElement(xml);
  }
  closeElement(xml);
}

// The slot that holds a tick, or none past the last one.
int slotAt(const std::vector<BarEvent>& slots, EventTick tick) {
  auto after = std::upper_bound(slots.begin(), slots.end(), tick,
                                [](EventTick at, const BarEvent& slot) { return at < slot.start; });
  if (after == slots.begin()) return kNoSlot;
  const BarEvent& slot = *std::prev(after);
  if (tick >= slot.start + slot.length) return kNoSlot;
  return static_cast<int>(std::prev(after) - slots.begin());
}

// The marks of one part, by measure: the tempo above the first part, the instrument changes
// of a part's first voice, and the chord symbols above the melody.
std::vector<std::vector<Mark>> marksOf(const MusicXmlPiece& perf, const Part& part,
                                       const std::vector<BarEvent>& slots, bool tempo,
                                       const std::vector<MusicXmlChord>* chords) {
  std::vector<std::vector<Mark>> marks(slots.size());
  auto place = [&](EventTick tick, Mark mark) {
    int slot = slotAt(slots, tick);
    if (slot == kNoSlot) return;
    // Within its slot the offset fits an int.
    mark.offset = static_cast<int>(tick - slots[static_cast<std::size_t>(slot)].start);
    marks[static_cast<std::size_t>(slot)].push_back(mark);
  };
  for (const TempoEvent& change : perf.tempos) {
    if (tempo) place(change.tick, Mark{0, &change, nullptr, nullptr});
  }
  std::vector<const SettingEvent*> settings;
  for (const SettingEvent& setting : perf.voices[part.voices.front()].settings) {
    if (setting.letter == 'I' && setting.tick > 0) settings.push_back(&setting);
  }
  std::stable_sort(settings.begin(), settings.end(),
                   [](const SettingEvent* a, const SettingEvent* b) { return a->tick < b->tick; });
  int program = part.program;
  for (const SettingEvent* setting : settings) {
    if (setting->value == program) continue;
    program = setting->value;
    place(setting->tick, Mark{0, nullptr, setting, nullptr});
  }
  for (std::size_t i = 0; chords != nullptr && i < chords->size(); ++i) {
    const MusicXmlChord& chord = (*chords)[i];
    if (chord.slot < 0 || static_cast<std::size_t>(chord.slot) >= slots.size()) continue;
    const BarEvent& slot = slots[static_cast<std::size_t>(chord.slot)];
    if (chord.offset < slot.length)
      place(slot.start + chord.offset, Mark{0, nullptr, nullptr, &chord});
  }
  for (std::vector<Mark>& measure : marks) {
    std::stable_sort(measure.begin(), measure.end(),
                     [](const Mark& a, const Mark& b) { return a.offset < b.offset; });
  }
  return marks;
}

void writePartList(XmlWriter& xml, const std::vector<Part>& parts) {
  openElement(xml, "part-list");
  for (const Part& part : parts) {
    openElement(xml, "score-part", {{"id", part.id}});
    textElement(xml, "part-name", part.name);
    for (int note : part.instruments) {
      openElement(xml, "score-instrument", {{"id", instrumentId(part, note)}});
      textElement(xml, "instrument-name", isDrums(part) ? drumLook(note).name : part.name);
      closeElement(xml);
    }
    for (int note : part.instruments) {
      openElement(xml, "midi-instrument", {{"id", instrumentId(part, note)}});
      textElement(xml, "midi-channel", part.voices.front());
      textElement(xml, "midi-program", part.program);
      if (isDrums(part)) textElement(xml, "midi-unpitched", note + 1);
      // Volume as a percentage of the loudest, pan in degrees from the middle.
      textElement(xml, "volume", part.volume * 100 / 127);
      textElement(xml, "pan", (part.pan - 64) * 90 / 64);
      closeElement(xml);
    }
    closeElement(xml);
  }
  closeElement(xml);
}

// The whole score.
std::string musicXmlFile(const MusicXmlPiece& perf, MusicXmlSummary& summary) {
  const std::vector<MusicXmlChord>& chords = perf.chords;
  const std::vector<Part> parts = partsOf(perf);
  // A score needs a measure: a piece without slots is one empty measure.
  std::vector<BarEvent> slots = perf.bars;
  if (slots.empty()) slots.push_back(BarEvent{});
  XmlWriter xml;
  xmlProlog(xml, kDoctype);
  openElement(xml, "score-partwise", {{"version", "4.0"}});
  if (!perf.title.empty()) {
    openElement(xml, "work");
    textElement(xml, "work-title", perf.title);
    closeElement(xml);
  }
  openElement(xml, "identification");
  openElement(xml, "encoding");
  textElement(xml, "software", "kztr");
  closeElement(xml);
  closeElement(xml);
  writePartList(xml, parts);
  std::size_t melody = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (parts[p].voices.front() == kFirstMelodyVoice) melody = p;
  }
  summary = MusicXmlSummary{};
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const Part& part = parts[p];
    std::vector<std::vector<Mark>> marks =
        marksOf(perf, part, slots, p == 0, p == melody ? &chords : nullptr);
    openElement(xml, "part", {{"id", part.id}});
    PartWriting w{part, perf};
    w.cursors.assign(part.voices.size(), 0);
    for (std::size_t m = 0; m < slots.size(); ++m) {
      for (const Mark& mark : marks[m]) summary.chords += mark.chord != nullptr ? 1 : 0;
      // After a pickup, numbered 0, the first full measure is measure 1.
      const bool pickup = slots.front().pickup;
      Measure measure;
      measure.number = static_cast<int>(pickup ? m : m + 1);
      measure.first = m == 0;
      measure.implicit = pickup && m == 0;
      measure.start = slots[m].start;
      measure.length = slots[m].length;
      measure.last = m + 1 == slots.size();
      measure.marks = std::move(marks[m]);
      writeMeasure(xml, w, measure);
    }
    closeElement(xml);
  }
  closeElement(xml);
  summary.parts = static_cast<int>(parts.size());
  summary.measures = static_cast<int>(slots.size());
  return std::move(xml.out);
}

}  // namespace

void MusicXmlSink::pieceStart(const PieceStartEvent& e) {
  piece_.title = e.title;
}
void MusicXmlSink::bar(const BarEvent& e) {
  piece_.bars.push_back(e);
}
void MusicXmlSink::note(const NoteEvent& e) {
  piece_.voices[e.voice].notes.push_back(e);
}
void MusicXmlSink::setting(const SettingEvent& e) {
  piece_.voices[e.voice].settings.push_back(e);
}
void MusicXmlSink::key(const KeyEvent& e) {
  if (e.voice != 0) piece_.voices[e.voice].keys.push_back(e);
}
void MusicXmlSink::meter(const MeterEvent& e) {
  piece_.meters.push_back(e);
}
void MusicXmlSink::tempo(const TempoEvent& e) {
  piece_.tempos.push_back(e);
}
void MusicXmlSink::chord(const ChordEvent& e) {
  const BarEvent& bar = piece_.bars[static_cast<std::size_t>(e.bar)];
  MusicXmlChord chord;
  chord.slot = e.bar;
  chord.offset = static_cast<int>(e.tick - bar.start);
  chord.root = SpelledPitch{e.rootStep, e.rootAlter, 4};
  chord.type = e.type;
  chord.kind = e.kind;
  chord.kindText = e.kindText;
  chord.degree = e.degree;
  chord.degreeAlter = e.degreeAlter;
  chord.hasBass = e.hasBass;
  chord.bass = SpelledPitch{e.bassStep, e.bassAlter, 4};
  piece_.chords.push_back(std::move(chord));
}
void MusicXmlSink::lyric(const LyricEvent& e) {
  if (e.voice <= 0 || e.voice > kMaxVoiceId) return;
  piece_.voices[e.voice].lyrics.push_back(
      MusicXmlLyric{e.tick, std::string(e.text), e.syllabic, e.verse, e.extend});
}
void MusicXmlSink::pieceEnd(const PieceEndEvent& e) {
  if (!e.title.empty()) piece_.title = e.title;
  bytes_ = musicXmlFile(piece_, summary_);
  piece_ = MusicXmlPiece{};
}

void MusicXmlFileSink::pieceEnd(const PieceEndEvent& e) {
  MusicXmlSink::pieceEnd(e);
  RunOutput file(st_, name_);
  file.end(file.file().write(bytes()));
  const MusicXmlSummary& done = summary();
  announce(st_, format("    MusicXML file %s: %d parts, %d measures, %d chord symbols\n",
                       name_.c_str(), done.parts, done.measures, done.chords));
}

}  // namespace kztr
