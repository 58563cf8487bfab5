// The voicer. At each chord onset it tries every way of laying the chord's pitch classes in
// the room under the melody (each class in one of its octaves or left out, the root doubled
// at the octave or not) and keeps the one that costs least. The costs, in tenths of a
// semitone of movement:
//   - every semitone a voice moves from the voicing before, voices matched from the top;
//     a voice that jumps an octave or more costs a further 10 semitones;
//   - a voice left out of a full chord (four voices, or the chord's own tones) 60: a chord
//     thins only where the room under the melody makes it;
//   - a tone left out, besides: the fifth 7 semitones, the seventh 12, the third (or any
//     other) 70, the root 80: a chord that must thin keeps its root before all, then its
//     third;
//   - a lowest interval below its limit 10000: such a voicing wins only where nothing clear
//     fits under the melody;
//   - a spread wider than a twelfth, or two neighbouring voices more than an octave apart,
//     2 for every semitone over;
//   - the top voice a semitone under the melody 2, a tone under it 0.5;
//   - a bass note of the chord's time with no room an octave under the lowest voice (and
//     over E1) 200; the lowest voice under A2 1 a semitone;
//   - the top voice away from E4, or from a little under the melody when that is lower:
//     1 a semitone for the first chord, 0.5 for the later ones, which keeps the chords in
//     their register without pulling them after every melody note;
//   - the voicing's mean pitch away from the register the chords have held (a mean over the
//     last chords, each new one a quarter of it) 20 a semitone: where the melody dips for a
//     bar, the chords before and after it keep their register rather than follow it down
//     and up again.
// Of two voicings that cost the same, the lower one wins, so the answer is always the same.
// Every cost is zero or more, so the search gives up what cannot win: a set of classes whose
// left-out tones and voices alone cost more than the best voicing found (the sets are tried
// cheapest first, after one laying near the register held), a laying whose first classes lie
// too far from that register for the others to bring its mean back, and a voicing as soon as
// the costs added so far pass the best.
#include "arrange/voicer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "accomp/chord_quality.h"

