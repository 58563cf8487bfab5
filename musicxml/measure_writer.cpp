// The writer of a measure. In a measure, the notes of a part that start and end together are
// one chord, and chords that overlap go to voices of their own; a note is spelled in its own
// voice's key, and carries an accidental where its alteration differs from the one in force.
#include "musicxml/measure_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace kztr::musicxml {

namespace {

constexpr int kMaxOctave = 9;      // MusicXML writes octaves 0 to 9
constexpr int kFullVelocity = 90;  // a pitched note's velocity: a drum stroke at 90 is 100%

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

const std::vector<KeyEvent>& keysOf(const PartWriting& w, int voice) {
  static const std::vector<KeyEvent> kNone;
  if (voice < 0 || voice > kMaxVoiceId) return kNone;
  return w.keys[static_cast<std::size_t>(voice)];
}

// The key of a voice at a tick, its last change there or before: C major before any. A voice
// keeps few keys at a time, so they are looked through from the last.
KeyEvent keyAt(const std::vector<KeyEvent>& keys, EventTick tick) {
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    if (key->tick <= tick) return *key;
  }
  return KeyEvent{};
}

// The words sung on a note, one element for each verse.
void writeLyrics(XmlWriter& xml, const PartWriting& w, const NoteEvent& note) {
  auto sung = std::find_if(w.voices.begin(), w.voices.end(),
                           [&](const VoiceReading& voice) { return voice.voice == note.voice; });
  if (sung == w.voices.end()) return;
  const std::deque<Lyric>& words = sung->words;
  const EventTick tick = note.start;
  auto at = std::lower_bound(words.begin(), words.end(), tick,
                             [](const Lyric& l, EventTick t) { return l.tick < t; });
  for (; at != words.end() && at->tick == tick; ++at) {
    static constexpr std::string_view kSyllabic[] = {"single", "begin", "middle", "end"};
    std::size_t s = std::string_view("sbme").find(at->syllabic);
    openElement(xml, "lyric", {{"number", XmlNumber(at->verse)}});
    wordElement(xml, "syllabic", kSyllabic[s == std::string_view::npos ? 0 : s]);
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

// The instrument id of a drum of the part, made once for each drum.
std::string_view drumId(PartWriting& w, int note) {
  constexpr int kNotes = 128;
  if (note < 0 || note >= kNotes) {
    w.otherId = instrumentId(w.part, note);
    return w.otherId;
  }
  if (w.drumIds.empty()) w.drumIds.resize(kNotes);
  std::string& id = w.drumIds[static_cast<std::size_t>(note)];
  if (id.empty()) id = instrumentId(w.part, note);
  return id;
}

void writePitch(XmlWriter& xml, const SpelledPitch& pitch) {
  openElement(xml, "pitch");
  textElement(xml, "step", pitch.step);
  if (pitch.alter != 0) textElement(xml, "alter", pitch.alter);
  textElement(xml, "octave", std::clamp(pitch.octave, 0, kMaxOctave));
  closeElement(xml);
}

void writeNotations(XmlWriter& xml, const Piece& piece, bool sounding) {
  bool ties = sounding && (piece.tieStart || piece.tieStop);
  if (!ties && !piece.tupletStart && !piece.tupletStop) return;
  openElement(xml, "notations");
  if (sounding && piece.tieStop) markupLine(xml, "<tied type=\"stop\"/>");
  if (sounding && piece.tieStart) markupLine(xml, "<tied type=\"start\"/>");
  if (piece.tupletStart) markupLine(xml, "<tuplet type=\"start\" bracket=\"yes\"/>");
  if (piece.tupletStop) markupLine(xml, "<tuplet type=\"stop\"/>");
  closeElement(xml);
}

// The look of a note as a number that tells its text up to its words: 0 for one whose text
// is made anew each time.
struct NoteLook {
  uint64_t bits = 1;  // the fields so far, after a leading 1 so that no look is 0
  bool kept = true;   // every field fits its bits
  void put(int64_t value, int width) {
    if (value < 0 || value >= (int64_t{1} << width)) kept = false;
    bits = bits << width | (static_cast<uint64_t>(value) & ((uint64_t{1} << width) - 1));
  }
  uint64_t look() const { return kept ? bits : 0; }
};

// A written value's name as a number of the looks: 0 for none, -1 for one they do not hold.
int typeNumber(std::string_view type) {
  constexpr std::string_view kTypes[] = {"",       "whole", "half", "quarter",
                                         "eighth", "16th",  "32nd", "64th"};
  for (std::size_t t = 0; t < std::size(kTypes); ++t) {
    if (type == kTypes[t]) return static_cast<int>(t);
  }
  return -1;
}

// Everything a note's text up to its words is made from: the depth it stands at, the piece,
// and for a pitched note its spelling and accidental, for a drum its note and velocity.
uint64_t lookOf(const XmlWriter& xml, const Piece& piece, std::size_t index, int voice,
                const NoteEvent* note, bool drums, const SpelledPitch& pitch,
                std::string_view accidental) {
  NoteLook look;
  look.put(note == nullptr ? 0 : drums ? 1 : 2, 2);
  look.put(index > 0 ? 1 : 0, 1);
  for (bool flag : {piece.wholeMeasure, piece.tieStart, piece.tieStop, piece.triplet,
                    piece.tupletStart, piece.tupletStop}) {
    look.put(flag ? 1 : 0, 1);
  }
  look.put(typeNumber(piece.type), 3);
  look.put(piece.dots, 2);
  look.put(voice, 6);
  look.put(static_cast<int64_t>(xml.open.size()), 4);
  look.put(piece.length, 16);
  if (note != nullptr && drums) {
    look.put(note->velocity, 8);
    look.put(note->pitch, 10);
  } else if (note != nullptr) {
    look.put(accidental.empty() ? 0 : pitch.alter + 3, 8);
    look.put(pitch.step - 'A', 3);
    look.put(pitch.alter + 2, 3);
    look.put(std::clamp(pitch.octave, 0, kMaxOctave), 4);
  }
  return look.look();
}

// One note of a piece (or its rest) up to its words, the note left open.
void writeNoteHead(XmlWriter& xml, PartWriting& w, const Piece& piece, std::size_t index, int voice,
                   const NoteEvent* note, const SpelledPitch& pitch, std::string_view accidental) {
  bool drums = isDrums(w.part);
  if (drums && note != nullptr) {
    int dynamics = note->velocity * 100 / kFullVelocity;
    openElement(xml, "note", {{"dynamics", XmlNumber(dynamics)}});
  } else {
    openElement(xml, "note");
  }
  if (index > 0) emptyElement(xml, "chord");
  DrumLook drum;
  if (note == nullptr) {
    emptyElement(xml, "rest",
                 piece.wholeMeasure ? std::initializer_list<XmlAttribute>{{"measure", "yes"}}
                                    : std::initializer_list<XmlAttribute>{});
  } else if (drums) {
    drum = drumLook(note->pitch);
    openElement(xml, "unpitched");
    textElement(xml, "display-step", drum.step);
    textElement(xml, "display-octave", drum.octave);
    closeElement(xml);
  } else {
    writePitch(xml, pitch);
  }
  textElement(xml, "duration", piece.length);
  if (note != nullptr && piece.tieStop) markupLine(xml, "<tie type=\"stop\"/>");
  if (note != nullptr && piece.tieStart) markupLine(xml, "<tie type=\"start\"/>");
  if (drums && note != nullptr) emptyElement(xml, "instrument", {{"id", drumId(w, note->pitch)}});
  textElement(xml, "voice", voice);
  if (!piece.type.empty()) wordElement(xml, "type", piece.type);
  for (int dot = 0; dot < piece.dots; ++dot) emptyElement(xml, "dot");
  if (!accidental.empty()) wordElement(xml, "accidental", accidental);
  if (piece.triplet) {
    openElement(xml, "time-modification");
    textElement(xml, "actual-notes", 3);
    textElement(xml, "normal-notes", 2);
    closeElement(xml);
  }
  if (note != nullptr && !drum.notehead.empty()) wordElement(xml, "notehead", drum.notehead);
  writeNotations(xml, piece, note != nullptr);
}

// One note of a piece (or its rest): the `index`th of its chord. Its text up to its words is
// copied from a note that looked the same, or made and kept.
void writeNote(XmlWriter& xml, PartWriting& w, const Piece& piece, std::size_t index, int voice) {
  const NoteEvent* note = isRest(piece) ? nullptr : w.chordNotes[piece.event->first + index];
  const bool drums = isDrums(w.part);
  SpelledPitch pitch;
  std::string_view accidental;
  if (note != nullptr && !drums) {
    // Voice n plays on channel n: the note is spelled in its own voice's key.
    const std::vector<KeyEvent>& keyed = keysOf(w, note->channel);
    const KeyEvent key = keyAt(keyed, note->start);
    pitch = spelled(w, note->pitch, key.fifths, key.minor);
    accidental = accidentalFor(w, pitch, piece.tieStop);
  }
  const uint64_t look = lookOf(xml, piece, index, voice, note, drums, pitch, accidental);
  char bytes[sizeof look];
  std::memcpy(bytes, &look, sizeof look);
  const std::string_view key(bytes, look == 0 ? 0 : sizeof bytes);
  const std::string* known = key.empty() ? nullptr : w.noteTexts.find(key);
  if (known != nullptr) {
    xml.out.append(*known);
    xml.open.push_back("note");
  } else {
    const std::size_t from = xml.out.size();
    writeNoteHead(xml, w, piece, index, voice, note, pitch, accidental);
    if (!key.empty()) w.noteTexts.keep(key, xml.out.view().substr(from));
  }
  if (note != nullptr && index == 0 && !piece.tieStop && !drums) writeLyrics(xml, w, *note);
  closeElement(xml);
}

void writePiece(XmlWriter& xml, PartWriting& w, const Piece& piece, int voice) {
  std::size_t notes = std::max<std::size_t>(1, piece.event->count);
  for (std::size_t i = 0; i < notes; ++i) writeNote(xml, w, piece, i, voice);
}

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
    wordElement(xml, "beat-unit", "quarter");
    textElement(xml, "per-minute", mark.tempo->quartersPerMinute);
    closeElement(xml);
    closeElement(xml);
    writeOffset(xml, mark.offset - at);
    emptyElement(xml, "sound", {{"tempo", XmlNumber(mark.tempo->quartersPerMinute)}});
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
    textElement(xml, "root-step", mark.chord->root.step);
    if (mark.chord->root.alter != 0) textElement(xml, "root-alter", mark.chord->root.alter);
    closeElement(xml);
    const Chord& chord = *mark.chord;
    if (chord.kind.empty()) {
      textElement(xml, "kind", harmonyKind(chord.type));
    } else if (chord.kindText.empty()) {
      textElement(xml, "kind", chord.kind);
    } else {
      textElement(xml, "kind", chord.kind, {{"text", chord.kindText}});
    }
    if (chord.hasBass) {
      openElement(xml, "bass");
      textElement(xml, "bass-step", chord.bass.step);
      if (chord.bass.alter != 0) textElement(xml, "bass-alter", chord.bass.alter);
      closeElement(xml);
    }
    if (chord.degree != 0) {
      openElement(xml, "degree");
      textElement(xml, "degree-value", chord.degree);
      textElement(xml, "degree-alter", chord.degreeAlter);
      wordElement(xml, "degree-type", "add");
      closeElement(xml);
    }
    writeOffset(xml, mark.offset - at);
    closeElement(xml);
  }
}

