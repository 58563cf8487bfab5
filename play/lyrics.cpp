// The words of the lyrics lines (`.lyrics`), each syllable at the note of the master line it
// is sung on. A lyrics line pairs its bars with those of its block's last master line, as the
// compiler pairs them when it fits the words to the notes.
#include "play/lyrics.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace kztr {

namespace {

// The onsets of the master bars that take a syllable, in order, across the bars of a line.
struct Onsets {
  bool tied = false;  // a '~' ties the last note to the next one

  std::vector<PieceTick> of(const PlayBar& bar) {
    std::vector<PieceTick> ticks;
    std::size_t next = 0;
    const std::string& text = bar.played();
    const std::vector<CountedNote>& notes = bar.notes();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (next < notes.size() && notes[next].position == i) {
        const CountedNote& note = notes[next++];
        if (note.hold) continue;
        const bool sung = c >= '1' && c <= '7';
        if (sung && !tied) ticks.push_back(bar.startTick + note.start);
        tied = false;
      } else if (c == '~') {
        tied = true;
      }
    }
    return ticks;
  }
};

// Hands the words of a line out to the notes, one bar at a time.
struct Syllables {
  std::vector<TimedLyric>& out;
  int voice = 0;
  int verse = 1;
  bool joined = false;          // the last syllable goes on in the next
  std::size_t last = SIZE_MAX;  // the last syllable of this line in `out`

  void join() {
    if (last == SIZE_MAX || joined) return;
    char& syllabic = out[last].syllabic;
    syllabic = syllabic == 's' ? 'b' : syllabic == 'e' ? 'm' : syllabic;
    joined = true;
  }

  void bar(std::string_view words, const std::vector<PieceTick>& ticks) {
    std::size_t note = 0;
    for (std::size_t i = 0; i < words.size();) {
      std::size_t end = std::min(words.find(' ', i), words.size());
      std::string_view word = words.substr(i, end - i);
      i = end + 1;
      if (word.empty()) continue;
      if (word == "-") {
        join();
        continue;
      }
      if (note >= ticks.size()) return;  // more words than notes: the compiler warned
      const PieceTick tick = ticks[note++];
      if (word == "_") {
        if (last != SIZE_MAX) out[last].extend = true;
        continue;
      }
      if (word == "*") continue;
      bool goesOn = word.size() > 1 && word.back() == '-';
      if (goesOn) word.remove_suffix(1);
      char syllabic = joined ? (goesOn ? 'm' : 'e') : (goesOn ? 'b' : 's');
      out.push_back(TimedLyric{tick, voice, verse, std::string(word), syllabic, false});
      last = out.size() - 1;
      joined = goesOn;
    }
  }
};

}  // namespace

void timeLyricLine(const PlayLine& master, const PlayLyricLine& words, int voice,
                   std::vector<TimedLyric>& out) {
  Onsets onsets;
  Syllables syllables{out, voice, words.verse};
  const std::vector<PlayBar>& bars = master.bars;
  for (std::size_t k = 0; k < bars.size(); ++k) {
    if (bars[k].slot == kNoSlot) continue;
    std::vector<PieceTick> ticks = onsets.of(bars[k]);
    if (k < words.bars.size()) syllables.bar(words.bars[k], ticks);
  }
}

std::vector<TimedLyric> timeLyrics(const PlayScore& score) {
  std::vector<TimedLyric> lyrics;
  std::map<std::size_t, const PlayLine*> masters;  // each block's last master line
  for (const PlayLine& line : score.lines) {
    if (line.master) masters[line.block] = &line;
  }
  for (const PlayLyricLine& words : score.lyrics) {
    auto master = masters.find(words.block);
    if (master != masters.end()) timeLyricLine(*master->second, words, score.masterVoice, lyrics);
  }
  std::stable_sort(lyrics.begin(), lyrics.end(),
                   [](const TimedLyric& a, const TimedLyric& b) { return a.tick < b.tick; });
  return lyrics;
}

}  // namespace kztr