namespace kztr {

namespace {

constexpr int kTenths = 10;
constexpr int kJumpCost = 10 * kTenths;
constexpr int kUnclearCost = 10000 * kTenths;  // a lowest interval below its limit
constexpr int kBassRoomCost = 200 * kTenths;   // a bass note with no room under the chord
constexpr int kShortVoiceCost = 60 * kTenths;
constexpr int kSpreadCost = 2 * kTenths;  // a semitone over the widest spread
constexpr int kWidestSpread = 19;
constexpr int kWidestGap = 12;
constexpr int kFirstPull = 1 * kTenths;     // a semitone of the first chord's top from its place
constexpr int kLaterPull = 5;               // tenths: the later chords' top
constexpr std::size_t kMaxAnswers = 16384;  // answers remembered before the voicer forgets them
constexpr std::size_t kFirstPlaces = 1024;  // the room of the first answers in the index
constexpr std::size_t kMostClasses = 12;    // classes of a chord, each once
constexpr int kRoomyBottom = 45;            // A2: under it the bass has little room left
constexpr int kLowBottomCost = 10;          // tenths, for every semitone under it
constexpr int kLowestBass = 28;             // E1, the lowest note of the bass
constexpr int kHeldPull = 20 * kTenths;     // a semitone of the mean from the held register
constexpr int kHeldWeight = 4;              // the latest chord's share of the held register: 1 in 4

// The cost of leaving out a tone, by its interval above the root.
int dropCost(int interval) {
  switch (interval) {
    case 0:
      return 80 * kTenths;
    case 7:
      return 7 * kTenths;
    case 10:
    case 11:
      return 12 * kTenths;
    default:
      return 70 * kTenths;
  }
}

// Where the top voice would sit by itself: at the reach, and under the melody over it.
int preferredTop(const VoicingRequest& r) {
  return std::min({kChordTop, r.reach, r.ceiling - 1});
}

// A request's search: what it asks worked out once, and the cheapest voicing found so far.
struct Search {
  explicit Search(const VoicingRequest& r) : request(r) {}
  const VoicingRequest& request;   // what is asked
  int top = 0;                     // highest pitch a voice may take
  int full = 0;                    // the voices of a full chord: four for a triad, else its tones
  int preferred = 0;               // where the top voice would sit by itself
  int topPull = 0;                 // tenths for every semitone of the top from there
  std::array<int, 128> lowCost{};  // by the lowest voice: what its depth and the bass room cost
  std::vector<int> best;           // cheapest voicing found, ascending
  int bestCost = 0;                // its cost
  bool found = false;              // whether one was found at all
};

// The mean pitch of a voicing, in tenths of a semitone.
int centreOf(const std::vector<int>& voicing) {
  int sum = 0;
  for (int p : voicing) sum += p;
  return sum * kTenths / static_cast<int>(voicing.size());
}

// What the lowest voice costs at `lowest`: its depth under A2, and each bass note of the
// chord's time that finds no room an octave under it.
int lowCostOf(int lowest, const std::vector<int>& bass) {
  int cost = std::max(0, kRoomyBottom - lowest) * kLowBottomCost;
  int room = lowest - 12;  // the highest note the bass may take
  for (int c : bass) {
    int bassLowest = kLowestBass + ((c - kLowestBass) % 12 + 12) % 12;
    if (bassLowest > room) cost += kBassRoomCost;
  }
  return cost;
}

int shortCost(const Search& s, std::size_t voices) {
  return std::max(0, s.full - static_cast<int>(voices)) * kShortVoiceCost;
}

// Weighs a voicing (ascending) on top of `cost`, what its left-out tones and voices cost,
// and keeps it if it is the cheapest so far. The parts are added largest first, and a voicing
// that already costs more than the best is given up: every part costs zero or more.
void weigh(Search& s, std::span<const int> v, int cost) {
  auto beaten = [&] { return s.found && cost > s.bestCost; };
  if (beaten()) return;
  const VoicingRequest& r = s.request;
  const int n = static_cast<int>(v.size());
  if (r.held > 0) {
    int sum = 0;
    for (int p : v) sum += p;
    int away = std::abs(sum * kTenths - r.held * n) / n;  // in tenths of a semitone
    cost += away * kHeldPull / kTenths;
  }
  cost +=
      s.lowCost[static_cast<std::size_t>(v.front())] + std::abs(v.back() - s.preferred) * s.topPull;
  if (beaten()) return;
  const std::vector<int>& previous = r.previous;
  std::size_t moving = std::min(previous.size(), v.size());
  for (std::size_t i = 1; i <= moving; ++i) {
    int move = std::abs(v[v.size() - i] - previous[previous.size() - i]);
    cost += move * kTenths + (move >= 12 ? kJumpCost : 0);
  }
  int spread = v.back() - v.front();
  if (spread > kWidestSpread) cost += (spread - kWidestSpread) * kSpreadCost;
  if (r.ceiling != kNoMelody) {
    int under = r.ceiling - v.back();
    if (under == 1) cost += 2 * kTenths;
    if (under == 2) cost += kTenths / 2;
  }
  if (beaten()) return;
  for (std::size_t i = 1; i < v.size(); ++i) {
    int gap = v[i] - v[i - 1];
    if (gap > kWidestGap) cost += (gap - kWidestGap) * kSpreadCost;
    int limit = lowIntervalLimit(gap);
    if (limit > 0 && v[i - 1] < limit) cost += kUnclearCost;
  }
  if (beaten()) return;
  if (!s.found || cost < s.bestCost ||
      std::lexicographical_compare(v.begin(), v.end(), s.best.begin(), s.best.end())) {
    s.best.assign(v.begin(), v.end());
    s.bestCost = cost;
    s.found = true;
  }
}

// The classes a search may sound, each with its octaves in the room and what leaving it out
// costs.
struct ClassRoom {
  int first = 0;    // its lowest pitch in the room
  int octaves = 0;  // how many of its octaves the room holds
  int dropped = 0;  // what leaving it out costs
};

int classOf(int pitch) {
  return ((pitch % 12) + 12) % 12;
}

std::vector<ClassRoom> roomsOf(const Search& s) {
  const std::vector<int>& classes = s.request.classes;
  std::vector<ClassRoom> rooms(classes.size());
  for (std::size_t i = 0; i < classes.size(); ++i) {
    int pitchClass = classOf(classes[i]);
    int first = kLowestChordPitch + classOf(pitchClass - kLowestChordPitch);
    rooms[i] = {first, first <= s.top ? (s.top - first) / 12 + 1 : 0,
                dropCost(classOf(pitchClass - classes.front()))};
  }
  return rooms;
}

// Weighs a voicing with the root (at `root`) doubled an octave below and above it.
void weighDoublings(Search& s, std::span<const int> plain, int root, int cost) {
  std::array<int, kMostClasses + 1> doubled{};
  for (int o : {root - 12, root + 12}) {
    if (o < kLowestChordPitch || o > s.top) continue;
    if (std::find(plain.begin(), plain.end(), o) != plain.end()) continue;
    auto at = std::upper_bound(plain.begin(), plain.end(), o) - plain.begin();
    std::copy(plain.begin(), plain.begin() + at, doubled.begin());
    doubled[static_cast<std::size_t>(at)] = o;
    std::copy(plain.begin() + at, plain.end(), doubled.begin() + at + 1);
    weigh(s, std::span<const int>(doubled.data(), plain.size() + 1), cost);
  }
}

// A set of classes to lay in their octaves: which they are and what they cost at the least.
struct Laying {
  std::array<std::size_t, kMostClasses> which{};  // the classes present
  std::size_t count = 0;                          // how many
  bool doubles = false;                           // whether the root may double
  int plainCost = 0;    // what its left-out tones and voices cost as it is
  int doubledCost = 0;  // and with the root doubled
};

Laying layingOf(const Search& s, const std::vector<ClassRoom>& rooms, unsigned present,
                int dropped) {
  Laying l;
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    if ((present >> i & 1U) != 0) l.which[l.count++] = i;
  }
  l.doubles = (present & 1U) != 0 && static_cast<int>(l.count) < s.request.voices;
  l.plainCost = dropped + shortCost(s, l.count);
  l.doubledCost = dropped + shortCost(s, l.count + 1);
  return l;
}

// Weighs the classes laid in the octaves `octave` (by their place in `l.which`), as they are
// and with the root doubled.
void weighLaid(Search& s, const std::vector<ClassRoom>& rooms, const Laying& l,
               const std::array<int, kMostClasses>& octave) {
  // The pitches in order, by insertion: a chord has few.
  std::array<int, kMostClasses> base{};
  int root = 0;
  for (std::size_t j = 0; j < l.count; ++j) {
    int p = rooms[l.which[j]].first + 12 * octave[j];
    if (l.which[j] == 0) root = p;
    std::size_t at = j;
    for (; at > 0 && base[at - 1] > p; --at) base[at] = base[at - 1];
    base[at] = p;
  }
  std::span<const int> plain(base.data(), l.count);
  weigh(s, plain, l.plainCost);
  if (l.doubles && !(s.found && l.doubledCost > s.bestCost)) {
    weighDoublings(s, plain, root, l.doubledCost);
  }
}

// What keeping near the register held costs at the least for a voicing of `n` notes whose
// pitches add up to between `low` and `high`.
int leastHeldCost(const Search& s, int low, int high, int n) {
  const int target = s.request.held * n;  // the sum that sits on the register, in tenths
  int off = 0;
  if (low * kTenths > target) off = low * kTenths - target;
  if (high * kTenths < target) off = target - high * kTenths;
  return off / n * kHeldPull / kTenths;
}

// Weighs every way of laying the classes of `l` in their octaves, class by class, giving up
// the ways whose first classes lie so far from the register held that, however the rest lie,
// they cost more than the best.
void placeAll(Search& s, const std::vector<ClassRoom>& rooms, const Laying& l) {
  const std::size_t m = l.count;
  // What the classes from each one on add up to at the lowest and the highest.
  std::array<int, kMostClasses + 1> restLow{};
  std::array<int, kMostClasses + 1> restHigh{};
  for (std::size_t j = m; j-- > 0;) {
    const ClassRoom& r = rooms[l.which[j]];
    restLow[j] = restLow[j + 1] + r.first;
    restHigh[j] = restHigh[j + 1] + r.first + 12 * (r.octaves - 1);
  }
  const bool bounded = s.request.held > 0;
  auto hopeless = [&](int low, int high, int root) {
    if (!s.found || !bounded) return false;
    const int n = static_cast<int>(m);
    if (l.plainCost + leastHeldCost(s, low, high, n) <= s.bestCost) return false;
    return !l.doubles ||
           l.doubledCost + leastHeldCost(s, low + root - 12, high + root + 12, n + 1) > s.bestCost;
  };
  std::array<int, kMostClasses> octave{};    // the octave each class takes
  std::array<int, kMostClasses + 1> sums{};  // what the classes before each one add up to
  std::size_t j = 0;
  octave[0] = -1;
  for (;;) {
    const ClassRoom& r = rooms[l.which[j]];
    if (++octave[j] >= r.octaves) {
      if (j == 0) return;
      --j;
      continue;
    }
    const int sum = sums[j] + r.first + 12 * octave[j];
    const int root = rooms[l.which[0]].first + 12 * octave[0];
    if (hopeless(sum + restLow[j + 1], sum + restHigh[j + 1], root)) continue;
    if (j + 1 == m) {
      weighLaid(s, rooms, l, octave);
      continue;
    }
    sums[j + 1] = sum;
    octave[++j] = -1;
  }
}

// Weighs first one laying of the classes that is likely to cost little, each near the
// register held (or under where the top would sit), so that the search has a best to measure
// the others by from the start.
void weighLikely(Search& s, const std::vector<ClassRoom>& rooms, const Laying& l) {
  const int centre = s.request.held > 0 ? s.request.held / kTenths : s.preferred - 6;
  std::array<int, kMostClasses> octave{};
  for (std::size_t j = 0; j < l.count; ++j) {
    const ClassRoom& r = rooms[l.which[j]];
    octave[j] = std::clamp((centre - r.first + 6) / 12, 0, r.octaves - 1);
  }
  weighLaid(s, rooms, l, octave);
}

// Tries every choice for every class: each left out, or in each of its octaves in the room.
// The sets of classes are tried cheapest first by what they cannot help costing (their
// left-out tones and voices), so that once one of them is voiced the dearer sets need not be.
void chooseAll(Search& s) {
  const std::vector<ClassRoom> rooms = roomsOf(s);
  struct Choice {
    int least = 0;         // what the set costs at the least
    unsigned present = 0;  // bit i for class i
    int dropped = 0;       // what its left-out tones cost
  };
  std::vector<Choice> choices;
  const unsigned sets = 1U << rooms.size();
  for (unsigned present = 1; present < sets; ++present) {
    int dropped = 0;
    int count = 0;
    bool fits = true;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      bool in = (present >> i & 1U) != 0;
      count += in ? 1 : 0;
      dropped += in ? 0 : rooms[i].dropped;
      fits = fits && (!in || rooms[i].octaves > 0);
    }
    if (!fits || count > s.request.voices) continue;
    int most = count + ((present & 1U) != 0 && count < s.request.voices ? 1 : 0);
    choices.push_back({dropped + shortCost(s, static_cast<std::size_t>(most)), present, dropped});
  }
  // Whatever the order, the cheapest voicing is the same.
  std::sort(choices.begin(), choices.end(),
            [](const Choice& a, const Choice& b) { return a.least < b.least; });
  if (!choices.empty()) {
    weighLikely(s, rooms, layingOf(s, rooms, choices.front().present, choices.front().dropped));
  }
  for (const Choice& c : choices) {
    if (s.found && c.least > s.bestCost) return;
    placeAll(s, rooms, layingOf(s, rooms, c.present, c.dropped));
  }
}

}  // namespace

