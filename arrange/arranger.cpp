// The arrangement filter. The events wait until a cut: the first bar line of a phrase that
// no note of the accompaniment sounds over, with the melody known a window past it (and the
// last measure seen waits until the end of the piece, so that the end can be shaped when it
// comes). A cut falls where the piece says, never where a block happens to end, so the piece
// is arranged the same in whatever blocks it comes. Then, for the notes before the cut, in
// this order:
//   1. at the end of the piece, the last measure closes: from the melody's last note (or
//      the final chord's change, if later) the accompaniment stops and the final chord
//      sounds to the end, with the bass on its root and a crash with the bass drum;
//   2. a chord held over a change of the chord line is cut at the change, and the new
//      chord sounds for the rest of the held value (common tones go on sounding);
//   3. each chord onset is voiced under the melody sounding over it (arrange/voicer.h);
//   4. the bass lines are placed under the chords (arrange/bass.h);
//   5. every note takes its velocity from the dynamics table and the phrase's swell
//      (arrange/dynamics.h).
// Then the events go on to the next sink in order of ticks, as they came where ticks tie,
// the accompaniment's volume set against the melody's on the way.
#include "arrange/arranger.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <span>

#include "accomp/chord_quality.h"
#include "base/kztr.h"

namespace kztr {

namespace {

constexpr int kDrumVoice = kRhythmVoice;
constexpr int kBassDrum = 36;
constexpr int kCrash = 49;
constexpr int kWrittenChordOctave = 48;  // where the ending's chord is written, C3 up
constexpr int kWrittenBassOctave = 36;   // and its bass root, C2
constexpr int kLoudDrum = 100;           // the velocity of a drum letter that is not soft
constexpr int kRegisterWindow = 96;      // ticks either side of a chord that set its register
constexpr int kPhraseBars = 4;           // bars of a phrase, from the first measure
constexpr int kSnare = 38;
constexpr int kClap = 39;
constexpr int kElectricSnare = 40;

bool isChord(const NoteEvent& n) {
  return n.voice >= kFirstChordVoice && n.voice <= kLastChordVoice;
}

int pitchClass(int pitch) {
  return pitch >= 0 ? pitch % 12 : ((pitch % 12) + 12) % 12;
}

EventTick endOf(const NoteEvent& n) {
  return n.start + n.length;
}

bool byStart(const NoteEvent& a, const NoteEvent& b) {
  return a.start < b.start;
}

template <typename T>
EventTick tickOf(const T& e) {
  if constexpr (std::is_same_v<T, BarEvent> || std::is_same_v<T, NoteEvent>) {
    return e.start;
  } else {
    return e.tick;
  }
}

void send(Sink& s, const BarEvent& e) {
  s.bar(e);
}
void send(Sink& s, const SettingEvent& e) {
  s.setting(e);
}
void send(Sink& s, const KeyEvent& e) {
  s.key(e);
}
void send(Sink& s, const MeterEvent& e) {
  s.meter(e);
}
void send(Sink& s, const TempoEvent& e) {
  s.tempo(e);
}
void send(Sink& s, const ChordEvent& e) {
  s.chord(e);
}
void send(Sink& s, const LyricEvent& e) {
  s.lyric(e);
}

// Sorts a range that is mostly in order as std::stable_sort would: the run in order from its
// start stays where it is, and only what follows it is sorted and merged in.
template <typename It, typename Less>
void sortOutOfOrder(It first, It last, Less less) {
  It run = std::is_sorted_until(first, last, less);
  if (run == last) return;
  std::stable_sort(run, last, less);
  std::inplace_merge(first, run, last, less);
}

// The last of `items` (in order of their ticks) given at or before `tick`, none if none is;
// `at` keeps where the last answer was, for the next question, which the notes, coming in
// order of their starts, mostly ask of the same measure or of the next one.
template <typename T>
const T* lastAtOrBefore(const std::vector<T>& items, EventTick tick, std::size_t& at) {
  auto answers = [&](std::size_t k) {
    return k < items.size() && tickOf(items[k]) <= tick &&
           (k + 1 == items.size() || tickOf(items[k + 1]) > tick);
  };
  if (answers(at)) return &items[at];
  if (answers(at + 1)) return &items[++at];
  auto it = std::upper_bound(items.begin(), items.end(), tick,
                             [](EventTick t, const T& x) { return t < tickOf(x); });
  if (it == items.begin()) return nullptr;
  at = static_cast<std::size_t>(it - items.begin()) - 1;
  return &*(it - 1);
}

// The last of `items` (in order of their ticks) at or before a tick, and the ticks it answers
// for, from its own to the next one's: a note in them finds it again without a search.
template <typename T>
struct Span {
  explicit Span(const std::vector<T>& list) : items(list) {}
  const std::vector<T>& items;  // what is looked up
  const T* found = nullptr;     // the last answer, none before the first item
  EventTick from = 1;           // the ticks it answers for, [from, to); none at first
  EventTick to = 0;
  std::size_t hint = 0;  // where it stands in `items`