// The attributes a measure begins with: in the first, the unit, key, time and clef; later,
// a key or time signature that changes there.
void writeAttributes(XmlWriter& xml, PartWriting& w, const Measure& measure, const Clef& clef) {
  const MeterEvent& meter = measure.meter;
  const std::vector<KeyEvent>& keys = keysOf(w, w.part.voices.front());
  const KeyEvent key = keyAt(keys, measure.start);
  int fifths = key.fifths;
  bool minor = key.minor;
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
    wordElement(xml, "mode", minor ? "minor" : "major");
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
    wordElement(xml, "sign", clef.sign);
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
    while (voice.notes.next && voice.notes.next->start < start) {
      behind.push_back(*voice.notes.next);
      voice.notes.advance();
    }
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
      behind.push_back(*voice.notes.next);
      voice.notes.advance();
      notes.push_back(&behind.back());
    }
  }
}

// The key of the lines of a measure whose notes have been read: everything they are made
// from, the marks above them and the notes with the keys they are spelled in. False for a
// measure in which words are sung, whose lines are made each time.
bool measureKeyOf(const XmlWriter& xml, const PartWriting& w, const Measure& measure,
                  std::string& key) {
  key.clear();
  for (const VoiceReading& voice : w.voices) {
    if (!voice.words.empty()) return false;
  }
  putFields(key, xml.open.size(), measure.length, w.fifths, measure.marks.size(),
            w.sounding.size());
  for (const Mark& mark : measure.marks) {
    if (mark.tempo != nullptr) {
      putFields(key, mark.offset, 't', mark.tempo->quartersPerMinute);
    } else if (mark.program != nullptr) {
      putFields(key, mark.offset, 'p', mark.program->value);
    } else if (mark.chord != nullptr) {
      const Chord& chord = *mark.chord;
      putFields(key, mark.offset, 'c', chord.root.step, chord.root.alter, chord.type, chord.degree,
                chord.degreeAlter, chord.hasBass, chord.bass.step, chord.bass.alter);
      putText(key, chord.kind);
      putText(key, chord.kindText);
    } else {
      putFields(key, mark.offset, '-');
    }
  }
  // A note in fourteen bytes: a measure whose notes do not fit them is made each time.
  const bool drums = isDrums(w.part);
  for (const NoteEvent* note : w.sounding) {
    const EventTick offset = note->start - measure.start;
    const KeyEvent spelledIn = drums ? KeyEvent{} : keyAt(keysOf(w, note->channel), note->start);
    if (!std::in_range<int32_t>(offset) || !std::in_range<int32_t>(note->length) ||
        !std::in_range<uint8_t>(note->pitch) || !std::in_range<uint8_t>(note->velocity) ||
        !std::in_range<uint8_t>(note->channel) || !std::in_range<uint8_t>(note->voice) ||
        !std::in_range<int8_t>(spelledIn.fifths)) {
      return false;
    }
    putFields(key, static_cast<int32_t>(offset), static_cast<int32_t>(note->length),
              static_cast<uint8_t>(note->pitch), static_cast<uint8_t>(note->velocity),
              static_cast<uint8_t>(note->channel), static_cast<uint8_t>(note->voice),
              static_cast<int8_t>(spelledIn.fifths), spelledIn.minor);
  }
  return true;
}