int lowIntervalLimit(int semitones) {
  // E3 for a second, C3 for a minor third, B@2 for a major third, A2 for a fourth, and so on.
  constexpr int kLimits[12] = {0, 52, 51, 48, 46, 45, 46, 34, 41, 41, 41, 41};
  return semitones >= 1 && semitones <= 11 ? kLimits[semitones] : 0;
}

std::vector<int> chordClasses(int root, int type) {
  // The tones the chord voices sound of it, as the compiler voices the chord above a bass.
  const ChordVoicing voicing =
      chordVoicing(type >= 0 && type < kChordTypeCount ? static_cast<uint8_t>(type) : 0, true);
  std::vector<int> classes = {((root % 12) + 12) % 12};
  for (int step : voicing.tones) {
    int c = ((root + step) % 12 + 12) % 12;
    if (std::find(classes.begin(), classes.end(), c) == classes.end()) classes.push_back(c);
  }
  return classes;
}

bool keepsLowLimits(const std::vector<int>& ascending) {
  for (std::size_t i = 1; i < ascending.size(); ++i) {
    int limit = lowIntervalLimit(ascending[i] - ascending[i - 1]);
    if (limit > 0 && ascending[i - 1] < limit) return false;
  }
  return true;
}

namespace {

// The search of a request that has classes and voices, at most twelve classes.
Search searchOf(const VoicingRequest& request) {
  Search s(request);
  s.top = std::min(request.ceiling - 1, kHighestChordPitch);
  s.full = std::min(request.voices,
                    request.classes.size() == 3 ? 4 : static_cast<int>(request.classes.size()));
  s.preferred = preferredTop(request);
  s.topPull = request.previous.empty() ? kFirstPull : kLaterPull;
  for (int p = kLowestChordPitch; p <= s.top; ++p) {
    s.lowCost[static_cast<std::size_t>(p)] = lowCostOf(p, request.bass);
  }
  return s;
}

}  // namespace