  bool holds(EventTick tick) const { return tick >= from && tick < to; }
  const T* find(EventTick tick) {
    found = lastAtOrBefore(items, tick, hint);
    std::size_t next = found == nullptr ? 0 : hint + 1;
    from = found == nullptr ? std::numeric_limits<EventTick>::min() : tickOf(*found);
    to = next < items.size() ? tickOf(items[next]) : std::numeric_limits<EventTick>::max();
    return found;
  }
};

// The places in the bar of the offsets of notes, for one time signature and feel at a time.
class Places {
 public:
  Position of(int offset, const MeterEvent& m, Feel feel) {
    if (&m != meter_ || feel != feel_) {
      meter_ = &m;
      feel_ = feel;
      known_.fill(kUnknown);
    }
    if (offset < 0 || offset >= static_cast<int>(kOffsets)) {
      return metricPosition(offset, m.numerator, m.denominator, feel);
    }
    int8_t& known = known_[static_cast<std::size_t>(offset)];
    if (known == kUnknown) {
      known = static_cast<int8_t>(metricPosition(offset, m.numerator, m.denominator, feel));
    }
    return static_cast<Position>(known);
  }

 private:
  static constexpr std::size_t kOffsets = 384;  // offsets remembered: four bars of 4/4
  static constexpr int8_t kUnknown = -1;
  const MeterEvent* meter_ = nullptr;     // the time signature the places are of
  Feel feel_ = Feel::kEven;               // and the feel
  std::array<int8_t, kOffsets> known_{};  // the place of each offset, kUnknown until asked
};

// Pitch classes, each once, in the order they were found.
struct Classes {
  std::array<int8_t, 12> list{};  // the classes in order
  int size = 0;                   // how many there are
  unsigned mask = 0;              // bit c set for class c

  void add(int c) {
    if ((mask >> c & 1U) != 0) return;
    list[static_cast<std::size_t>(size++)] = static_cast<int8_t>(c);
    mask |= 1U << c;
  }
  void copyTo(std::vector<int>& out) const { out.assign(list.begin(), list.begin() + size); }
};

// The pitch classes the chord voices sound of a chord (chordClasses), for every root and
// quality worked out once.
const Classes& classesOfChord(int root, int type) {
  constexpr auto kTypes = static_cast<std::size_t>(kChordTypeCount);
  static const std::vector<Classes> table = [] {
    std::vector<Classes> all(12 * kTypes);
    for (std::size_t i = 0; i < all.size(); ++i) {
      for (int c : chordClasses(static_cast<int>(i / kTypes), static_cast<int>(i % kTypes))) {
        all[i].add(c);
      }
    }
    return all;
  }();
  std::size_t t = type >= 0 && type < kChordTypeCount ? static_cast<std::size_t>(type) : 0;
  return table[static_cast<std::size_t>(pitchClass(root)) * kTypes + t];
}

// The onsets of the chord voices: the notes struck at one tick.
struct ChordGroup {
  EventTick start = 0;
  EventTick end = 0;      // end of its longest note
  std::size_t first = 0;  // where its notes' indices, by voice, start in the list of them
  std::size_t count = 0;  // how many notes it has
  Classes classes;        // its pitch classes, root first
  bool split = false;     // whether it continues a chord cut at a change
};

// The chord onsets and, one after another, the indices of their notes.
struct ChordGroups {
  std::vector<ChordGroup> groups;  // in order of their starts
  std::vector<std::size_t> notes;  // the groups' notes, each group's by voice

  std::span<const std::size_t> of(const ChordGroup& g) const {
    return std::span<const std::size_t>(notes).subspan(g.first, g.count);
  }
};

// How far the notes (by start) reach: for each, the latest end of it and of those before it.
// No note before the first that reaches past a tick sounds after the tick.
template <typename Note>
std::vector<EventTick> reachOf(std::span<const Note> notes) {
  std::vector<EventTick> reach;
  reach.reserve(notes.size());
  EventTick latest = std::numeric_limits<EventTick>::min();
  for (const Note& n : notes) reach.push_back(latest = std::max(latest, endOf(n)));
  return reach;
}

// The first of the notes (by start) that may sound after `tick`, by how far they reach.
std::size_t firstSoundingAfter(const std::vector<EventTick>& reach, EventTick tick) {
  return static_cast<std::size_t>(std::upper_bound(reach.begin(), reach.end(), tick) -
                                  reach.begin());
}

}  // namespace

// firstSoundingAfter for ticks that mostly come in order, as the onsets of a phrase do: from
// the answer before on, or by a search where a tick goes back.
class SoundingAfter {
 public:
  explicit SoundingAfter(const std::vector<EventTick>& reach) : reach_(reach) {}
  std::size_t operator()(EventTick tick) {
    if (tick < tick_) {
      at_ = firstSoundingAfter(reach_, tick);
    } else {
      while (at_ < reach_.size() && reach_[at_] <= tick) ++at_;
    }
    tick_ = tick;
    return at_;
  }

 private:
  const std::vector<EventTick>& reach_;                     // how far the notes reach
  std::size_t at_ = 0;                                      // the answer for `tick_`
  EventTick tick_ = std::numeric_limits<EventTick>::min();  // the tick asked last
};

namespace {

// The notes of one voice that sound, by start, and how far they reach, to find the notes
// sounding at a tick without walking the whole line.
struct Line {
  std::span<const NoteEvent> notes;  // by start
  std::vector<EventTick> reach;      // reachOf(notes)