// The lines of a measure whose notes have been read, after a backup each but the first, with
// the marks above the first.
void writeLines(XmlWriter& xml, PartWriting& w, const Measure& measure) {
  w.alters.clear();
  w.chordNotes.clear();
  w.layout.layOut(w.sounding, measure.start, measure.length, w.chordNotes);
  for (std::size_t v = 0; v < w.layout.lineCount(); ++v) {
    if (v > 0) {
      openElement(xml, "backup");
      textElement(xml, "duration", measure.length);
      closeElement(xml);
    }
    std::size_t mark = 0;
    for (const Piece& piece : w.layout.piecesOf(v)) {
      while (v == 0 && mark < measure.marks.size() &&
             measure.marks[mark].offset < piece.start + piece.length) {
        writeMark(xml, w.part, measure.marks[mark++], piece.start);
      }
      writePiece(xml, w, piece, static_cast<int>(v + 1));
    }
  }
}

}  // namespace

// A key's slot: its bytes mixed eight at a time.
std::size_t KeptTexts::slotOf(std::string_view key) const {
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ULL;
  uint64_t hash = key.size() * kMix;
  auto mix = [&hash](uint64_t word) {
    hash = (hash ^ word) * kMix;
    hash ^= hash >> 29;
  };
  std::size_t at = 0;
  for (; at + sizeof(uint64_t) <= key.size(); at += sizeof(uint64_t)) {
    uint64_t word = 0;
    std::memcpy(&word, key.data() + at, sizeof word);
    mix(word);
  }
  if (at < key.size()) {
    uint64_t word = 0;
    std::memcpy(&word, key.data() + at, key.size() - at);
    mix(word);
  }
  if (slotBits_ == 0) return 0;
  return static_cast<std::size_t>((hash * kMix) >> (64 - slotBits_));
}

