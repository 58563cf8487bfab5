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
#include "arrange/voicer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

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
constexpr int kFirstPull = 1 * kTenths;  // a semitone of the first chord's top from its place
constexpr int kLaterPull = 5;            // tenths: the later chords' top
constexpr std::size_t kMaxAnswers = 16384;
constexpr int kRoomyBottom = 45;         // A2: under it the bass has little room left
constexpr int kLowBottomCost = 10;       // tenths, for every semitone under it
constexpr int kLowestBass = 28;          // E1, the lowest note of the bass
constexpr int kHeldPull = 20 * kTenths;  // a semitone of the mean from the held register
constexpr int kHeldWeight = 4;           // the latest chord's share of the held register: 1 in 4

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

struct Search {
  const VoicingRequest& request;
  int top = 0;               // highest pitch a voice may take
  std::vector<int> chosen;   // pitches of the voicing being built, by class
  std::vector<int> best;     // cheapest voicing found, ascending
  int bestCost = 0;          // its cost
  bool found = false;        // whether one was found at all
  std::vector<int> scratch;  // the voicing being weighed, ascending
  std::vector<int> base;     // the chosen pitches, ascending, before a doubling
};

// The mean pitch of a voicing, in tenths of a semitone.
int centreOf(const std::vector<int>& voicing) {
  int sum = 0;
  for (int p : voicing) sum += p;
  return sum * kTenths / static_cast<int>(voicing.size());
}

int movementCost(const std::vector<int>& previous, const std::vector<int>& voicing) {
  std::size_t n = std::min(previous.size(), voicing.size());
  int cost = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    int move = std::abs(voicing[voicing.size() - i] - previous[previous.size() - i]);
    cost += move * kTenths + (move >= 12 ? kJumpCost : 0);
  }
  return cost;
}

int shapeCost(const std::vector<int>& voicing, int ceiling, const std::vector<int>& bass) {
  int cost = std::max(0, kRoomyBottom - voicing.front()) * kLowBottomCost;
  int room = voicing.front() - 12;  // the highest note the bass may take
  for (int c : bass) {
    int lowest = kLowestBass + ((c - kLowestBass) % 12 + 12) % 12;
    if (lowest > room) cost += kBassRoomCost;
  }
  int spread = voicing.back() - voicing.front();
  if (spread > kWidestSpread) cost += (spread - kWidestSpread) * kSpreadCost;
  for (std::size_t i = 1; i < voicing.size(); ++i) {
    int gap = voicing[i] - voicing[i - 1];
    if (gap > kWidestGap) cost += (gap - kWidestGap) * kSpreadCost;
    int limit = lowIntervalLimit(gap);
    if (limit > 0 && voicing[i - 1] < limit) cost += kUnclearCost;
  }
  if (ceiling != kNoMelody) {
    int under = ceiling - voicing.back();
    if (under == 1) cost += 2 * kTenths;
    if (under == 2) cost += kTenths / 2;
  }
  return cost;
}

void weigh(Search& s, int dropped) {
  const VoicingRequest& r = s.request;
  int fullVoices =
      std::min(r.voices, r.classes.size() == 3 ? 4 : static_cast<int>(r.classes.size()));
  int cost =
      dropped + std::max(0, fullVoices - static_cast<int>(s.scratch.size())) * kShortVoiceCost;
  cost += shapeCost(s.scratch, r.ceiling, r.bass);
  int topMiss = std::abs(s.scratch.back() - preferredTop(r));
  if (r.previous.empty()) {
    cost += topMiss * kFirstPull;
  } else {
    cost += topMiss * kLaterPull + movementCost(r.previous, s.scratch);
  }
  if (r.held > 0) {
    int sum = 0;
    for (int p : s.scratch) sum += p;
    int n = static_cast<int>(s.scratch.size());
    int away = std::abs(sum * kTenths - r.held * n) / n;  // in tenths of a semitone
    cost += away * kHeldPull / kTenths;
  }
  if (!s.found || cost < s.bestCost || (cost == s.bestCost && s.scratch < s.best)) {
    s.best = s.scratch;
    s.bestCost = cost;
    s.found = true;
  }
}