  // The notes that sound in [start, end), visited in order, found from `first`, which gives
  // the first that may sound after a tick.
  template <typename First, typename Visit>
  void over(EventTick start, EventTick end, First& first, Visit visit) const {
    for (std::size_t i = first(start); i < notes.size() && notes[i].start < end; ++i) {
      if (endOf(notes[i]) > start) visit(notes[i]);
    }
  }
};

Line lineOf(std::span<const NoteEvent> notes) {
  return Line{notes, reachOf<NoteEvent>(notes)};
}

// The line of a voice, its notes kept in `room`.
Line voiceLine(const std::vector<NoteEvent>& notes, int voice, std::vector<NoteEvent>& room) {
  room.clear();
  for (const NoteEvent& n : notes) {
    if (n.voice == voice && n.length > 0) room.push_back(n);
  }
  sortOutOfOrder(room.begin(), room.end(), byStart);
  return lineOf(room);
}

// The pitch classes of the notes of `line` sounding in [start, end), each once, ascending.
template <typename First>
void classesOver(const Line& line, EventTick start, EventTick end, First& first,
                 std::vector<int>& classes) {
  unsigned mask = 0;
  line.over(start, end, first, [&](const NoteEvent& b) { mask |= 1U << pitchClass(b.pitch); });
  classes.clear();
  for (; mask != 0; mask &= mask - 1) classes.push_back(std::countr_zero(mask));
}

// The chord onsets of the notes (which are in order of their starts), in order, each with
// its notes by voice.
ChordGroups chordGroups(const std::vector<NoteEvent>& notes) {
  ChordGroups found;
  std::vector<std::size_t>& struck = found.notes;
  struck.reserve(notes.size());
  bool ordered = true;  // whether the chord notes come in order of their starts
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (!isChord(notes[i]) || notes[i].length <= 0) continue;
    ordered = ordered && (struck.empty() || notes[struck.back()].start <= notes[i].start);
    struck.push_back(i);
  }
  auto byVoice = [&](std::size_t a, std::size_t b) {
    return std::tie(notes[a].start, notes[a].voice, a) <
           std::tie(notes[b].start, notes[b].voice, b);
  };
  if (!ordered) std::sort(struck.begin(), struck.end(), byVoice);
  for (std::size_t first = 0; first < struck.size();) {
    EventTick start = notes[struck[first]].start;
    ChordGroup g{start, start, first, 0, {}, false};
    // In order of starts already, the notes of an onset keep their order (their indices
    // ascending) where their voices do, and need only be put in order of voices where not.
    bool byVoices = true;
    std::size_t last = first;
    for (int voice = 0; last < struck.size() && notes[struck[last]].start == start; ++last) {
      const NoteEvent& n = notes[struck[last]];
      g.end = std::max(g.end, endOf(n));
      byVoices = byVoices && n.voice >= voice;
      voice = n.voice;
    }
    if (!byVoices) {
      std::sort(struck.begin() + static_cast<std::ptrdiff_t>(first),
                struck.begin() + static_cast<std::ptrdiff_t>(last), byVoice);
    }
    g.count = last - first;
    for (std::size_t i : found.of(g)) g.classes.add(pitchClass(notes[i].pitch));
    found.groups.push_back(g);
    first = last;
  }
  return found;
}

// Cuts the notes of a group at `tick` and returns the group of their rests, sounding the
// chord `classes` from there on.
ChordGroup cutGroup(std::vector<NoteEvent>& notes, ChordGroups& all, ChordGroup& g, EventTick tick,
                    const Classes& classes) {
  ChordGroup rest{tick, g.end, all.notes.size(), 0, classes, true};
  for (std::size_t k = g.first; k < g.first + g.count; ++k) {
    std::size_t i = all.notes[k];
    if (endOf(notes[i]) <= tick) continue;
    NoteEvent tail = notes[i];
    tail.start = tick;
    tail.length = endOf(notes[i]) - tick;
    notes[i].length = tick - notes[i].start;
    all.notes.push_back(notes.size());
    notes.push_back(tail);
  }
  rest.count = all.notes.size() - rest.first;
  g.end = tick;
  return rest;
}

// A chord held over a change of the chord line gives way to the new chord at the change:
// each group cut there, and the rest of its time a group of its own.
void splitAtChanges(std::vector<NoteEvent>& notes, ChordGroups& all,
                    const std::vector<Arranger::ChordChange>& changes) {
  std::vector<ChordGroup>& groups = all.groups;
  const std::size_t struck = groups.size();
  // The groups first, then the rests cut from them, which may be cut again.
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    ChordGroup& g = groups[gi];
    // The first change inside the group's time to a chord with other tones.
    auto change =
        std::upper_bound(changes.begin(), changes.end(), g.start,
                         [](EventTick t, const Arranger::ChordChange& c) { return t < c.tick; });
    while (change != changes.end() && change->tick < g.end &&
           classesOfChord(change->root, change->type).mask == g.classes.mask) {
      ++change;
    }
    if (change == changes.end() || change->tick >= g.end) continue;
    ChordGroup rest =
        cutGroup(notes, all, g, change->tick, classesOfChord(change->root, change->type));
    groups.push_back(rest);
  }
  if (groups.size() == struck) return;
  sortOutOfOrder(groups.begin(), groups.end(),
                 [](const ChordGroup& a, const ChordGroup& b) { return a.start < b.start; });
}

// The role of a note in the dynamics table.
Role roleOf(const NoteEvent& n) {
  switch (voiceGroup(n.voice)) {
    case VoiceGroup::kChord:
      return Role::kChord;
    case VoiceGroup::kBass:
      return Role::kBass;
    case VoiceGroup::kRhythm:
      return n.velocity >= kLoudDrum ? Role::kDrum : Role::kSoftDrum;
    default:
      return Role::kMelody;
  }
}