// A key goes to the empty one of its slots, or else in place of the text in its first.
void KeptTexts::keep(std::string_view key, std::string_view text) {
  if (key.empty() || text.size() > longest_) return;
  if (slots_.empty()) slots_.resize(std::size_t{1} << slotBits_);
  const std::size_t at = slotOf(key);
  Slot* slot = &slots_[at];
  Slot& other = slots_[partnerOf(at)];
  if (!slot->key.empty() && other.key.empty()) slot = &other;
  const std::size_t kept = kept_ - slot->text.size() + text.size();
  if (kept > most_) return;
  kept_ = kept;
  slot->key.assign(key);
  slot->text.assign(text);
}

void writeMeasure(XmlWriter& xml, PartWriting& w, const Measure& measure, const Clef& clef) {
  if (measure.implicit) {
    openElement(xml, "measure", {{"number", XmlNumber(measure.number)}, {"implicit", "yes"}});
  } else {
    openElement(xml, "measure", "number", measure.number);
  }
  writeAttributes(xml, w, measure, clef);
  notesIn(w, measure.start, measure.length, w.sounding);
  const bool keyed = measureKeyOf(xml, w, measure, w.measureKey);
  const std::string* known = keyed ? w.measureTexts.find(w.measureKey) : nullptr;
  if (known != nullptr) {
    xml.out.append(*known);
  } else {
    const std::size_t from = xml.out.size();
    writeLines(xml, w, measure);
    if (keyed) w.measureTexts.keep(w.measureKey, xml.out.view().substr(from));
  }
  if (measure.last) {
    openElement(xml, "barline", {{"location", "right"}});
    wordElement(xml, "bar-style", "light-heavy");
    closeElement(xml);
  }
  closeElement(xml);
}

}  // namespace kztr::musicxml