std::vector<int> voiceChord(const VoicingRequest& request) {
  if (request.classes.empty() || request.voices <= 0) return {};
  // Classes are each once, so a chord has at most twelve.
  if (request.classes.size() > kMostClasses) {
    VoicingRequest twelve = request;
    twelve.classes.resize(kMostClasses);
    Search s = searchOf(twelve);
    chooseAll(s);
    return s.best;
  }
  Search s = searchOf(request);
  chooseAll(s);
  return s.best;
}

int voicingCost(const VoicingRequest& request, const std::vector<int>& voicing) {
  if (request.classes.empty() || request.classes.size() > kMostClasses || voicing.empty()) return 0;
  Search s = searchOf(request);
  const std::vector<ClassRoom> rooms = roomsOf(s);
  int dropped = 0;
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    int c = classOf(request.classes[i]);
    bool sounds =
        std::any_of(voicing.begin(), voicing.end(), [c](int p) { return classOf(p) == c; });
    dropped += sounds ? 0 : rooms[i].dropped;
  }
  weigh(s, voicing, dropped + shortCost(s, voicing.size()));
  return s.bestCost;
}

namespace {

// The question of a request with the register held, or none when it does not fit.
bool questionOf(const VoicingRequest& r, int held, Voicer::Question& q) {
  std::size_t need = r.previous.size() + r.classes.size() + r.bass.size() + 6;
  if (need > Voicer::Question::kRoom) return false;
  if (held < std::numeric_limits<int16_t>::min() || held > std::numeric_limits<int16_t>::max()) {
    return false;
  }
  std::size_t at = 0;
  unsigned wide = 0;  // more than a byte's bits where a number does not fit
  auto put = [&](int v) {
    unsigned byte = static_cast<unsigned>(v) + 1U;
    wide |= byte;
    q.numbers[at++] = static_cast<uint8_t>(byte);
  };
  auto list = [&](const std::vector<int>& values) {
    put(static_cast<int>(values.size()));
    for (int v : values) put(v);
  };
  list(r.previous);
  list(r.classes);
  put(r.ceiling);
  put(r.voices);
  put(r.reach);
  list(r.bass);
  q.size = static_cast<uint8_t>(at);
  q.held = static_cast<int16_t>(held);
  return wide <= 0xFFU;
}

uint32_t hashOf(const Voicer::Question& q) {
  // The numbers eight bytes at a time (those that do not count are 0), mixed as FNV-1a mixes.
  std::array<uint64_t, 3> words{};
  static_assert(sizeof(words) >= sizeof(q.numbers));
  std::memcpy(words.data(), q.numbers.data(), sizeof(q.numbers));
  uint64_t hash = 14695981039346656037ULL ^ q.size ^ (static_cast<uint64_t>(q.held) << 8);
  for (uint64_t w : words) hash = (hash ^ w) * 1099511628211ULL;
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

uint32_t& Voicer::placeOf(const Question& q, uint32_t hash) {
  const std::size_t mask = places_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    uint32_t& place = places_[i];
    if (place == 0) return place;
    const Slot& slot = slots_[place - 1];
    if (slot.hash == hash && slot.question == q) return place;
  }
}

void Voicer::remember(const Question& q, uint32_t hash, const std::vector<int>& voicing) {
  if (voicing.size() > kAnswerRoom) return;
  if (slots_.size() >= kMaxAnswers) {
    slots_.clear();
    next_.clear();
    last_ = kNone;
    std::fill(places_.begin(), places_.end(), 0);
  }
  if (2 * (slots_.size() + 1) > places_.size()) {
    // Twice the room, every answer found in its new place.
    places_.assign(std::max<std::size_t>(kFirstPlaces, 2 * places_.size()), 0);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      placeOf(slots_[i].question, slots_[i].hash) = static_cast<uint32_t>(i + 1);
    }
  }
  Slot& slot = slots_.emplace_back();
  next_.push_back({static_cast<uint32_t>(kNone), static_cast<uint32_t>(kNone)});
  slot.question = q;
  slot.hash = hash;
  slot.notes = static_cast<uint8_t>(voicing.size());
  for (std::size_t i = 0; i < voicing.size(); ++i) slot.answer[i] = static_cast<int8_t>(voicing[i]);
  placeOf(q, hash) = static_cast<uint32_t>(slots_.size());
  follow(slots_.size() - 1);
}