// What the drums of a measure strike, for its phrase's feel.
struct BarDrums {
  bool asked = false;     // whether a drum note has been seen in the bar
  bool counts = false;    // whether its meter is one that has backbeats (4/4, 2/4)
  int backbeats = 0;      // backbeats with a snare or clap
  bool downbeat = false;  // a snare or clap on the downbeat
  int needed = 0;         // backbeats of the bar
};

// The feel of each phrase whose bars (`drums`, one for each of `bars`) have drums, by the
// phrase's number: a backbeat when most of its bars in 4/4 or 2/4 strike a snare or a clap on
// every backbeat and none on the downbeat.
std::vector<std::pair<int, Feel>> phraseFeels(const std::vector<BarEvent>& bars,
                                              const std::vector<BarDrums>& drums) {
  struct PhraseDrums {
    int phrase = 0;            // its number
    std::size_t backbeat = 0;  // bars with the backbeat
    std::size_t bars = 0;      // bars with drums
  };
  std::vector<PhraseDrums> phrases;
  for (std::size_t i = 0; i < drums.size(); ++i) {
    const BarDrums& d = drums[i];
    if (!d.counts) continue;
    int phrase = bars[i].index / kPhraseBars;
    auto in = std::find_if(phrases.rbegin(), phrases.rend(),
                           [phrase](const PhraseDrums& p) { return p.phrase == phrase; });
    PhraseDrums& p = in == phrases.rend() ? phrases.emplace_back(PhraseDrums{phrase}) : *in;
    p.backbeat += !d.downbeat && d.backbeats >= d.needed ? 1 : 0;
    ++p.bars;
  }
  std::sort(phrases.begin(), phrases.end(),
            [](const PhraseDrums& a, const PhraseDrums& b) { return a.phrase < b.phrase; });
  std::vector<std::pair<int, Feel>> feels;
  feels.reserve(phrases.size());
  for (const PhraseDrums& p : phrases) {
    feels.emplace_back(p.phrase, 2 * p.backbeat >= p.bars ? Feel::kBackbeat : Feel::kEven);
  }
  return feels;
}

}  // namespace

void Arranger::hold(Event e, std::string_view text) {
  if (auto* c = std::get_if<ChordEvent>(&e)) c->text = texts_.emplace_back(text);
  if (auto* l = std::get_if<LyricEvent>(&e)) l->text = texts_.emplace_back(text);
  held_.push_back(Held{e});
}

void Arranger::note(const NoteEvent& e) {
  if (e.voice == kFirstMelodyVoice && e.length > 0) {
    // The melody comes in order of its starts but for a note that begins a block late.
    auto at = melody_.empty() || melody_.back().start <= e.start
                  ? melody_.end()
                  : std::upper_bound(melody_.begin(), melody_.end(), e, byStart);
    melody_.insert(at, e);
  }
  heldNotes_.push_back(e);
}

void Arranger::bar(const BarEvent& e) {
  bars_.push_back(e);
  hold(e);
}

void Arranger::meter(const MeterEvent& e) {
  // In order of ticks; one given again at the same tick replaces the one before.
  auto at = std::lower_bound(meters_.begin(), meters_.end(), e.tick,
                             [](const MeterEvent& m, EventTick t) { return m.tick < t; });
  if (at != meters_.end() && at->tick == e.tick) {
    *at = e;
  } else {
    meters_.insert(at, e);
  }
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
  EventTick cut = releasePoint(e.upTo);
  if (cut <= released_) return;
  release(cut, false, 0);
  released_ = cut;
  next_.flush(FlushEvent{cut});
}

void Arranger::pieceEnd(const PieceEndEvent& e) {
  release(e.endTick, true, e.endTick);
  released_ = e.endTick;
  next_.flush(FlushEvent{e.endTick});
  next_.pieceEnd(e);
}

template <typename Visit>
void Arranger::eachHeldAccompaniment(Visit visit) const {
  for (const NoteEvent& n : heldNotes_) {
    if (n.voice >= kFirstChordVoice && n.length > 0) visit(n);
  }
}

EventTick Arranger::releasePoint(EventTick upTo) const {
  // The melody over a chord is heard a window past it; the last measure may be the last.
  EventTick limit = upTo - kRegisterWindow;
  if (bars_.empty()) {
    // Without bars, the cut moves back to the start of a note that sounds over it.
    EventTick cut = limit;
    for (bool moved = true; moved;) {
      moved = false;
      eachHeldAccompaniment([&](const NoteEvent& n) {
        if (n.start < cut && endOf(n) > cut) {
          cut = n.start;
          moved = true;
        }
      });
    }
    return std::max(cut, released_);
  }
  limit = std::min(limit, bars_.back().start);
  std::vector<EventTick> cuts;  // the phrase starts after the last cut
  for (const BarEvent& b : bars_) {
    if (b.index % kPhraseBars == 0 && b.start > released_ && b.start <= limit) {
      cuts.push_back(b.start);
    }
  }
  if (cuts.empty()) return released_;
  // A phrase start that a note of the accompaniment sounds over is no cut.
  std::vector<bool> over(cuts.size(), false);
  const EventTick firstCut = cuts.front();
  const EventTick lastCut = cuts.back();
  eachHeldAccompaniment([&](const NoteEvent& n) {
    if (n.start >= lastCut || endOf(n) <= firstCut) return;
    for (auto c = std::upper_bound(cuts.begin(), cuts.end(), n.start);
         c != cuts.end() && *c < endOf(n); ++c) {
      over[static_cast<std::size_t>(c - cuts.begin())] = true;
    }
  });
  for (std::size_t i = cuts.size(); i-- > 0;) {
    if (!over[i]) return cuts[i];
  }
  return released_;
}

