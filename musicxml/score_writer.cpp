// The writer of the score. A part's measures need what came before and after them, and a
// part is written whole before the next one: each part reads the records from the first, and
// the marks, keys and words of each measure are taken as its notes come.
#include "musicxml/score_writer.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "musicxml/measure_writer.h"
#include "musicxml/xml.h"

namespace kztr::musicxml {

namespace {

constexpr std::string_view kDoctype =
    "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
    "\"http://www.musicxml.org/dtds/partwise.dtd\">";

// The marks of one part as they are read, a measure at a time: the tempo above the first
// part, the instrument changes of a part's first voice, and the chord symbols above the
// melody. Each goes to the measure that holds its tick (the last to start there or before),
// and none to a tick in no measure.
struct MarkReading {
  std::optional<Ahead<TempoEvent>> tempos;  // the first part's
  Ahead<SettingEvent> settings;             // the settings of the part's first voice
  std::optional<Ahead<Chord>> chords;       // the melody's
  int program = 1;                          // the program in force
};

// What stands above one measure.
struct MeasureMarks {
  std::vector<TempoEvent> tempos;
  std::vector<SettingEvent> programs;
  std::vector<Chord> chords;
};

// Takes the marks before `until` (the start of the next measure) and keeps those that fall in
// the measure [start, start + length) in `out`.
void readMarks(MarkReading& in, EventTick start, int length, EventTick until, MeasureMarks& out) {
  out.tempos.clear();
  out.programs.clear();
  out.chords.clear();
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
    Chord chord = in.chords->take();
    if (inMeasure(chord.tick)) out.chords.push_back(std::move(chord));
  }
}

// The marks of a measure in order of ticks, in `out`; marks at one tick stay in the order of
// their kinds. A measure has few marks: they are put in order one by one.
void marksOf(const MeasureMarks& marks, EventTick start, std::vector<Mark>& out) {
  out.clear();
  // Within its measure the offset fits an int.
  auto offset = [&](EventTick tick) { return static_cast<int>(tick - start); };
  auto add = [&out](Mark mark) {
    auto at = out.end();
    while (at != out.begin() && std::prev(at)->offset > mark.offset) --at;
    out.insert(at, mark);
  };
  for (const TempoEvent& tempo : marks.tempos) add(Mark{offset(tempo.tick), &tempo});
  for (const SettingEvent& program : marks.programs)
    add(Mark{offset(program.tick), nullptr, &program});
  for (const Chord& chord : marks.chords) add(Mark{offset(chord.tick), nullptr, nullptr, &chord});
}

// Bytes of the score gathered before they go to the file.
constexpr std::size_t kWriteBytes = 1 << 20;

// Hands the bytes written so far to the file.
bool passOn(XmlWriter& xml, OutputFile& out) {
  bool written = out.write(xml.out.view());
  xml.out.clear();
  return written;
}

// The voices' keys as they are read: the voices with keys still to read, and the earliest
// tick of those keys.
struct KeyReading {
  std::deque<Ahead<KeyEvent>> keys;  // every voice's, by voice number
  std::vector<std::size_t> keyed;    // the voices whose keys are not all read
  EventTick next = INT64_MAX;        // the earliest tick of a key not read, INT64_MAX for none
  void findNext() {
    std::erase_if(keyed, [this](std::size_t v) { return !keys[v].next; });
    next = INT64_MAX;
    for (std::size_t v : keyed) next = std::min(next, keys[v].next->tick);
  }
};

// The keys that a note of the measure [start, end] may be spelled in, and the words that may
// be sung in it.
void readUpTo(PartWriting& w, KeyReading& in, EventTick start, EventTick end) {
  if (in.next <= end) {
    for (std::size_t v : in.keyed) {
      Ahead<KeyEvent>& keys = in.keys[v];
      while (keys.next && keys.next->tick <= end) w.keys[v].push_back(keys.take());
    }
    in.findNext();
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
  KeyReading keys;  // every voice's keys
  MarkReading marks;
  Ahead<BarEvent> bars;
  Ahead<MeterEvent> meters;
  PartReading(const Part& part, const ScoreSources& from, bool tempo, bool chords)
      : w{part},
        marks{std::nullopt,
              Ahead<SettingEvent>(
                  from.voices[static_cast<std::size_t>(part.voices.front())].settingRecords),
              std::nullopt, part.program},
        bars(from.bars),
        meters(from.meters) {
    for (int voice : part.voices) {
      const MusicXmlVoiceSeen& seen = from.voices[static_cast<std::size_t>(voice)];
      w.voices.emplace_back(voice, seen.noteRecords, seen.lyricRecords);
    }
    for (const MusicXmlVoiceSeen& seen : from.voices) {
      keys.keys.emplace_back(seen.keyRecords);
      keys.keyed.push_back(keys.keys.size() - 1);
    }
    keys.findNext();
    if (tempo) marks.tempos.emplace(from.tempos);
    if (chords) marks.chords.emplace(from.chords);
  }
  bool failed() const {
    bool failed = bars.in.failed() || meters.in.failed() || marks.settings.in.failed() ||
                  (marks.tempos && marks.tempos->in.failed()) ||
                  (marks.chords && marks.chords->in.failed());
    for (const Ahead<KeyEvent>& voiceKeys : keys.keys) failed = failed || voiceKeys.in.failed();
    for (const VoiceReading& voice : w.voices)
      failed = failed || voice.notes.in.failed() || voice.lyrics.in.failed();
    return failed;
  }
};

// One part, measure by measure; false when a spool could not be read or the file written.
bool writePart(XmlWriter& xml, OutputFile& out, const Part& part, const ScoreSources& from,
               bool tempo, bool chords, MusicXmlSummary& summary) {
  const Clef clef = clefOf(from.voices, part);
  PartReading in(part, from, tempo, chords);
  MeterEvent meter;
  const int count = std::max(from.barCount, 1);
  BarEvent slot = in.bars.next ? in.bars.take() : BarEvent{};
  // The marks and the measure keep their room from one measure to the next.
  MeasureMarks above;
  Measure measure;
  const bool pickup = slot.pickup;
  openElement(xml, "part", {{"id", part.id}});
  for (int m = 0; m < count; ++m) {
    const bool last = m + 1 == count;
    if (!last && !in.bars.next) return false;
    while (in.meters.next && in.meters.next->tick <= slot.start) meter = in.meters.take();
    readUpTo(in.w, in.keys, slot.start, slot.start + slot.length);
    readMarks(in.marks, slot.start, slot.length, last ? INT64_MAX : in.bars.next->start, above);
    summary.chords += static_cast<int>(above.chords.size());
    // After a pickup, numbered 0, the first full measure is measure 1.
    measure.number = pickup ? m : m + 1;
    measure.first = m == 0;
    measure.implicit = pickup && m == 0;
    measure.start = slot.start;
    measure.length = slot.length;
    measure.last = last;
    measure.meter = meter;
    marksOf(above, slot.start, measure.marks);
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

bool writeScore(const ScoreSources& from, OutputFile& out, MusicXmlSummary& summary) {
  const std::vector<Part> parts = partsOf(from.voices);
  XmlWriter xml;
  xmlProlog(xml, kDoctype);
  openElement(xml, "score-partwise", {{"version", "4.0"}});
  if (!from.title.empty()) {
    openElement(xml, "work");
    textElement(xml, "work-title", from.title);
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
  summary.parts = static_cast<int>(parts.size());
  summary.measures = std::max(from.barCount, 1);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (!writePart(xml, out, parts[p], from, p == 0, p == melody, summary)) return false;
  }
  closeElement(xml);
  return passOn(xml, out);
}

}  // namespace kztr::musicxml
