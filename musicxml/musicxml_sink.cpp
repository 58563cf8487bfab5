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
#include <cstring>
#include <functional>
#include <numeric>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "musicxml/xml.h"
#include "outputs/spelling.h"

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

// A chord symbol as the score writes it above a measure.
struct MusicXmlChord {
  EventTick tick = 0;    // where it stands
  SpelledPitch root;     // its root, spelled as the chord line writes it (octave unused)
  uint8_t type = 0;      // the chord's quality, as the chord symbol parser numbers it
  std::string kind;      // its MusicXML kind, "" for the one of its quality letter
  std::string kindText;  // the kind as written after the root, "" for the usual
  int degree = 0;        // a degree added to the kind, 0 for none ...
  int degreeAlter = 0;   // ... and its alteration
  bool hasBass = false;  // a slash chord ...
  SpelledPitch bass;     // ... and its bass note (octave unused)
};

// A syllable under a note of a voice, at the note's tick.
struct MusicXmlLyric {
  EventTick tick = 0;
  std::string text;
  char syllabic = 's';  // 's' single, 'b' begin, 'm' middle, 'e' end
  int verse = 1;
  bool extend = false;  // held over the notes after it
};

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

std::vector<Part> partsOf(const std::array<MusicXmlVoiceSeen, kMaxVoiceId + 1>& seen) {
  std::vector<Part> parts;
  for (int voice = 1; voice <= kMaxVoiceId; ++voice) {
    const MusicXmlVoiceSeen& played = seen[static_cast<std::size_t>(voice)];
    if (played.notes == 0) continue;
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
    part.instruments = group == VoiceGroup::kRhythm ? played.drums : std::vector<int>{0};
    // The value a voice's setting has at tick 0: the last one given there.
    part.program = played.atStart[0].value_or(startProgram(voice));
    part.volume = played.atStart[1].value_or(part.volume);
    part.pan = played.atStart[2].value_or(part.pan);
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

// The notes of the chords of a measure, each chord's one after another.
using ChordNotes = std::vector<const NoteEvent*>;

// Notes that sound together, or a rest, in ticks from the start of the measure.
struct Event {
  int start = 0;
  int length = 0;
  std::size_t first = 0;  // its notes in the measure's ChordNotes, lowest first ...
  std::size_t count = 0;  // ... and how many; none for a rest
  bool tiedIn = false;    // its notes sound on from the measure before (`.ties`)
  bool tiedOn = false;    // its notes sound on into the measure after
};

bool isSilent(const Event& event) {
  return event.count == 0;
}

// One voice of a part in one measure: events in time order, with rests between them, from
// the start of the measure to its end.
using Line = std::vector<Event>;

int eventEnd(const Event& event) {
  return event.start + event.length;
}

// The notes that start and end together as chords, in time order, lowest note first; notes
// are cut at the end of the measure. Their notes go to `chordNotes`.
std::vector<Event> chordsOf(std::vector<const NoteEvent*>& notes, EventTick measureStart,
                            int length, ChordNotes& chordNotes) {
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
      chords.push_back(Event{start, end - start, chordNotes.size(), 1, tiedIn, noteEnd > length});
      chordNotes.push_back(note);
    } else if (chordNotes.back()->pitch != note->pitch) {
      // Two voices on one pitch are one note of the chord on a staff.
      ++chords.back().count;
      chordNotes.push_back(note);
    }
  }
  return chords;
}

// The line with rests where it is silent, from the start of the measure to its end.
Line withRests(const Line& line, int length) {
  Line filled;
  int at = 0;
  for (const Event& event : line) {
    if (event.start > at) filled.push_back(Event{at, event.start - at});
    at = eventEnd(event);
    filled.push_back(event);
  }
  if (at < length) filled.push_back(Event{at, length - at});
  return filled;
}

// Each chord goes to the first line it can follow; a chord that overlaps every line opens a
// new one.
std::vector<Line> linesOf(std::vector<const NoteEvent*>& notes, EventTick measureStart, int length,
                          ChordNotes& chordNotes) {
  std::vector<Line> lines;
  for (const Event& chord : chordsOf(notes, measureStart, length, chordNotes)) {
    auto fit = std::find_if(lines.begin(), lines.end(),
                            [&](const Line& line) { return eventEnd(line.back()) <= chord.start; });
    if (fit == lines.end()) {
      lines.emplace_back();
      fit = std::prev(lines.end());
    }
    fit->push_back(chord);
  }
  if (lines.empty()) lines.emplace_back();
  for (Line& line : lines) line = withRests(line, length);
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
  return isSilent(*piece.event);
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
  if (line.size() == 1 && isSilent(line.front())) {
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
        plainPieces(start, end - start, isSilent(event), pieces);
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
      if (isSilent(event)) continue;
      pieces[i].tieStop = i > first || event.tiedIn;
      pieces[i].tieStart = i + 1 < pieces.size() || event.tiedOn;
    }
  }
  markBrackets(pieces, windows);
  return pieces;
}