std::optional<Arranger::ChordChange> Arranger::chordAt(EventTick tick) const {
  auto it = std::upper_bound(changes_.begin(), changes_.end(), tick,
                             [](EventTick t, const ChordChange& c) { return t < c.tick; });
  if (it == changes_.begin()) return std::nullopt;
  return *(it - 1);
}

const BarEvent* Arranger::barAt(EventTick tick) const {
  auto it = std::upper_bound(bars_.begin(), bars_.end(), tick,
                             [](EventTick t, const BarEvent& b) { return t < b.start; });
  return it == bars_.begin() ? nullptr : &*(it - 1);
}

MeterEvent Arranger::meterAt(EventTick tick) const {
  // The last one given at or before the tick (they come in order of ticks).
  auto it = std::upper_bound(meters_.begin(), meters_.end(), tick,
                             [](EventTick t, const MeterEvent& m) { return t < m.tick; });
  return it == meters_.begin() ? MeterEvent{} : *(it - 1);
}

void Arranger::release(EventTick cut, bool ending, EventTick endTick) {
  // What goes now leaves the held events, and what waits stays in the order it came.
  std::vector<Held> out;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < held_.size(); ++i) {
    EventTick tick = std::visit([](const auto& e) { return tickOf(e); }, held_[i].event);
    if (ending || tick < cut) {
      out.push_back(held_[i]);
    } else if (kept++ != i) {
      held_[kept - 1] = held_[i];
    }
  }
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(kept), held_.end());
  std::vector<NoteEvent> notes;
  notes.reserve(heldNotes_.size());
  // The notes come mostly in order of their starts: those that go are mostly the first ones,
  // and leave in one piece.
  auto before = [cut](const NoteEvent& n) { return n.start < cut; };
  auto going =
      ending ? heldNotes_.end() : std::find_if_not(heldNotes_.begin(), heldNotes_.end(), before);
  if (std::none_of(going, heldNotes_.end(), before)) {
    notes.assign(heldNotes_.begin(), going);
    heldNotes_.erase(heldNotes_.begin(), going);
  } else {
    kept = 0;
    for (std::size_t i = 0; i < heldNotes_.size(); ++i) {
      if (before(heldNotes_[i])) {
        notes.push_back(heldNotes_[i]);
      } else if (kept++ != i) {
        heldNotes_[kept - 1] = heldNotes_[i];
      }
    }
    heldNotes_.erase(heldNotes_.begin() + static_cast<std::ptrdiff_t>(kept), heldNotes_.end());
  }
  sortOutOfOrder(notes.begin(), notes.end(), byStart);
  if (ending) shapeEnding(notes, endTick);
  voiceChords(notes);
  placeBassLines(notes);
  giveVelocities(notes);
  forward(out, notes);
  forget(cut);
  // The melody that ends a window before the cut sounds over no chord still to come.
  auto gone = std::find_if(melody_.begin(), melody_.end(),
                           [cut](const NoteEvent& m) { return endOf(m) > cut - kRegisterWindow; });
  melody_.erase(melody_.begin(), gone);
  // The texts of what was sent are done with; those of what still waits move along.
  std::deque<std::string> waiting;
  for (Held& h : held_) {
    if (auto* c = std::get_if<ChordEvent>(&h.event)) c->text = waiting.emplace_back(c->text);
    if (auto* l = std::get_if<LyricEvent>(&h.event)) l->text = waiting.emplace_back(l->text);
  }
  texts_ = std::move(waiting);
}

void Arranger::forward(std::vector<Held>& events, std::vector<NoteEvent>& notes) {
  // By tick; where ticks tie, the other events first, each kind as it stands in its list.
  auto tick = [](const Held& h) {
    return std::visit([](const auto& e) { return tickOf(e); }, h.event);
  };
  sortOutOfOrder(events.begin(), events.end(),
                 [&](const Held& a, const Held& b) { return tick(a) < tick(b); });
  sortOutOfOrder(notes.begin(), notes.end(), byStart);
  auto n = notes.begin();
  for (Held& h : events) {
    EventTick at = tick(h);
    for (; n != notes.end() && n->start < at; ++n) {
      if (n->length > 0) next_.note(*n);
    }
    if (auto* v = std::get_if<SettingEvent>(&h.event)) balance(*v);
    std::visit([&](const auto& e) { send(next_, e); }, h.event);
  }
  for (; n != notes.end(); ++n) {
    if (n->length > 0) next_.note(*n);
  }
}

void Arranger::balance(SettingEvent& e) {
  if (e.letter != 'V') return;
  if (e.voice == kFirstMelodyVoice) melodyVolume_ = e.value;
  if (e.voice >= kFirstChordVoice) e.value = accompanimentVolume(e.value, melodyVolume_);
}