const Voicer::Slot* Voicer::recall(const Question& q, uint32_t hash) {
  // A tune asks again what it asked before, mostly in the same order: one of the questions that
  // came after the last one answered the times before is the likely one.
  auto answers = [&](std::size_t slot) {
    return slot < slots_.size() && slots_[slot].hash == hash && slots_[slot].question == q;
  };
  std::size_t found = kNone;
  if (last_ < next_.size()) {
    for (uint32_t likely : next_[last_]) {
      if (answers(likely)) found = likely;
    }
  }
  if (found == kNone && !places_.empty()) {
    uint32_t place = placeOf(q, hash);
    if (place != 0) found = place - 1;
  }
  if (found == kNone) return nullptr;
  follow(found);
  return &slots_[found];
}

void Voicer::follow(std::size_t slot) {
  if (last_ < next_.size()) {
    // The two answers that came after the last one, the latest first.
    std::array<uint32_t, 2>& after = next_[last_];
    if (after[0] != slot) after = {static_cast<uint32_t>(slot), after[0]};
  }
  last_ = slot;
  // Fetch the slots likely asked for next while the arrangement goes on to the next onset.
  for (uint32_t likely : next_[slot]) {
    if (likely < slots_.size()) __builtin_prefetch(&slots_[likely]);
  }
}

const std::vector<int>& Voicer::voice(const VoicingRequest& request) {
  // The held register to the semitone, so that a tune still asks the same questions.
  int held = request.previous.empty() ? 0 : held_ / kTenths * kTenths;
  Question question;
  bool asks = questionOf(request, held, question);
  uint32_t hash = asks ? hashOf(question) : 0;
  const Slot* known = asks ? recall(question, hash) : nullptr;
  if (known != nullptr) {
    answer_.assign(known->answer.begin(), known->answer.begin() + known->notes);
  } else {
    VoicingRequest asked = request;
    asked.held = held;
    answer_ = voiceChord(asked);
    if (asks) remember(question, hash, answer_);
  }
  if (!answer_.empty()) {
    int centre = centreOf(answer_);
    held_ = held_ == 0 ? centre : (held_ * (kHeldWeight - 1) + centre) / kHeldWeight;
  }
  return answer_;
}

}  // namespace kztr