// ---- Records ------------------------------------------------------------------------------

// A record is its fields one after another, each as the bytes of its own type, and a text as
// its length and its bytes.
constexpr std::size_t kSpillBytes = 1 << 16;  // records a spool takes at once
constexpr std::size_t kReadBytes = 1 << 16;   // bytes read back from a spool at once

template <typename T>
void putField(std::string& out, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

template <typename... T>
void putFields(std::string& out, T... fields) {
  (putField(out, fields), ...);
}

void putText(std::string& out, std::string_view text) {
  putField(out, static_cast<int64_t>(text.size()));
  out += text;
}

// Reads records back from the first: those in the spool, then those still waiting.
class RecordReader {
 public:
  explicit RecordReader(const MusicXmlRecords& records)
      : spool_(records.spool()), waiting_(records.waiting()) {
    failed_ = records.failed() || (spool_ != nullptr && !spool_->rewind());
    if (spool_ == nullptr) startWaiting();
  }
  // A field as putField wrote it; false at the end of the records or after a failure.
  template <typename T>
  bool number(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    char bytes[sizeof value];
    if (!take(bytes, sizeof value)) return false;
    std::memcpy(&value, bytes, sizeof value);
    return true;
  }
  bool text(std::string& value) {
    int64_t size = 0;
    if (!number(size)) return false;
    if (size < 0) return fail();
    value.resize(static_cast<std::size_t>(size));
    return take(value.data(), value.size()) || fail();
  }
  // A read failed, or the records end inside one.
  bool failed() const { return failed_; }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  void startWaiting() {
    spool_ = nullptr;
    view_ = waiting_;
  }
  bool take(char* to, std::size_t size) {
    if (view_.size() >= size) {
      std::memcpy(to, view_.data(), size);
      view_.remove_prefix(size);
      return true;
    }
    std::size_t got = 0;
    while (got < size) {
      if (view_.empty() && !refill()) {
        if (got > 0) failed_ = true;
        return false;
      }
      std::size_t n = std::min(size - got, view_.size());
      std::memcpy(to + got, view_.data(), n);
      view_.remove_prefix(n);
      got += n;
    }
    return true;
  }
  bool refill() {
    if (failed_ || spool_ == nullptr) return false;
    buffer_.resize(kReadBytes);
    std::size_t got = spool_->read(buffer_.data(), buffer_.size());
    read_ += got;
    if (got > 0) {
      view_ = std::string_view(buffer_.data(), got);
      return true;
    }
    if (read_ != spool_->size()) return fail();
    startWaiting();
    return !view_.empty();
  }

  Spool* spool_;              // the records spilled, until they are read; then nullptr
  std::string_view waiting_;  // the records not spilled
  std::string buffer_;        // bytes read from the spool
  std::string_view view_;     // the bytes not yet taken, in buffer_ or waiting_
  uint64_t read_ = 0;         // bytes read from the spool
  bool failed_ = false;       // a read failed or the records were cut short
};

bool readBar(RecordReader& in, BarEvent& bar) {
  return in.number(bar.index) && in.number(bar.start) && in.number(bar.length) &&
         in.number(bar.pickup);
}

bool readMeter(RecordReader& in, MeterEvent& meter) {
  return in.number(meter.tick) && in.number(meter.numerator) && in.number(meter.denominator);
}

bool readTempo(RecordReader& in, TempoEvent& tempo) {
  return in.number(tempo.tick) && in.number(tempo.quartersPerMinute);
}

bool readKey(RecordReader& in, KeyEvent& key) {
  return in.number(key.voice) && in.number(key.tick) && in.number(key.key) &&
         in.number(key.fifths) && in.number(key.minor);
}

bool readSetting(RecordReader& in, SettingEvent& setting) {
  return in.number(setting.voice) && in.number(setting.tick) && in.number(setting.letter) &&
         in.number(setting.value);
}

bool readNote(RecordReader& in, NoteEvent& note) {
  return in.number(note.voice) && in.number(note.channel) && in.number(note.start) &&
         in.number(note.length) && in.number(note.pitch) && in.number(note.velocity);
}

bool readLyric(RecordReader& in, MusicXmlLyric& lyric) {
  return in.number(lyric.tick) && in.number(lyric.syllabic) && in.number(lyric.verse) &&
         in.number(lyric.extend) && in.text(lyric.text);
}

bool readChord(RecordReader& in, MusicXmlChord& chord) {
  return in.number(chord.tick) && in.number(chord.root.step) && in.number(chord.root.alter) &&
         in.number(chord.type) && in.number(chord.degree) && in.number(chord.degreeAlter) &&
         in.number(chord.hasBass) && in.number(chord.bass.step) && in.number(chord.bass.alter) &&
         in.text(chord.kind) && in.text(chord.kindText);
}

// Records read one ahead: the next one, if any.
template <typename T>
struct Ahead {
  RecordReader in;
  bool (*read)(RecordReader&, T&);
  std::optional<T> next{};  // none at the end
  Ahead(const MusicXmlRecords& records, bool (*reader)(RecordReader&, T&))
      : in(records), read(reader) {
    advance();
  }
  void advance() {
    T value{};
    if (read(in, value)) {
      next = std::move(value);
    } else {
      next.reset();
    }
  }
  // The next record; the one after it is read.
  T take() {
    T value = std::move(*next);
    advance();
    return value;
  }
  // Whether the next record comes before `tick`.
  bool before(EventTick tick) const { return next && next->tick < tick; }
};

// ---- Writing ------------------------------------------------------------------------------

// A voice of a part as it is read: its notes a measure at a time, with the ones before the
// measure that may still sound in it, and its words.
struct VoiceReading {
  int voice = 0;
  Ahead<NoteEvent> notes;
  std::deque<NoteEvent> behind{};  // notes before the cursor that may sound on past a bar line
  Ahead<MusicXmlLyric> lyrics;
  std::deque<MusicXmlLyric> words{};  // the words of the measure, in order of ticks
  VoiceReading(int v, const MusicXmlRecords& noteRecords, const MusicXmlRecords& lyricRecords)
      : voice(v), notes(noteRecords, readNote), lyrics(lyricRecords, readLyric) {}
};

// The keys of every voice from the earliest tick the next measures need: by voice, the key in
// force then and the ones after it, in order of ticks.
using KeyWindow = std::array<std::vector<KeyEvent>, kMaxVoiceId + 1>;

// An alteration in force for a letter in an octave.
struct Alteration {
  char step = 'C';
  int octave = 0;
  int alter = 0;
};

// Notes of a part are spelled in few keys: each spelling is worked out once, by key and note.
constexpr int kSpelledFifths = 7;  // signatures of up to seven sharps or flats
constexpr int kSpelledNotes = 128;
constexpr std::size_t kSpellingSlots = std::size_t{2 * kSpelledFifths + 1} * 2 * kSpelledNotes;

// Where the spelling of a note in a key is kept, or kSpellingSlots for one that is not.
std::size_t spellingSlot(int note, int fifths, bool minor) {
  if (note < 0 || note >= kSpelledNotes || fifths < -kSpelledFifths || fifths > kSpelledFifths)
    return kSpellingSlots;
  const int key = (fifths + kSpelledFifths) * 2 + (minor ? 1 : 0);
  const int slot = key * kSpelledNotes + note;  // below kSpellingSlots
  return static_cast<std::size_t>(slot);
}

// What the writer keeps while it writes one part.
struct PartWriting {
  const Part& part;
  std::deque<VoiceReading> voices{};                   // one for each voice of the part
  KeyWindow keys{};                                    // the voices' keys
  int fifths = 0;                                      // key signature of the measure
  bool minor = false;                                  // its mode is minor
  MeterEvent meter{};                                  // time signature of the measure
  std::vector<Alteration> alters{};                    // the alterations in force in the measure
  std::vector<std::optional<SpelledPitch>> spelled{};  // notes spelled so far, by spellingSlot
  std::vector<const NoteEvent*> sounding{};  // the notes of the measure, kept for its room
  ChordNotes chordNotes{};                   // the notes of its chords
};

const std::vector<KeyEvent>& keysOf(const PartWriting& w, int voice) {
  static const std::vector<KeyEvent> kNone;
  if (voice < 0 || voice > kMaxVoiceId) return kNone;
  return w.keys[static_cast<std::size_t>(voice)];
}

// Whether the key of a voice at a tick is a minor key: its last change there or before.
bool minorAt(const std::vector<KeyEvent>& keys, EventTick tick) {
  auto after = std::upper_bound(keys.begin(), keys.end(), tick,
                                [](EventTick at, const KeyEvent& key) { return at < key.tick; });
  return after != keys.begin() && std::prev(after)->minor;
}

// The key signature of a voice at a tick: its last change there or before, C before any.
int fifthsAt(const std::vector<KeyEvent>& keys, EventTick tick) {
  auto after = std::upper_bound(keys.begin(), keys.end(), tick,
                                [](EventTick at, const KeyEvent& key) { return at < key.tick; });
  return after == keys.begin() ? 0 : std::prev(after)->fifths;
}

// The words sung on a note, one element for each verse.
void writeLyrics(XmlWriter& xml, const PartWriting& w, const NoteEvent& note) {
  auto sung = std::find_if(w.voices.begin(), w.voices.end(),
                           [&](const VoiceReading& voice) { return voice.voice == note.voice; });
  if (sung == w.voices.end()) return;
  const std::deque<MusicXmlLyric>& words = sung->words;
  const EventTick tick = note.start;
  auto at = std::lower_bound(words.begin(), words.end(), tick,
                             [](const MusicXmlLyric& l, EventTick t) { return l.tick < t; });
  for (; at != words.end() && at->tick == tick; ++at) {
    static constexpr std::string_view kSyllabic[] = {"single", "begin", "middle", "end"};
    std::size_t s = std::string_view("sbme").find(at->syllabic);
    openElement(xml, "lyric", {{"number", std::to_string(at->verse)}});
    textElement(xml, "syllabic", kSyllabic[s == std::string_view::npos ? 0 : s]);
    textElement(xml, "text", at->text);
    if (at->extend) emptyElement(xml, "extend");
    closeElement(xml);
  }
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
  auto known = std::find_if(w.alters.begin(), w.alters.end(), [&](const Alteration& a) {
    return a.step == pitch.step && a.octave == pitch.octave;
  });
  int inForce = 0;
  if (known != w.alters.end()) {
    inForce = known->alter;
    known->alter = pitch.alter;
  } else {
    inForce = signatureAlter(w.fifths, pitch.step);
    w.alters.push_back(Alteration{pitch.step, pitch.octave, pitch.alter});
  }
  if (tied || pitch.alter == inForce) return "";
  return accidentalName(pitch.alter);
}

SpelledPitch spelled(PartWriting& w, int note, int fifths, bool minor) {
  std::size_t slot = spellingSlot(note, fifths, minor);
  if (slot == kSpellingSlots) return spellNote(note, fifths, minor);
  if (w.spelled.empty()) w.spelled.resize(kSpellingSlots);
  std::optional<SpelledPitch>& known = w.spelled[slot];
  if (!known) known = spellNote(note, fifths, minor);
  return *known;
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

// One note of a piece (or its rest): the `index`th of its chord.
void writeNote(XmlWriter& xml, PartWriting& w, const Piece& piece, std::size_t index, int voice) {
  const NoteEvent* note = isRest(piece) ? nullptr : w.chordNotes[piece.event->first + index];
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
    const std::vector<KeyEvent>& keyed = keysOf(w, note->channel);
    SpelledPitch pitch =
        spelled(w, note->pitch, fifthsAt(keyed, note->start), minorAt(keyed, note->start));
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
  if (note != nullptr && index == 0 && !piece.tieStop && !drums) writeLyrics(xml, w, *note);
  closeElement(xml);
}

void writePiece(XmlWriter& xml, PartWriting& w, const Piece& piece, int voice) {
  std::size_t notes = std::max<std::size_t>(1, piece.event->count);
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
  MeterEvent meter;         // the time signature in force at its start
  std::vector<Mark> marks;  // of the part, in order of ticks
};

struct Clef {
  std::string_view sign = "G";
  int line = 2;
  int octaveChange = 0;
};

// The clef that holds most of a part's notes on the staff, by their average pitch.
Clef clefOf(const std::array<MusicXmlVoiceSeen, kMaxVoiceId + 1>& seen, const Part& part) {
  if (isDrums(part)) return Clef{"percussion", 0, 0};
  long sum = 0;
  long count = 0;
  for (int voice : part.voices) {
    sum += static_cast<long>(seen[static_cast<std::size_t>(voice)].pitchSum);
    count += static_cast<long>(seen[static_cast<std::size_t>(voice)].notes);
  }
  long average = count > 0 ? sum / count : 60;
  if (average >= 55) return Clef{"G", 2, 0};
  if (average >= 36) return Clef{"F", 4, 0};
  return Clef{"F", 4, -1};
}

// The attributes a measure begins with: in the first, the unit, key, time and clef; later,
// a key or time signature that changes there.
void writeAttributes(XmlWriter& xml, PartWriting& w, const Measure& measure, const Clef& clef) {
  const MeterEvent& meter = measure.meter;
  const std::vector<KeyEvent>& keys = keysOf(w, w.part.voices.front());
  int fifths = fifthsAt(keys, measure.start);
  bool minor = minorAt(keys, measure.start);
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
    openElement(xml, "clef");
    textElement(xml, "sign", clef.sign);
    if (clef.line != 0) textElement(xml, "line", clef.line);
    if (clef.octaveChange != 0) textElement(xml, "clef-octave-change", clef.octaveChange);
    closeElement(xml);
  }
  closeElement(xml);
}

// The notes of a part that start in [start, start + length), and the ones from before that
// sound on into it, each voice read on from where the last measure left it. Of the notes
// before, a voice keeps only those that a later measure can still reach.
void notesIn(PartWriting& w, EventTick start, int length, std::vector<const NoteEvent*>& notes) {
  notes.clear();
  for (VoiceReading& voice : w.voices) {
    std::deque<NoteEvent>& behind = voice.behind;
    while (voice.notes.next && voice.notes.next->start < start)
      behind.push_back(voice.notes.take());
    // Notes from before that sound on into this measure: held over the bar line. A note that
    // ends before it hides the ones before it from this measure and from every later one.
    std::size_t back = behind.size();
    while (back > 0 && behind[back - 1].start + behind[back - 1].length > start) --back;
    behind.erase(behind.begin(), behind.begin() + static_cast<std::ptrdiff_t>(back));
    for (std::size_t i = behind.size(); i > 0; --i) {
      if (behind[i - 1].start < start) notes.push_back(&behind[i - 1]);
    }
    // A deque moves none of its notes as it grows at the end: what `notes` points to stays.
    while (voice.notes.next && voice.notes.next->start < start + length) {
      behind.push_back(voice.notes.take());
      notes.push_back(&behind.back());
    }
  }
}

void writeMeasure(XmlWriter& xml, PartWriting& w, const Measure& measure, const Clef& clef) {
  if (measure.implicit) {
    openElement(xml, "measure", {{"number", std::to_string(measure.number)}, {"implicit", "yes"}});
  } else {
    openElement(xml, "measure", {{"number", std::to_string(measure.number)}});
  }
  writeAttributes(xml, w, measure, clef);
  w.alters.clear();
  notesIn(w, measure.start, measure.length, w.sounding);
  w.chordNotes.clear();
  std::vector<Line> lines = linesOf(w.sounding, measure.start, measure.length, w.chordNotes);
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

// The marks of one part as they are read, a measure at a time: the tempo above the first
// part, the instrument changes of a part's first voice, and the chord symbols above the
// melody. Each goes to the measure that holds its tick (the last to start there or before),
// and none to a tick in no measure.
struct MarkReading {
  std::optional<Ahead<TempoEvent>> tempos;     // the first part's
  Ahead<SettingEvent> settings;                // the settings of the part's first voice
  std::optional<Ahead<MusicXmlChord>> chords;  // the melody's
  int program = 1;                             // the program in force
};

// What stands above one measure.
struct MeasureMarks {
  std::vector<TempoEvent> tempos;
  std::vector<SettingEvent> programs;
  std::vector<MusicXmlChord> chords;
};

// Takes the marks before `until` (the start of the next measure) and keeps those that fall in
// the measure [start, start + length).
void readMarks(MarkReading& in, EventTick start, int length, EventTick until, MeasureMarks& out) {
  auto inMeasure = [&](EventTick tick) { return tick >= start && tick < start + length; };
  while (in.tempos && in.tempos->before(until)) {
    TempoEvent tempo = in.tempos->take();
    if (inMeasure(tempo.tick)) out.tempos.push_back(tempo);
  }
  while (in.settings.before(until)) {
    SettingEvent setting = in.settings.take();
    if (setting.letter != 'I' || setting.tick <= 0 || setting.value == in.program) continue;
    in.program = setting.value;
    if (inMeasure(setting.tick)) out.programs.push_back(setting);
  }
  while (in.chords && in.chords->before(until)) {
    MusicXmlChord chord = in.chords->take();
    if (inMeasure(chord.tick)) out.chords.push_back(std::move(chord));
  }
}

std::vector<Mark> marksOf(const MeasureMarks& marks, EventTick start) {
  std::vector<Mark> out;
  // Within its measure the offset fits an int.
  auto offset = [&](EventTick tick) { return static_cast<int>(tick - start); };
  for (const TempoEvent& tempo : marks.tempos) out.push_back(Mark{offset(tempo.tick), &tempo});
  for (const SettingEvent& program : marks.programs)
    out.push_back(Mark{offset(program.tick), nullptr, &program});
  for (const MusicXmlChord& chord : marks.chords)
    out.push_back(Mark{offset(chord.tick), nullptr, nullptr, &chord});
  std::stable_sort(out.begin(), out.end(),
                   [](const Mark& a, const Mark& b) { return a.offset < b.offset; });
  return out;
}

// Bytes of the score gathered before they go to the file.
constexpr std::size_t kWriteBytes = 1 << 20;

// Hands the bytes written so far to the file.
bool passOn(XmlWriter& xml, OutputFile& out) {
  bool written = out.write(xml.out);
  xml.out.clear();
  return written;
}

// What a part is written from.
struct PartSources {
  const MusicXmlRecords& bars;
  int barCount = 0;  // 0 for a piece without bars, which has one empty measure
  const MusicXmlRecords& meters;
  const MusicXmlRecords& tempos;
  const MusicXmlRecords& chords;
  const std::array<MusicXmlVoiceSeen, kMaxVoiceId + 1>& voices;
};

// The keys that a note of the measure [start, end] may be spelled in, and the words that may
// be sung in it.
void readUpTo(PartWriting& w, std::deque<Ahead<KeyEvent>>& keys, EventTick start, EventTick end) {
  for (std::size_t v = 0; v < keys.size(); ++v) {
    while (keys[v].next && keys[v].next->tick <= end) w.keys[v].push_back(keys[v].take());
  }
  for (VoiceReading& voice : w.voices) {
    while (!voice.words.empty() && voice.words.front().tick < start) voice.words.pop_front();
    while (voice.lyrics.before(end)) voice.words.push_back(voice.lyrics.take());
  }
}

// Lets go of the keys the next measures do not need: they need the one in force at the
// earliest tick that a note still held, or the next measure, may start.
void letGoOfKeys(PartWriting& w, EventTick start) {
  EventTick earliest = start;
  for (const VoiceReading& voice : w.voices) {
    if (!voice.behind.empty()) earliest = std::min(earliest, voice.behind.front().start);
  }
  for (std::vector<KeyEvent>& voiceKeys : w.keys) {
    std::size_t inForce = 0;
    while (inForce + 1 < voiceKeys.size() && voiceKeys[inForce + 1].tick <= earliest) ++inForce;
    voiceKeys.erase(voiceKeys.begin(), voiceKeys.begin() + static_cast<std::ptrdiff_t>(inForce));
  }
}

// Everything one part is read from, and where each reading stands.
struct PartReading {
  PartWriting w;
  std::deque<Ahead<KeyEvent>> keys;  // every voice's, by voice number
  MarkReading marks;
  Ahead<BarEvent> bars;
  Ahead<MeterEvent> meters;
  PartReading(const Part& part, const PartSources& from, bool tempo, bool chords)
      : w{part},
        marks{std::nullopt,
              Ahead<SettingEvent>(
                  from.voices[static_cast<std::size_t>(part.voices.front())].settingRecords,
                  readSetting),
              std::nullopt, part.program},
        bars(from.bars, readBar),
        meters(from.meters, readMeter) {
    for (int voice : part.voices) {
      const MusicXmlVoiceSeen& seen = from.voices[static_cast<std::size_t>(voice)];
      w.voices.emplace_back(voice, seen.noteRecords, seen.lyricRecords);
    }
    for (const MusicXmlVoiceSeen& seen : from.voices) keys.emplace_back(seen.keyRecords, readKey);
    if (tempo) marks.tempos.emplace(from.tempos, readTempo);
    if (chords) marks.chords.emplace(from.chords, readChord);
  }
  bool failed() const {
    bool failed = bars.in.failed() || meters.in.failed() || marks.settings.in.failed() ||
                  (marks.tempos && marks.tempos->in.failed()) ||
                  (marks.chords && marks.chords->in.failed());
    for (const Ahead<KeyEvent>& voiceKeys : keys) failed = failed || voiceKeys.in.failed();
    for (const VoiceReading& voice : w.voices)
      failed = failed || voice.notes.in.failed() || voice.lyrics.in.failed();
    return failed;
  }
};

// One part, measure by measure; false when a spool could not be read or the file written.
bool writePart(XmlWriter& xml, OutputFile& out, const Part& part, const PartSources& from,
               bool tempo, bool chords, MusicXmlSummary& summary) {
  const Clef clef = clefOf(from.voices, part);
  PartReading in(part, from, tempo, chords);
  MeterEvent meter;
  const int count = std::max(from.barCount, 1);
  BarEvent slot = in.bars.next ? in.bars.take() : BarEvent{};
  const bool pickup = slot.pickup;
  openElement(xml, "part", {{"id", part.id}});
  for (int m = 0; m < count; ++m) {
    const bool last = m + 1 == count;
    if (!last && !in.bars.next) return false;
    while (in.meters.next && in.meters.next->tick <= slot.start) meter = in.meters.take();
    readUpTo(in.w, in.keys, slot.start, slot.start + slot.length);
    MeasureMarks above;
    readMarks(in.marks, slot.start, slot.length, last ? INT64_MAX : in.bars.next->start, above);
    summary.chords += static_cast<int>(above.chords.size());
    Measure measure;
    // After a pickup, numbered 0, the first full measure is measure 1.
    measure.number = pickup ? m : m + 1;
    measure.first = m == 0;
    measure.implicit = pickup && m == 0;
    measure.start = slot.start;
    measure.length = slot.length;
    measure.last = last;
    measure.meter = meter;
    measure.marks = marksOf(above, slot.start);
    writeMeasure(xml, in.w, measure, clef);
    letGoOfKeys(in.w, slot.start);
    if (xml.out.size() >= kWriteBytes && !passOn(xml, out)) return false;
    if (!last) slot = in.bars.take();
  }
  closeElement(xml);
  return !in.failed();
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

}  // namespace

void MusicXmlRecords::add(const SpoolMaker& makeSpool, std::string_view bytes) {
  pending_ += bytes;
  if (pending_.size() >= kSpillBytes) spill(makeSpool);
}

void MusicXmlRecords::spill(const SpoolMaker& makeSpool) {
  if (pending_.empty() || failed_) return;
  if (spool_ == nullptr) spool_ = makeSpool();
  failed_ = spool_ == nullptr || !spool_->append(pending_);
  pending_.clear();
}

void MusicXmlSink::pieceStart(const PieceStartEvent& e) {
  title_ = e.title;
}

void MusicXmlSink::bar(const BarEvent& e) {
  std::string& record = newRecord();
  putFields(record, e.index, e.start, e.length, e.pickup);
  bars_.add(makeSpool_, record);
  recentBars_.push_back(e);
  ++barCount_;
}

void MusicXmlSink::note(const NoteEvent& e) {
  if (e.voice <= 0 || e.voice > kMaxVoiceId) return;
  MusicXmlVoiceSeen& seen = voices_[static_cast<std::size_t>(e.voice)];
  ++seen.notes;
  seen.pitchSum += e.pitch;
  if (voiceGroup(e.voice) == VoiceGroup::kRhythm) {
    auto at = std::lower_bound(seen.drums.begin(), seen.drums.end(), e.pitch);
    if (at == seen.drums.end() || *at != e.pitch) seen.drums.insert(at, e.pitch);
  }
  std::string& record = newRecord();
  putFields(record, e.voice, e.channel, e.start, e.length, e.pitch, e.velocity);
  seen.noteRecords.add(makeSpool_, record);
}

void MusicXmlSink::setting(const SettingEvent& e) {
  if (e.voice <= 0 || e.voice > kMaxVoiceId) return;
  MusicXmlVoiceSeen& seen = voices_[static_cast<std::size_t>(e.voice)];
  std::size_t letter = std::string_view("IVP").find(e.letter);
  if (e.tick == 0 && letter != std::string_view::npos) seen.atStart[letter] = e.value;
  std::string& record = newRecord();
  putFields(record, e.voice, e.tick, e.letter, e.value);
  seen.settingRecords.add(makeSpool_, record);
}

void MusicXmlSink::key(const KeyEvent& e) {
  if (e.voice <= 0 || e.voice > kMaxVoiceId) return;
  std::string& record = newRecord();
  putFields(record, e.voice, e.tick, e.key, e.fifths, e.minor);
  voices_[static_cast<std::size_t>(e.voice)].keyRecords.add(makeSpool_, record);
}

void MusicXmlSink::meter(const MeterEvent& e) {
  std::string& record = newRecord();
  putFields(record, e.tick, e.numerator, e.denominator);
  meters_.add(makeSpool_, record);
}

void MusicXmlSink::tempo(const TempoEvent& e) {
  std::string& record = newRecord();
  putFields(record, e.tick, e.quartersPerMinute);
  tempos_.add(makeSpool_, record);
}

// A chord symbol stands in the measure it names, from its tick there; one past the measure's
// end is not written. Chords come in the order of their measures, so the measures before the
// last one named are let go.
void MusicXmlSink::chord(const ChordEvent& e) {
  if (e.bar < firstRecentBar_ || e.bar >= barCount_) return;
  while (firstRecentBar_ < e.bar) {
    recentBars_.pop_front();
    ++firstRecentBar_;
  }
  const BarEvent& bar = recentBars_.front();
  // As the measure's offset the tick fits an int.
  const int offset = static_cast<int>(e.tick - bar.start);
  if (offset >= bar.length) return;
  std::string& record = newRecord();
  // As the reader takes them: the fields of a chord symbol as the score writes it.
  putFields(record, EventTick{bar.start + offset}, e.rootStep, e.rootAlter, e.type, e.degree,
            e.degreeAlter, e.hasBass, e.bassStep, e.bassAlter);
  putText(record, e.kind);
  putText(record, e.kindText);
  chords_.add(makeSpool_, record);
}

void MusicXmlSink::lyric(const LyricEvent& e) {
  if (e.voice <= 0 || e.voice > kMaxVoiceId) return;
  std::string& record = newRecord();
  putFields(record, e.tick, e.syllabic, e.verse, e.extend);
  putText(record, e.text);
  voices_[static_cast<std::size_t>(e.voice)].lyricRecords.add(makeSpool_, record);
}

// A chord names a measure no earlier than the one that holds the flush: those before it are
// let go.
void MusicXmlSink::flush(const FlushEvent& e) {
  while (recentBars_.size() > 1 &&
         recentBars_.front().start + recentBars_.front().length <= e.upTo) {
    recentBars_.pop_front();
    ++firstRecentBar_;
  }
}

void MusicXmlSink::endPiece(const PieceEndEvent& e) {
  if (!e.title.empty()) title_ = e.title;
}

bool MusicXmlSink::writeTo(OutputFile& out) {
  const std::vector<Part> parts = partsOf(voices_);
  XmlWriter xml;
  xmlProlog(xml, kDoctype);
  openElement(xml, "score-partwise", {{"version", "4.0"}});
  if (!title_.empty()) {
    openElement(xml, "work");
    textElement(xml, "work-title", title_);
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
  summary_ = MusicXmlSummary{};
  summary_.parts = static_cast<int>(parts.size());
  summary_.measures = std::max(barCount_, 1);
  const PartSources from{bars_, barCount_, meters_, tempos_, chords_, voices_};
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (!writePart(xml, out, parts[p], from, p == 0, p == melody, summary_)) return false;
  }
  closeElement(xml);
  return passOn(xml, out);
}

void MusicXmlSink::pieceEnd(const PieceEndEvent& e) {
  endPiece(e);
  StringOutput score;
  writeTo(score);
  bytes_ = std::move(score.bytes);
}

MusicXmlFileSink::MusicXmlFileSink(CompilerState& st, std::string name)
    : MusicXmlSink([&st] { return scratchSpool(*st.files); }), st_(st), name_(std::move(name)) {}

void MusicXmlFileSink::pieceEnd(const PieceEndEvent& e) {
  endPiece(e);
  RunOutput file(st_, name_);
  file.end(writeTo(file.file()));
  const MusicXmlSummary& done = summary();
  announce(st_, format("    MusicXML file %s: %d parts, %d measures, %d chord symbols\n",
                       name_.c_str(), done.parts, done.measures, done.chords));
}

}  // namespace kztr