void Arranger::forget(EventTick cut) {
  // The measure and the chord in force at the cut stay, with what comes after them.
  auto laterBar =
      std::find_if(bars_.begin(), bars_.end(), [cut](const BarEvent& b) { return b.start > cut; });
  if (laterBar != bars_.begin()) bars_.erase(bars_.begin(), laterBar - 1);
  auto laterChord = std::find_if(changes_.begin(), changes_.end(),
                                 [cut](const ChordChange& c) { return c.tick > cut; });
  if (laterChord != changes_.begin()) changes_.erase(changes_.begin(), laterChord - 1);
  auto laterMeter = std::find_if(meters_.begin(), meters_.end(),
                                 [cut](const MeterEvent& m) { return m.tick > cut; });
  if (laterMeter != meters_.begin()) meters_.erase(meters_.begin(), laterMeter - 1);
}

void Arranger::Heard::add(const NoteEvent& n) {
  chords = chords || isChord(n);
  bass = bass || n.voice == kFirstBassVoice;
  secondBass = secondBass || n.voice == kLastBassVoice;
  drums = drums || n.voice == kDrumVoice;
}

std::vector<int> Arranger::finalClasses(const std::vector<NoteEvent>& notes, EventTick barStart,
                                        const std::optional<ChordChange>& final) const {
  if (final) return chordClasses(final->root, final->type);
  ChordGroups found = chordGroups(notes);
  if (found.groups.empty() || found.groups.back().start < barStart) return lastClasses_;
  std::vector<int> classes;
  found.groups.back().classes.copyTo(classes);
  return classes;
}

void Arranger::shapeEnding(std::vector<NoteEvent>& notes, EventTick endTick) {
  if (bars_.empty()) return;
  const BarEvent& last = bars_.back();
  EventTick barEnd = std::min<EventTick>(endTick, last.start + last.length);
  // From the tune's last note, or the final chord's change if it comes later.
  EventTick from = last.start;
  std::optional<ChordChange> final = chordAt(barEnd - 1);
  if (final) from = std::max(from, final->tick);
  std::vector<NoteEvent> room;
  for (const NoteEvent& n : voiceLine(notes, kFirstMelodyVoice, room).notes) {
    if (n.start >= last.start) from = std::max(from, n.start);
  }
  if (from >= barEnd) return;
  std::vector<int> classes = finalClasses(notes, last.start, final);
  Heard heard = heard_;
  for (NoteEvent& n : notes) {
    heard.add(n);
    if (n.voice < kFirstChordVoice || n.start + n.length <= from) continue;
    n.length = n.start >= from ? 0 : from - n.start;
  }
  EventTick length = barEnd - from;
  auto add = [&](int voice, int pitch, int velocity) {
    notes.push_back(NoteEvent{voice, voice, from, length, pitch, velocity});
  };
  if (!classes.empty() && heard.chords) {
    std::size_t voices = classes.size() == 3 ? 4 : classes.size();
    for (std::size_t v = 0; v < voices && v <= kLastChordVoice - kFirstChordVoice; ++v) {
      add(kFirstChordVoice + static_cast<int>(v), kWrittenChordOctave + classes[v % classes.size()],
          kLoudDrum);
    }
  }
  if (!classes.empty() && heard.bass) add(kFirstBassVoice, kWrittenBassOctave + classes[0], 90);
  if (!classes.empty() && heard.secondBass) {
    add(kLastBassVoice, kWrittenBassOctave - 12 + classes[0], 90);
  }
  if (heard.drums) {
    add(kDrumVoice, kBassDrum, kLoudDrum);
    add(kDrumVoice, kCrash, kLoudDrum);
  }
  std::stable_sort(notes.begin(), notes.end(), byStart);
}

void Arranger::voiceChords(std::vector<NoteEvent>& notes) {
  ChordGroups all = chordGroups(notes);
  splitAtChanges(notes, all, changes_);
  const Line melody = lineOf(melody_);
  std::vector<NoteEvent> bassNotes;
  const Line bass = voiceLine(notes, kFirstBassVoice, bassNotes);
  // The onsets come in order of their starts: the notes sounding over each are found on from
  // those over the one before.
  SoundingAfter melodyFrom(melody.reach);
  SoundingAfter bassFrom(bass.reach);
  const ChordGroup* before = nullptr;
  VoicingRequest request;  // asked anew at each onset, its lists keeping their room
  for (const ChordGroup& g : all.groups) {
    // The melody's register: its lowest note from a bar before the chord to a bar after; and
    // its lowest note over the chord itself, which those include.
    int near = kNoMelody;
    int over = kNoMelody;
    melody.over(g.start - kRegisterWindow, g.end + kRegisterWindow, melodyFrom,
                [&](const NoteEvent& m) {
                  near = std::min(near, m.pitch);
                  if (m.start < g.end && endOf(m) > g.start) over = std::min(over, m.pitch);
                });
    int reach = near - 1;
    request.previous = voicing_;
    g.classes.copyTo(request.classes);
    request.ceiling = over;
    request.voices = static_cast<int>(g.count);
    request.reach = std::min(reach, kChordTop);
    classesOver(bass, g.start, g.end, bassFrom, request.bass);
    const std::vector<int>& pitches = voicer_.voice(request);
    std::span<const std::size_t> struck = all.of(g);
    for (std::size_t k = 0; k < struck.size(); ++k) {
      NoteEvent& n = notes[struck[k]];
      n.pitch = k < pitches.size() ? pitches[k] : n.pitch;
      n.length = k < pitches.size() ? n.length : 0;
      if (g.split && before != nullptr) holdCommonTone(notes, all.of(*before), n);
    }
    if (!pitches.empty()) {
      voicing_ = pitches;
      g.classes.copyTo(lastClasses_);
      heard_.chords = true;
    }
    before = &g;
  }
}

