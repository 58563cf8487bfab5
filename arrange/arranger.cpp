// The arrangement filter. A block's events wait until its flush; the last measure seen waits
// longer, until the next flush or the end of the piece, so that the end can be shaped when
// it comes. Then, for the notes before the cut, in this order:
//   1. at the end of the piece, the last measure closes: from the melody's last note (or
//      the final chord's change, if later) the accompaniment stops and the final chord
//      sounds to the end, with the bass on its root and a crash with the bass drum;
//   2. a chord held over a change of the chord line is cut at the change, and the new
//      chord sounds for the rest of the held value (common tones go on sounding);
//   3. each chord onset is voiced under the melody sounding over it (arrange/voicer.h);
//   4. the bass lines are placed under the chords (arrange/bass.h);
//   5. every note takes its velocity from the dynamics table (arrange/dynamics.h).
// Then the events go on to the next sink in order of ticks, as they came where ticks tie.
#include "arrange/arranger.h"

#include <algorithm>
#include <map>

#include "base/kztr.h"

namespace kztr {

namespace {

constexpr int kDrumVoice = kRhythmVoice;
constexpr int kBassDrum = 36;
constexpr int kCrash = 49;
constexpr int kWrittenBassOctave = 36;  // where the ending's bass root is written, C2
constexpr int kLoudDrum = 100;
constexpr int kRegisterWindow = 96;     // ticks either side of a chord that set its register          // the velocity of a drum letter that is not soft

bool isChord(const NoteEvent& n) {
  return n.voice >= kFirstChordVoice && n.voice <= kLastChordVoice;
}

int pitchClass(int pitch) {
  return ((pitch % 12) + 12) % 12;
}

EventTick endOf(const NoteEvent& n) {
  return n.start + n.length;
}

template <typename T>
EventTick tickOf(const T& e) {
  if constexpr (std::is_same_v<T, BarEvent> || std::is_same_v<T, NoteEvent>) {
    return e.start;
  } else {
    return e.tick;
  }
}

// The onsets of the chord voices: the notes struck at one tick.
struct ChordGroup {
  EventTick start = 0;
  EventTick end = 0;                // end of its longest note
  std::vector<std::size_t> notes;   // indices of its notes, by voice
  std::vector<int> classes;         // its pitch classes, root first
  bool split = false;               // whether it continues a chord cut at a change
};

std::vector<int> classesOf(const std::vector<NoteEvent>& notes, const std::vector<std::size_t>& group) {
  std::vector<int> classes;
  for (std::size_t i : group) {
    int c = pitchClass(notes[i].pitch);
    if (std::find(classes.begin(), classes.end(), c) == classes.end()) classes.push_back(c);
  }
  return classes;
}

bool sameClasses(std::vector<int> a, std::vector<int> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// The lowest melody (M1) note sounding anywhere in [start, end), kNoMelody for none.
int ceilingOver(const std::vector<const NoteEvent*>& melody, EventTick start, EventTick end) {
  int lowest = kNoMelody;
  for (const NoteEvent* m : melody) {
    if (m->start >= end) break;
    if (endOf(*m) > start) lowest = std::min(lowest, m->pitch);
  }
  return lowest;
}

// The pitch classes of the first bass line's notes sounding in [start, end), each once.
std::vector<int> bassUnder(const std::vector<const NoteEvent*>& bass, EventTick start,
                           EventTick end) {
  std::vector<int> classes;
  for (const NoteEvent* b : bass) {
    if (b->start >= end) break;
    if (endOf(*b) <= start) continue;
    int c = pitchClass(b->pitch);
    if (std::find(classes.begin(), classes.end(), c) == classes.end()) classes.push_back(c);
  }
  std::sort(classes.begin(), classes.end());
  return classes;
}

}  // namespace

void Arranger::hold(Event e, std::string_view text) {
  held_.push_back(Held{std::move(e), std::string(text)});
}

void Arranger::bar(const BarEvent& e) {
  bars_.push_back(e);
  hold(e);
}

void Arranger::meter(const MeterEvent& e) {
  meters_.push_back(e);
  hold(e);
}

void Arranger::chord(const ChordEvent& e) {
  changes_.push_back(ChordChange{e.tick, e.rootPitchClass, e.type});
  hold(e, e.text);
}

void Arranger::lyric(const LyricEvent& e) {
  hold(e, e.text);
}

void Arranger::flush(const FlushEvent& e) {
  // The last measure waits: it may be the last of the piece.
  EventTick cut = bars_.empty() ? e.upTo : std::min(e.upTo, bars_.back().start);
  release(cut, false, 0);
  next_.flush(FlushEvent{cut});
}

void Arranger::pieceEnd(const PieceEndEvent& e) {
  release(e.endTick, true, e.endTick);
  next_.flush(FlushEvent{e.endTick});
  next_.pieceEnd(e);
}

std::optional<Arranger::ChordChange> Arranger::chordAt(EventTick tick) const {
  auto it = std::upper_bound(changes_.begin(), changes_.end(), tick,
                             [](EventTick t, const ChordChange& c) { return t < c.tick; });
  if (it == changes_.begin()) return std::nullopt;
  return *(it - 1);
}

void Arranger::release(EventTick cut, bool ending, EventTick endTick) {
  std::vector<Held> out;
  std::vector<Held> kept;
  std::vector<NoteEvent> notes;
  for (Held& h : held_) {
    EventTick tick = std::visit([](const auto& e) { return tickOf(e); }, h.event);
    bool now = ending || tick < cut;
    if (now && std::holds_alternative<NoteEvent>(h.event)) {
      notes.push_back(std::get<NoteEvent>(h.event));
    } else {
      (now ? out : kept).push_back(std::move(h));
    }
  }
  held_ = std::move(kept);
  std::stable_sort(notes.begin(), notes.end(),
                   [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
  arrangeNotes(notes, ending, endTick);
  for (const NoteEvent& n : notes) {
    if (n.length > 0) out.push_back(Held{n, ""});
  }
  std::stable_sort(out.begin(), out.end(), [](const Held& a, const Held& b) {
    auto tick = [](const Held& h) {
      return std::visit([](const auto& e) { return tickOf(e); }, h.event);
    };
    return tick(a) < tick(b);
  });
  for (Held& h : out) {
    std::visit(
        [&](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, ChordEvent> || std::is_same_v<T, LyricEvent>) {
            e.text = h.text;
          }
          if constexpr (std::is_same_v<T, BarEvent>) next_.bar(e);
          if constexpr (std::is_same_v<T, NoteEvent>) next_.note(e);
          if constexpr (std::is_same_v<T, SettingEvent>) next_.setting(e);
          if constexpr (std::is_same_v<T, KeyEvent>) next_.key(e);
          if constexpr (std::is_same_v<T, MeterEvent>) next_.meter(e);
          if constexpr (std::is_same_v<T, TempoEvent>) next_.tempo(e);
          if constexpr (std::is_same_v<T, ChordEvent>) next_.chord(e);
          if constexpr (std::is_same_v<T, LyricEvent>) next_.lyric(e);
        },
        h.event);
  }
  // Keep the measure and the chord in force at the cut, and what comes after them.
  auto keepFrom = [cut](auto& list) {
    auto first = std::find_if(list.begin(), list.end(), [cut](const auto& e) {
      return tickOf(e) > cut;
    });
    if (first != list.begin()) --first;
    list.erase(list.begin(), first);
  };
  keepFrom(bars_);
  auto firstLater = std::find_if(changes_.begin(), changes_.end(),
                                 [cut](const ChordChange& c) { return c.tick > cut; });
  if (firstLater != changes_.begin()) changes_.erase(changes_.begin(), firstLater - 1);
}

void Arranger::arrangeNotes(std::vector<NoteEvent>& notes, bool ending, EventTick endTick) {
  if (ending) shapeEnding(notes, endTick);
  voiceChords(notes);
  placeBassLines(notes);
  giveVelocities(notes);
}

void Arranger::shapeEnding(std::vector<NoteEvent>& notes, EventTick endTick) {
  if (bars_.empty()) return;
  const BarEvent& last = bars_.back();
  EventTick barEnd = std::min<EventTick>(endTick, last.start + last.length);
  EventTick from = last.start;
  std::optional<ChordChange> final = chordAt(barEnd - 1);
  if (final && final->tick > from) from = final->tick;
  for (const NoteEvent& n : notes) {
    if (n.voice == kFirstMelodyVoice && n.start >= last.start) from = std::max(from, n.start);
  }
  if (from >= barEnd) return;
  // The chord to end on: the chord line's last, else the last chord the voices give.
  std::vector<int> classes = final ? chordClasses(final->root, final->type) : lastClasses_;
  std::vector<std::size_t> lastGroup;
  EventTick lastOnset = -1;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (!isChord(notes[i]) || notes[i].start < last.start) continue;
    if (notes[i].start != lastOnset) lastGroup.clear();
    lastOnset = notes[i].start;
    lastGroup.push_back(i);
  }
  if (!final && !lastGroup.empty()) {
    std::sort(lastGroup.begin(), lastGroup.end(),
              [&](std::size_t a, std::size_t b) { return notes[a].voice < notes[b].voice; });
    classes = classesOf(notes, lastGroup);
  }
  bool chords = heardChords_ || !lastGroup.empty();
  bool bass = heardBass_;
  bool secondBass = heardSecondBass_;
  bool drums = heardDrums_;
  for (NoteEvent& n : notes) {
    if (n.voice == kFirstBassVoice) bass = true;
    if (n.voice == kLastBassVoice) secondBass = true;
    if (n.voice == kDrumVoice) drums = true;
    bool accompaniment = n.voice >= kFirstChordVoice;
    if (!accompaniment) continue;
    if (n.start >= from) {
      n.length = 0;
    } else if (endOf(n) > from) {
      n.length = from - n.start;
    }
  }
  EventTick length = barEnd - from;
  if (chords && !classes.empty()) {
    int voices = static_cast<int>(classes.size()) == 3 ? 4 : static_cast<int>(classes.size());
    for (int v = 0; v < voices && v <= kLastChordVoice - kFirstChordVoice; ++v) {
      int pitch = 48 + classes[static_cast<std::size_t>(v) % classes.size()];
      notes.push_back(NoteEvent{kFirstChordVoice + v, kFirstChordVoice + v, from, length, pitch,
                                kLoudDrum});
    }
  }
  if (!classes.empty()) {
    int root = kWrittenBassOctave + classes.front();
    if (bass) notes.push_back(NoteEvent{kFirstBassVoice, kFirstBassVoice, from, length, root, 90});
    if (secondBass) {
      notes.push_back(NoteEvent{kLastBassVoice, kLastBassVoice, from, length, root - 12, 90});
    }
  }
  if (drums) {
    for (int drum : {kBassDrum, kCrash}) {
      notes.push_back(NoteEvent{kDrumVoice, kDrumVoice, from, length, drum, kLoudDrum});
    }
  }
  std::stable_sort(notes.begin(), notes.end(),
                   [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
}

void Arranger::voiceChords(std::vector<NoteEvent>& notes) {
  std::vector<const NoteEvent*> melody;
  for (const NoteEvent& n : notes) {
    if (n.voice == kFirstMelodyVoice && n.length > 0) melody.push_back(&n);
  }
  // The chord onsets, by voice within each.
  std::vector<ChordGroup> groups;
  std::map<EventTick, std::size_t> byStart;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (!isChord(notes[i]) || notes[i].length <= 0) continue;
    auto [it, fresh] = byStart.emplace(notes[i].start, groups.size());
    if (fresh) groups.push_back(ChordGroup{notes[i].start, notes[i].start, {}, {}, false});
    ChordGroup& g = groups[it->second];
    g.notes.push_back(i);
    g.end = std::max(g.end, endOf(notes[i]));
  }
  for (ChordGroup& g : groups) {
    std::stable_sort(g.notes.begin(), g.notes.end(), [&](std::size_t a, std::size_t b) {
      return notes[a].voice < notes[b].voice;
    });
    g.classes = classesOf(notes, g.notes);
  }
  // A chord held over a change of the chord line gives way to the new chord at the change.
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    ChordGroup& g = groups[gi];
    auto change = std::upper_bound(changes_.begin(), changes_.end(), g.start,
                                   [](EventTick t, const ChordChange& c) { return t < c.tick; });
    std::vector<int> next;
    for (; change != changes_.end() && change->tick < g.end; ++change) {
      next = chordClasses(change->root, change->type);
      if (!sameClasses(next, g.classes)) break;
    }
    if (change == changes_.end() || change->tick >= g.end) continue;
    ChordGroup rest{change->tick, g.end, {}, next, true};
    for (std::size_t i : g.notes) {
      if (endOf(notes[i]) <= change->tick) continue;
      NoteEvent tail = notes[i];
      tail.start = change->tick;
      tail.length = endOf(notes[i]) - change->tick;
      notes[i].length = change->tick - notes[i].start;
      rest.notes.push_back(notes.size());
      notes.push_back(tail);
    }
    g.end = change->tick;
    // Later groups keep their places in `groups`: the rest goes in by its start.
    auto at = std::upper_bound(groups.begin() + static_cast<std::ptrdiff_t>(gi) + 1, groups.end(),
                               rest.start,
                               [](EventTick t, const ChordGroup& c) { return t < c.start; });
    groups.insert(at, std::move(rest));
    // `melody` points into `notes`, which may have moved.
    melody.clear();
    for (const NoteEvent& n : notes) {
      if (n.voice == kFirstMelodyVoice && n.length > 0) melody.push_back(&n);
    }
  }
  std::stable_sort(melody.begin(), melody.end(),
                   [](const NoteEvent* a, const NoteEvent* b) { return a->start < b->start; });
  std::vector<const NoteEvent*> bass;
  for (const NoteEvent& n : notes) {
    if (n.voice == kFirstBassVoice && n.length > 0) bass.push_back(&n);
  }
  std::vector<std::size_t> before;  // the notes of the group before, for common tones
  for (ChordGroup& g : groups) {
    // The melody's register: its lowest note from a bar before the chord to a bar after it.
    int reach = ceilingOver(melody, g.start - kRegisterWindow, g.end + kRegisterWindow) - 1;
    VoicingRequest request{voicing_,
                           g.classes,
                           ceilingOver(melody, g.start, g.end),
                           static_cast<int>(g.notes.size()),
                           std::min(reach, kChordTop),
                           bassUnder(bass, g.start, g.end)};
    std::vector<int> pitches = voicer_.voice(request);
    for (std::size_t k = 0; k < g.notes.size(); ++k) {
      NoteEvent& n = notes[g.notes[k]];
      if (k >= pitches.size()) {
        n.length = 0;
        continue;
      }
      n.pitch = pitches[k];
      if (!g.split) continue;
      // A tone the new chord shares with the old one goes on sounding.
      for (std::size_t b : before) {
        if (notes[b].pitch == n.pitch && endOf(notes[b]) == n.start && notes[b].length > 0) {
          notes[b].length += n.length;
          n.length = 0;
          break;
        }
      }
    }
    if (!pitches.empty()) {
      voicing_ = pitches;
      lastClasses_ = g.classes;
      heardChords_ = true;
    }
    before = g.notes;
  }
}

void Arranger::placeBassLines(std::vector<NoteEvent>& notes) {
  // The chord notes by start, to find the lowest one sounding with a bass note.
  std::vector<const NoteEvent*> chords;
  for (const NoteEvent& n : notes) {
    if (isChord(n) && n.length > 0) chords.push_back(&n);
  }
  std::stable_sort(chords.begin(), chords.end(),
                   [](const NoteEvent* a, const NoteEvent* b) { return a->start < b->start; });
  EventTick longest = 0;
  for (const NoteEvent* c : chords) longest = std::max(longest, c->length);
  int carried = lowestChord_;
  // The lowest chord note sounding while a bass note does; where none does, the lowest
  // of the chord struck last before it.
  auto lowestAt = [&](const NoteEvent& bass) {
    auto from = std::lower_bound(chords.begin(), chords.end(), bass.start - longest,
                                 [](const NoteEvent* c, EventTick t) { return c->start < t; });
    int lowest = kNoChordNote;
    const NoteEvent* before = nullptr;
    for (auto it = from; it != chords.end() && (*it)->start < endOf(bass); ++it) {
      if (endOf(**it) > bass.start) lowest = std::min(lowest, (*it)->pitch);
      if ((*it)->start <= bass.start) before = *it;
    }
    if (lowest != kNoChordNote) return lowest;
    if (before != nullptr) return before->pitch;
    return carried;
  };
  if (!chords.empty()) {
    int last = kNoChordNote;
    for (const NoteEvent* c : chords) {
      if (c->start == chords.back()->start) last = std::min(last, c->pitch);
    }
    lowestChord_ = last;
  }
  std::map<EventTick, std::pair<int, int>> firstLine;  // start -> written, placed
  for (NoteEvent& n : notes) {
    if (n.voice != kFirstBassVoice || n.length <= 0) continue;
    int written = n.pitch;
    n.pitch = placeBass(written, lowestAt(n), bass_);
    firstLine[n.start] = {written, n.pitch};
    heardBass_ = true;
  }
  for (NoteEvent& n : notes) {
    if (n.voice != kLastBassVoice || n.length <= 0) continue;
    heardSecondBass_ = true;
    auto partner = firstLine.find(n.start);
    if (partner != firstLine.end() && pitchClass(partner->second.first) == pitchClass(n.pitch)) {
      std::optional<int> placed = placeSecondBass(partner->second.second, lowestAt(n));
      if (placed) {
        n.pitch = *placed;
      } else {
        n.length = 0;
      }
      continue;
    }
    n.pitch = placeBass(n.pitch, lowestAt(n), secondBass_);
  }
}

void Arranger::giveVelocities(std::vector<NoteEvent>& notes) {
  // The feel: a backbeat when most bars of the drums strike a snare or a clap on every
  // backbeat of 4/4 or 2/4 and none on the downbeat.
  struct BarDrums {
    int backbeats = 0;  // backbeats with a snare or clap
    bool downbeat = false;
    int needed = 0;     // backbeats of the bar
  };
  std::map<EventTick, BarDrums> drumBars;
  auto barOf = [&](EventTick tick) -> const BarEvent* {
    auto it = std::upper_bound(bars_.begin(), bars_.end(), tick,
                               [](EventTick t, const BarEvent& b) { return t < b.start; });
    return it == bars_.begin() ? nullptr : &*(it - 1);
  };
  auto meterAt = [&](EventTick tick) {
    MeterEvent m;
    for (const MeterEvent& e : meters_) {
      if (e.tick <= tick) m = e;
    }
    return m;
  };
  for (const NoteEvent& n : notes) {
    if (n.voice != kDrumVoice || n.length <= 0) continue;
    heardDrums_ = true;
    const BarEvent* b = barOf(n.start);
    if (b == nullptr) continue;
    MeterEvent m = meterAt(b->start);
    if (m.denominator != 4 || (m.numerator != 4 && m.numerator != 2)) continue;
    BarDrums& d = drumBars[b->start];
    d.needed = m.numerator / 2;
    bool snare = n.pitch == 38 || n.pitch == 39 || n.pitch == 40;
    EventTick offset = n.start - b->start;
    if (snare && offset == 0) d.downbeat = true;
    if (snare && offset % 48 == 24) ++d.backbeats;
  }
  if (!drumBars.empty()) {
    std::size_t backbeat = 0;
    for (const auto& [start, d] : drumBars) {
      backbeat += !d.downbeat && d.backbeats >= d.needed ? 1 : 0;
    }
    feel_ = 2 * backbeat >= drumBars.size() ? Feel::kBackbeat : Feel::kEven;
  }
  const DynamicsTable& table = dynamicsOf(feel_);
  for (NoteEvent& n : notes) {
    if (n.length <= 0) continue;
    Role role = Role::kMelody;
    switch (voiceGroup(n.voice)) {
      case VoiceGroup::kChord:
        role = Role::kChord;
        break;
      case VoiceGroup::kBass:
        role = Role::kBass;
        break;
      case VoiceGroup::kRhythm:
        role = n.velocity >= kLoudDrum ? Role::kDrum : Role::kSoftDrum;
        break;
      default:
        break;
    }
    const BarEvent* b = barOf(n.start);
    MeterEvent m = meterAt(n.start);
    int offset = b == nullptr ? 0 : static_cast<int>(n.start - b->start);
    n.velocity = velocityOf(table, role, metricPosition(offset, m.numerator, m.denominator, feel_));
  }
}

void CountIn::begin() {
  if (!started_) {
    started_ = true;
    int bar = 96 * meter_.numerator / std::max(1, meter_.denominator);
    shift_ = bar;
    next_.bar(BarEvent{0, 0, bar});
    int beat = beatTicks(meter_.numerator, meter_.denominator);
    for (int t = 0; t + beat <= bar; t += beat) {
      next_.note(NoteEvent{kRhythmVoice, kRhythmVoice, t, beat / 2, kSideStick,
                           t == 0 ? 100 : 84});
    }
  }
}

void CountIn::bar(const BarEvent& e) {
  begin();
  next_.bar(BarEvent{e.index + 1, later(e.start), e.length});
}

void CountIn::note(const NoteEvent& e) {
  begin();
  NoteEvent moved = e;
  moved.start = later(e.start);
  next_.note(moved);
}

void CountIn::setting(const SettingEvent& e) {
  SettingEvent moved = e;
  moved.tick = keep(e.tick);
  next_.setting(moved);
}

void CountIn::key(const KeyEvent& e) {
  KeyEvent moved = e;
  moved.tick = keep(e.tick);
  next_.key(moved);
}

void CountIn::meter(const MeterEvent& e) {
  if (!started_) meter_ = e;
  MeterEvent moved = e;
  moved.tick = keep(e.tick);
  next_.meter(moved);
}

void CountIn::tempo(const TempoEvent& e) {
  TempoEvent moved = e;
  moved.tick = keep(e.tick);
  next_.tempo(moved);
}

void CountIn::chord(const ChordEvent& e) {
  begin();
  ChordEvent moved = e;
  moved.bar = e.bar + 1;
  moved.tick = later(e.tick);
  next_.chord(moved);
}

void CountIn::lyric(const LyricEvent& e) {
  begin();
  LyricEvent moved = e;
  moved.tick = later(e.tick);
  next_.lyric(moved);
}

void CountIn::flush(const FlushEvent& e) {
  begin();
  next_.flush(FlushEvent{later(e.upTo)});
}

void CountIn::pieceEnd(const PieceEndEvent& e) {
  begin();
  next_.pieceEnd(PieceEndEvent{later(e.endTick)});
}

}  // namespace kztr