// Weighs the chosen classes as they are, and with the root doubled an octave above or below.
void weighDoublings(Search& s, int dropped) {
  std::vector<int>& base = s.base;
  base.clear();
  for (int p : s.chosen) {
    if (p >= 0) base.push_back(p);
  }
  if (base.empty() || static_cast<int>(base.size()) > s.request.voices) return;
  std::sort(base.begin(), base.end());
  s.scratch = base;
  weigh(s, dropped);
  int root = s.chosen.front();
  if (root < 0 || static_cast<int>(base.size()) >= s.request.voices) return;
  for (int octave : {root - 12, root + 12}) {
    if (octave < kLowestChordPitch || octave > s.top) continue;
    if (std::find(base.begin(), base.end(), octave) != base.end()) continue;
    s.scratch = base;
    s.scratch.insert(std::upper_bound(s.scratch.begin(), s.scratch.end(), octave), octave);
    weigh(s, dropped);
  }
}

// Tries every choice for every class in turn, as an odometer: each class left out, or in
// each of its octaves in the room.
void chooseAll(Search& s) {
  const std::vector<int>& classes = s.request.classes;
  std::vector<std::vector<int>> choices(classes.size());
  std::vector<int> dropCosts(classes.size());
  for (std::size_t i = 0; i < classes.size(); ++i) {
    int pitchClass = ((classes[i] % 12) + 12) % 12;
    dropCosts[i] = dropCost(((pitchClass - classes.front()) % 12 + 12) % 12);
    choices[i].push_back(-1);
    int first = kLowestChordPitch + ((pitchClass - kLowestChordPitch) % 12 + 12) % 12;
    for (int p = first; p <= s.top; p += 12) choices[i].push_back(p);
  }
  std::vector<std::size_t> pick(classes.size(), 0);
  for (;;) {
    int dropped = 0;
    for (std::size_t i = 0; i < classes.size(); ++i) {
      s.chosen[i] = choices[i][pick[i]];
      if (s.chosen[i] < 0) dropped += dropCosts[i];
    }
    weighDoublings(s, dropped);
    std::size_t i = 0;
    while (i < pick.size() && ++pick[i] == choices[i].size()) pick[i++] = 0;
    if (i == pick.size()) return;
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

std::vector<int> voiceChord(const VoicingRequest& request) {
  if (request.classes.empty() || request.voices <= 0) return {};
  Search s{request, 0, {}, {}, 0, false, {}, {}};
  s.top = std::min(request.ceiling - 1, kHighestChordPitch);
  s.chosen.assign(request.classes.size(), -1);
  chooseAll(s);
  return s.best;
}

namespace {

// The question of a request with the register held, or none when its lists do not fit.
bool questionOf(const VoicingRequest& r, int held, Voicer::Question& q) {
  std::size_t need = r.previous.size() + r.classes.size() + r.bass.size() + 7;
  if (need > Voicer::Question::kRoom) return false;
  std::size_t at = 0;
  bool fits = true;
  auto put = [&](int v) {
    fits = fits && v >= std::numeric_limits<int16_t>::min() &&
           v <= std::numeric_limits<int16_t>::max();
    q.numbers[at++] = static_cast<int16_t>(v);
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
  put(held);
  q.size = at;
  return fits;
}

}  // namespace

std::size_t Voicer::QuestionHash::operator()(const Question& q) const {
  // FNV-1a over the numbers that count.
  std::size_t hash = 14695981039346656037ULL;
  for (std::size_t i = 0; i < q.size; ++i) {
    hash ^= static_cast<std::size_t>(static_cast<uint16_t>(q.numbers[i]));
    hash *= 1099511628211ULL;
  }
  return hash;
}

const std::vector<int>& Voicer::voice(const VoicingRequest& request) {
  // The held register to the semitone, so that a tune still asks the same questions.
  int held = request.previous.empty() ? 0 : held_ / kTenths * kTenths;
  Question question;
  const std::vector<int>* answer = nullptr;
  if (questionOf(request, held, question)) {
    auto it = answers_.find(question);
    if (it == answers_.end()) {
      if (answers_.size() >= kMaxAnswers) answers_.clear();
      VoicingRequest asked = request;
      asked.held = held;
      it = answers_.emplace(question, voiceChord(asked)).first;
    }
    answer = &it->second;
  } else {
    VoicingRequest asked = request;
    asked.held = held;
    unasked_ = voiceChord(asked);
    answer = &unasked_;
  }
  const std::vector<int>& voicing = *answer;
  if (!voicing.empty()) {
    int centre = centreOf(voicing);
    held_ = held_ == 0 ? centre : (held_ * (kHeldWeight - 1) + centre) / kHeldWeight;
  }
  return voicing;
}

}  // namespace kztr