void Arranger::holdCommonTone(std::vector<NoteEvent>& notes, std::span<const std::size_t> before,
                              NoteEvent& n) {
  if (n.length <= 0) return;
  for (std::size_t b : before) {
    if (notes[b].pitch == n.pitch && endOf(notes[b]) == n.start && notes[b].length > 0) {
      notes[b].length += n.length;
      n.length = 0;
      return;
    }
  }
}

int Arranger::lowestChordUnder(const std::vector<NoteEvent>& chords, SoundingAfter& first,
                               const std::vector<Onset>& onsets, const NoteEvent& bass) const {
  int lowest = kNoChordNote;
  for (std::size_t i = first(bass.start); i < chords.size() && chords[i].start < endOf(bass); ++i) {
    if (endOf(chords[i]) > bass.start) lowest = std::min(lowest, chords[i].pitch);
  }
  if (lowest != kNoChordNote) return lowest;
  // Under no chord, the bass keeps to the chord struck last before it.
  auto struck = std::upper_bound(onsets.begin(), onsets.end(), bass.start,
                                 [](EventTick t, const Onset& o) { return t < o.start; });
  return struck == onsets.begin() ? lowestChord_ : (struck - 1)->lowest;
}

std::vector<Arranger::Onset> Arranger::onsetsOf(const std::vector<NoteEvent>& chords) {
  std::vector<Onset> onsets;
  for (const NoteEvent& c : chords) {
    if (onsets.empty() || onsets.back().start != c.start) {
      onsets.push_back(Onset{c.start, c.pitch});
    } else {
      onsets.back().lowest = std::min(onsets.back().lowest, c.pitch);
    }
  }
  return onsets;
}

void Arranger::placeBassLines(std::vector<NoteEvent>& notes) {
  std::vector<NoteEvent> chords;
  chords.reserve(notes.size());
  for (const NoteEvent& n : notes) {
    if (isChord(n) && n.length > 0) chords.push_back(n);
  }
  sortOutOfOrder(chords.begin(), chords.end(), byStart);
  const std::vector<EventTick> reach = reachOf<NoteEvent>(chords);
  const std::vector<Onset> onsets = onsetsOf(chords);
  // The first line's notes by start (the notes come in order of starts): written and placed;
  // the last one given at a start counts.
  struct Placed {
    EventTick start;  // where it is struck
    EventTick end;    // and where it ends
    int written;      // its pitch as the THM writes it
    int pitch;        // where it sounds
    int lowest;       // the lowest chord note sounding with it
  };
  std::vector<Placed> firstLine;
  // Each line's notes come in order of their starts.
  SoundingAfter overFirst(reach);
  for (NoteEvent& n : notes) {
    if (n.voice != kFirstBassVoice || n.length <= 0) continue;
    int written = n.pitch;
    int lowest = lowestChordUnder(chords, overFirst, onsets, n);
    n.pitch = placeBass(written, lowest, bass_);
    if (!firstLine.empty() && firstLine.back().start == n.start) firstLine.pop_back();
    firstLine.push_back(Placed{n.start, endOf(n), written, n.pitch, lowest});
    heard_.bass = true;
  }
  SoundingAfter overSecond(reach);
  for (NoteEvent& n : notes) {
    if (n.voice != kLastBassVoice || n.length <= 0) continue;
    heard_.secondBass = true;
    auto partner = std::lower_bound(firstLine.begin(), firstLine.end(), n.start,
                                    [](const Placed& p, EventTick t) { return p.start < t; });
    bool together = partner != firstLine.end() && partner->start == n.start;
    // A note of the first line of the same time has the chords over it found already.
    int lowest = together && partner->end == endOf(n)
                     ? partner->lowest
                     : lowestChordUnder(chords, overSecond, onsets, n);
    if (!together || pitchClass(partner->written) != pitchClass(n.pitch)) {
      n.pitch = placeBass(n.pitch, lowest, secondBass_);
      continue;
    }
    std::optional<int> placed = placeSecondBass(partner->pitch, lowest);
    n.pitch = placed.value_or(n.pitch);
    n.length = placed ? n.length : 0;
  }
  if (!onsets.empty()) lowestChord_ = onsets.back().lowest;
}

std::vector<std::pair<int, Feel>> Arranger::feelsOf(const std::vector<NoteEvent>& notes) const {
  std::vector<BarDrums> drumBars(bars_.size());  // by the measure's place in `bars_`
  Span<BarEvent> inBar(bars_);
  for (const NoteEvent& n : notes) {
    if (n.voice != kDrumVoice || n.length <= 0) continue;
    if (!inBar.holds(n.start)) inBar.find(n.start);
    const BarEvent* b = inBar.found;
    if (b == nullptr) continue;
    BarDrums& d = drumBars[static_cast<std::size_t>(b - bars_.data())];
    if (!d.asked) {
      MeterEvent m = meterAt(b->start);
      d.asked = true;
      d.counts = m.denominator == 4 && (m.numerator == 4 || m.numerator == 2);
      d.needed = m.numerator / 2;
    }
    if (!d.counts) continue;
    bool snare = n.pitch == kSnare || n.pitch == kClap || n.pitch == kElectricSnare;
    EventTick offset = n.start - b->start;
    d.downbeat = d.downbeat || (snare && offset == 0);
    d.backbeats += snare && offset % 48 == 24 ? 1 : 0;
  }
  return phraseFeels(bars_, drumBars);
}

void Arranger::giveVelocities(std::vector<NoteEvent>& notes) {
  // A phrase without drums keeps the feel of the one before it.
  const std::vector<std::pair<int, Feel>> feels = feelsOf(notes);
  const DynamicsTable even = shiftedDynamics(dynamicsOf(Feel::kEven), shift_);
  const DynamicsTable backbeat = shiftedDynamics(dynamicsOf(Feel::kBackbeat), shift_);
  // The notes come mostly bar by bar: the measure and the time signature are looked up only
  // for a note outside the ticks of those found last, the feel and swell of a measure once for
  // it, and the place of each offset in the bar once for a time signature and feel.
  Span<BarEvent> inBar(bars_);
  Span<MeterEvent> inMeter(meters_);
  const BarEvent* lastBar = nullptr;
  Feel feel = feel_;
  int swell = 0;
  const MeterEvent plain;
  Places places;
  bool drums = false;
  for (NoteEvent& n : notes) {
    if (n.length <= 0) continue;
    drums = drums || n.voice == kDrumVoice;
    if (!inBar.holds(n.start)) {
      const BarEvent* b = inBar.find(n.start);
      if (b == nullptr) {
        feel = feel_;
        swell = 0;
      } else if (b != lastBar) {
        int phrase = b->index / kPhraseBars;
        auto in =
            std::upper_bound(feels.begin(), feels.end(), phrase,
                             [](int p, const std::pair<int, Feel>& f) { return p < f.first; });
        feel = in == feels.begin() ? feel_ : std::prev(in)->second;
        swell = phraseSwell(b->index);
      }
      lastBar = b;
    }
    if (!inMeter.holds(n.start)) inMeter.find(n.start);
    const MeterEvent& m = inMeter.found == nullptr ? plain : *inMeter.found;
    int offset = lastBar == nullptr ? 0 : static_cast<int>(n.start - lastBar->start);
    const DynamicsTable& table = feel == Feel::kBackbeat ? backbeat : even;
    n.velocity = clampVelocity(velocityOf(table, roleOf(n), places.of(offset, m, feel)) + swell);
  }
  heard_.drums = heard_.drums || drums;
  if (!feels.empty()) feel_ = feels.back().second;
}

void CountIn::begin() {
  if (started_) return;
  started_ = true;
  int bar = 96 * meter_.numerator / std::max(1, meter_.denominator);
  shift_ = bar;
  next_.bar(BarEvent{0, 0, bar});
  int beat = beatTicks(meter_.numerator, meter_.denominator);
  for (int t = 0; t + beat <= bar; t += beat) {
    next_.note(NoteEvent{kRhythmVoice, kRhythmVoice, t, beat / 2, kSideStick, t == 0 ? 100 : 84});
  }
  for (Waiting& w : waiting_) {
    if (auto* c = std::get_if<ChordEvent>(&w.event)) c->text = w.text;
    if (auto* l = std::get_if<LyricEvent>(&w.event)) l->text = w.text;
    std::visit([this](const auto& e) { pass(e); }, w.event);
  }
  waiting_.clear();
}

bool CountIn::wait(Waiting w) {
  // What stands at the start waits until every setting of the start has gone on, so that
  // the count-in bar comes after them and before the piece.
  if (started_) return false;
  waiting_.push_back(std::move(w));
  return true;
}

void CountIn::bar(const BarEvent& e) {
  if (e.start == 0 && wait(Waiting{e, ""})) return;
  begin();
  pass(e);
}

void CountIn::note(const NoteEvent& e) {
  if (e.start == 0 && wait(Waiting{e, ""})) return;
  begin();
  pass(e);
}

void CountIn::chord(const ChordEvent& e) {
  if (e.tick == 0 && wait(Waiting{e, std::string(e.text)})) return;
  begin();
  pass(e);
}

void CountIn::lyric(const LyricEvent& e) {
  if (e.tick == 0 && wait(Waiting{e, std::string(e.text)})) return;
  begin();
  pass(e);
}

void CountIn::pass(const BarEvent& e) {
  next_.bar(BarEvent{e.index + 1, later(e.start), e.length});
}

void CountIn::pass(const NoteEvent& e) {
  NoteEvent moved = e;
  moved.start = later(e.start);
  next_.note(moved);
}

void CountIn::pass(const ChordEvent& e) {
  ChordEvent moved = e;
  moved.bar = e.bar + 1;
  moved.tick = later(e.tick);
  next_.chord(moved);
}

void CountIn::pass(const LyricEvent& e) {
  LyricEvent moved = e;
  moved.tick = later(e.tick);
  next_.lyric(moved);
}

void CountIn::setting(const SettingEvent& e) {
  if (e.tick > 0) begin();
  SettingEvent moved = e;
  moved.tick = keep(e.tick);
  next_.setting(moved);
}

void CountIn::key(const KeyEvent& e) {
  if (e.tick > 0) begin();
  KeyEvent moved = e;
  moved.tick = keep(e.tick);
  next_.key(moved);
}

void CountIn::meter(const MeterEvent& e) {
  if (e.tick > 0) begin();
  if (!started_) meter_ = e;
  MeterEvent moved = e;
  moved.tick = keep(e.tick);
  next_.meter(moved);
}

void CountIn::tempo(const TempoEvent& e) {
  if (e.tick > 0) begin();
  TempoEvent moved = e;
  moved.tick = keep(e.tick);
  next_.tempo(moved);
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
