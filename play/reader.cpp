// The player's reading of a THM file. Voice lines are found by the compiler's line
// classification and cut into bars by the compiler's bar cutter. The master
// voice's bars, counted by the compiler's counting, open the slots; every other voice line
// plays bar for bar in the slots of its master line, or goes on where its voice stopped.
#include "play/reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "bar/params.h"
#include "base/text.h"
#include "play/params.h"
#include "score/bars.h"
#include "score/classify.h"
#include "score/header.h"

namespace kztr {

namespace {

// The voice of a line's id, or 0 for free text and every other score line.
int voiceOf(LineId id) {
  return id >= kFirstMelodyVoice && id <= kMaxVoiceId ? id : 0;
}

// A score line whose id names a voice past M12 ("M13|"), which no voice plays.
bool namesVoicePastLast(std::string_view text) {
  if (text.size() < 3 || (text[0] != 'M' && text[0] != 'm')) return false;
  std::size_t i = 1;
  long number = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = std::min(number * 10 + (text[i] - '0'), 1000L);
  }
  while (i < text.size() && text[i] == ' ') ++i;
  return i > 2 && number > kMaxVoiceId && i < text.size() && isSeparator(text[i]);
}

// The bars of a voice line, as the compiler's bar cursor hands them out.
// A line holds at most one bar more than its separators.
std::size_t mostBars(std::string_view text) {
  return 1 + static_cast<std::size_t>(
                 std::count_if(text.begin(), text.end(), [](char c) { return isSeparator(c); }));
}

// Gives a bar reused for a new line what placing finds in a bar not yet placed; its text,
// number and place are the new line's. Every field placeBars sets is set here.
void startBar(PlayBar& bar) {
  bar.counted.reset();
  bar.ticks = 0;
  bar.slot = kNoSlot;
  bar.startTick = 0;
  bar.slotTicks = 0;
  bar.startKey = kKeyOfC;
  bar.startFifths = 0;
  bar.startMinor = false;
}

// Cuts the bars of a voice line into `bars`, reusing what the bars there hold (a line taken
// back from a block played): their texts keep their buffers.
void cutBars(std::string_view text, std::vector<PlayBar>& bars) {
  if (bars.capacity() == 0) bars.reserve(mostBars(text));
  std::size_t count = 0;
  std::size_t cursor = firstBarPosition(text);
  for (std::string_view cut; takeBar(text, cursor, cut);) {
    if (count == bars.size()) bars.emplace_back();
    PlayBar& bar = bars[count++];
    bar.text.assign(cut);
    bar.number = static_cast<uint32_t>(count);
    bar.at = static_cast<std::size_t>(cut.data() - text.data());
    startBar(bar);
  }
  bars.resize(count);
}

// The bars of a chord line, cut as the compiler's chord bar cursor cuts them.
std::vector<std::string> cutChordBars(std::string_view text) {
  std::vector<std::string> bars;
  bars.reserve(mostBars(text));
  std::size_t cursor = firstBarPosition(text);
  for (std::string_view cut; takeBar(text, cursor, cut);) bars.emplace_back(cut);
  return bars;
}

// A chord line of the score, or nothing for every other line; `id` and `mark` are what
// classifying the line found.
std::optional<PlayChordLine> chordLineOf(std::string_view text, LineId id, ChordMark mark) {
  if (id != kChordLineId) return std::nullopt;
  PlayChordLine line;
  line.degrees = mark == ChordMark::kDegrees;
  line.bars = cutChordBars(text);
  return line;
}

// A free-text line that can name the piece: not blank, no directive, no comment.
// The style that the first `R=` of these bars' parameter groups selects, "" for none.
std::string styleOf(const std::vector<PlayBar>& bars) {
  for (const PlayBar& bar : bars) {
    std::size_t open = bar.text.find('[');
    std::size_t close = bar.text.find(']', open);
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string list = parameterList(std::string_view(bar.text).substr(open + 1, close - open - 1));
    for (std::string_view text : parameterItems(list)) {
      ParameterItem item = readParameterItem(text);
      if (item.letter == 'R' && item.fault.empty() && !item.value.empty()) {
        return std::string(item.value);
      }
    }
  }
  return {};
}

bool namesPiece(std::string_view text) {
  std::string_view words = trimSpaces(text);
  return !words.empty() && words[0] != '.' && words[0] != ';';
}

using KeyChange = placing::KeyChange;
using VoiceKey = placing::VoiceKey;
using Placement = placing::Placement;

// The key for a voice at `slot`: the master's latest change there, unless the voice has
// changed its own key since. The master's changes are in the order of their slots, so the
// latest one is found by halving.
KeyChange keyAt(const std::vector<KeyChange>& master, const VoiceKey& voice, int slot) {
  auto after = std::upper_bound(master.begin(), master.end(), slot,
                                [](int at, const KeyChange& change) { return at < change.slot; });
  if (after != master.begin() && std::prev(after)->slot > voice.own.slot) return *std::prev(after);
  return voice.own;
}

using BarCounts = placing::BarCounts;
using CountWay = placing::CountWay;

// Counts one bar for the player; its notation faults become warnings of its line and bar.
void countBarOf(PlayScore& score, const PlayLine& line, PlayBar& bar, char& keyLetter,
                BarCounts& counts) {
  CountWay way;
  way.letterNotes = score.letterNotes && voiceGroup(line.voice) == VoiceGroup::kMelody;
  way.keyLetter = keyLetter;
  way.ties = score.forms.ties;
  bar.counted = counts.count(bar.text, way);
  const CountedPlayBar& counted = *bar.counted;
  bar.ticks = counted.ticks;
  keyLetter = counted.keyLetter;
  for (const CountFault& fault : counted.faults) {
    // Counting takes only spaces out of the bar, so the characters that are no spaces in
    // front of the fault name it in the bar as written.
    std::string_view before = std::string_view(counted.text).substr(0, fault.position);
    std::size_t mark =
        before.size() - static_cast<std::size_t>(std::count(before.begin(), before.end(), ' '));
    score.warnings.push_back(
        PlayWarning{line.number, bar.number, fault.message, fault.character, bar.at, mark});
  }
}

// The key after a counted bar, as keyAfterBar finds it; a bar without a parameter group
// keeps the key.
int8_t keyAfterCounted(const PlayBar& bar, int8_t key, bool& found, int8_t* fifths, bool* minor) {
  if (bar.counted == nullptr || !bar.counted->groups) {
    found = false;
    return key;
  }
  return keyAfterBar(bar.counted->text, key, found, fifths, minor);
}

// Opens a slot for every master bar that counts above 0, and notes the master's keys.
int slotCount(const PlayScore& score) {
  return static_cast<int>(score.slotBase + score.slots.size());
}

void placeMasterLine(PlayScore& score, PlayLine& line, VoiceKey& key,
                     std::vector<KeyChange>& changes, BarCounts& counts) {
  line.firstSlot = slotCount(score);
  for (PlayBar& bar : line.bars) {
    countBarOf(score, line, bar, key.own.keyLetter, counts);
    bar.startKey = key.own.key;
    bar.startFifths = key.own.fifths;
    bar.startMinor = key.own.minor;
    bar.startTick = score.endTick;
    if (bar.ticks > 0) {
      bar.slot = slotCount(score);
      bar.slotTicks = bar.ticks;
      score.slots.push_back(PlaySlot{score.endTick, bar.ticks});
      score.endTick += bar.ticks;
    }
    bool found = false;
    key.own.key = keyAfterCounted(bar, key.own.key, found, &key.own.fifths,
                                  score.forms.minor ? &key.own.minor : nullptr);
    // A key set in a bar that opens no slot holds from the next slot on.
    int from = bar.slot != kNoSlot ? bar.slot : slotCount(score);
    if (found) {
      changes.push_back(
          KeyChange{from, key.own.key, key.own.keyLetter, key.own.fifths, key.own.minor});
    }
  }
  line.endSlot = slotCount(score);
}

void placeVoiceLine(PlayScore& score, PlayLine& line, Placement& place, VoiceKey& key,
                    const std::vector<KeyChange>& changes, BarCounts& counts) {
  const int slots = slotCount(score);
  const int base = static_cast<int>(score.slotBase);
  for (PlayBar& bar : line.bars) {
    // A slot before the ones kept was played already: the THM cannot be played a block at
    // a time.
    if (place.next < base) throw NotStreamable{};
    KeyChange inForce = keyAt(changes, key, place.next);
    char keyLetter = inForce.keyLetter;
    countBarOf(score, line, bar, keyLetter, counts);
    bar.startKey = inForce.key;
    bar.startFifths = inForce.fifths;
    bar.startMinor = inForce.minor;
    bar.startTick = place.next < slots
                        ? score.slots[static_cast<std::size_t>(place.next - base)].start
                        : score.endTick;
    int at = place.next;
    if (bar.ticks > 0 && place.next < place.limit) {
      bar.slot = place.next++;
      bar.slotTicks = score.slots[static_cast<std::size_t>(bar.slot - base)].length;
    } else if (bar.ticks > 0) {
      score.warnings.push_back(
          PlayWarning{line.number, bar.number, "no slot to play this bar in", 0, bar.at});
    }
    bool found = false;
    int8_t fifths = inForce.fifths;
    bool minor = inForce.minor;
    int8_t after =
        keyAfterCounted(bar, inForce.key, found, &fifths, score.forms.minor ? &minor : nullptr);
    if (found || keyLetter != inForce.keyLetter) {
      key.own = KeyChange{at, after, keyLetter, fifths, minor};
    }
  }
}

// The master line of each line's run: the nearest one before the line, else the first after
// it; nullptr for a run without one. One pass each way over the lines.
std::vector<const PlayLine*> runMasters(const std::vector<PlayLine>& lines) {
  std::vector<const PlayLine*> masters(lines.size(), nullptr);
  const PlayLine* seen = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && lines[i].run != lines[i - 1].run) seen = nullptr;
    masters[i] = seen;
    if (lines[i].master) seen = &lines[i];
  }
  seen = nullptr;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (i + 1 < lines.size() && lines[i].run != lines[i + 1].run) seen = nullptr;
    if (masters[i] == nullptr) masters[i] = seen;
    if (lines[i].master) seen = &lines[i];
  }
  return masters;
}

// A directive of the header: letter-name notes, and the notation beyond the plain language.
void readHeaderLine(std::string_view text, PlayScore& score) {
  if (text.empty() || text[0] != '.') return;
  Directive directive = directiveOf(text);
  if (directive == Directive::kLetterNotes) score.letterNotes = true;
  if (directive == Directive::kForms) addForms(text, score.forms);
}

// A free-text line: the title while there is none, then the credit before the first voice line.
void readFreeText(std::string_view text, PlayScore& score) {
  if (!namesPiece(text)) return;
  if (score.title.empty()) {
    score.title = trimSpaces(text);
  } else if (score.credit.empty() && score.masterVoice == 0) {
    score.credit = trimSpaces(text);
  }
}

}  // namespace

namespace {

const CountedPlayBar kNotCounted{};

}  // namespace

const std::string& PlayBar::played() const {
  return counted != nullptr ? counted->text : kNotCounted.text;
}

const std::vector<CountedNote>& PlayBar::notes() const {
  return counted != nullptr ? counted->notes : kNotCounted.notes;
}

void ThmLineReader::take(std::string_view text, PlayScore& score) {
  std::string& lineText = line_;
  lineText.assign(text);
  blankControls(lineText);
  ++number_;
  inHeader_ = inHeader_ && !endsHeader(lineText);
  if (inHeader_) readHeaderLine(lineText, score);
  // The line is classified once; free text has no id.
  const bool scoreLine = isScoreLine(lineText);
  ChordMark mark = ChordMark::kNone;
  const LineId id = scoreLine ? classifyLine(lineText, &mark) : kUnknownLineId;
  if (!scoreLine) {
    inBlock_ = false;
  } else if (!inBlock_) {
    ++blocks_;
    inBlock_ = true;
  }
  int voice = voiceOf(id);
  if (voice == 0 && score.forms.lyrics && isLyricsLine(lineText)) {
    PlayLyricLine lyrics{blocks_, lyricsVerse(lineText), cutChordBars(lineText)};
    score.lyrics.push_back(std::move(lyrics));
    inRun_ = false;
    return;
  }
  if (voice == 0) {
    inRun_ = false;
    if (scoreLine && namesVoicePastLast(lineText)) {
      score.warnings.push_back(PlayWarning{number_, 0, kVoicePastLast, 0, 0, kNoMark});
    }
    if (std::optional<PlayChordLine> chords = chordLineOf(lineText, id, mark)) {
      chords->block = blocks_;
      score.chords.push_back(std::move(*chords));
    }
    if (!scoreLine) readFreeText(lineText, score);
    return;
  }
  if (!inRun_) ++runs_;
  inRun_ = true;
  if (score.masterVoice == 0) score.masterVoice = voice;
  PlayLine line;
  if (!spare_.empty()) {
    line.bars = std::move(spare_.back().bars);
    spare_.pop_back();
  }
  line.voice = voice;
  line.number = number_;
  line.run = runs_;
  line.block = blocks_;
  line.master = voice == score.masterVoice;
  cutBars(lineText, line.bars);
  if (line.master && score.style.empty()) score.style = styleOf(line.bars);
  score.lines.push_back(std::move(line));
}

void ThmLineReader::recycle(std::vector<PlayLine>& lines) {
  for (PlayLine& line : lines) {
    if (spare_.size() >= kMostSpare) break;
    spare_.push_back(std::move(line));
  }
  lines.clear();
}

void readThm(std::string_view text, PlayScore& score) {
  score = PlayScore{};
  ThmLineReader reader;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = std::min(text.find('\n', pos), text.size());
    reader.take(text.substr(pos, end - pos), score);
    pos = end + 1;
  }
}

void placeBars(PlayScore& score) {
  score.slots.clear();
  score.endTick = 0;
  // The warnings of placing the bars are made again; those of reading the lines stay.
  std::erase_if(score.warnings, [](const PlayWarning& w) { return w.message != kVoicePastLast; });
  std::vector<KeyChange> changes;
  VoiceKey masterKey;
  BarCounts counts;
  for (PlayLine& line : score.lines) {
    if (line.master) placeMasterLine(score, line, masterKey, changes, counts);
  }

  std::vector<Placement> voiceNext(kMaxVoiceId + 1);
  std::vector<VoiceKey> keys(kMaxVoiceId + 1);
  int blockEnd = static_cast<int>(score.slots.size());
  const PlayLine* lastMaster = nullptr;
  const std::vector<const PlayLine*> masters = runMasters(score.lines);
  for (std::size_t i = 0; i < score.lines.size(); ++i) {
    PlayLine& line = score.lines[i];
    if (line.master) {
      lastMaster = &line;
      continue;
    }
    // A run without a master line goes on where the voice stopped, within the block of
    // the last master line.
    const PlayLine* own = masters[i];
    Placement& place = voiceNext[line.voice];
    if (own != nullptr) {
      place = Placement{own->firstSlot, own->endSlot};
    } else {
      place.limit = lastMaster != nullptr ? lastMaster->endSlot : blockEnd;
    }
    placeVoiceLine(score, line, place, keys[line.voice], changes, counts);
  }
}

namespace {

// A hash of a bar as written and the way it is counted, eight characters at a time.
uint64_t hashOf(std::string_view bar, const CountWay& way) {
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15U;
  const auto mix = [](uint64_t h, uint64_t word) {
    h = (h ^ word) * kMix;
    return h ^ (h >> 29);
  };
  const auto load = [&](std::size_t at, std::size_t size) {
    uint64_t word = 0;
    std::memcpy(&word, bar.data() + at, size);
    return word;
  };
  uint64_t h = (static_cast<uint64_t>(static_cast<unsigned char>(way.keyLetter)) |
                (way.ties ? 0x100U : 0U) | (way.letterNotes ? 0x200U : 0U) | bar.size() << 10) *
               kMix;
  const std::size_t size = bar.size();
  if (size >= 8) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) h = mix(h, load(i, 8));
    // The last eight characters, over some hashed already.
    if (i < size) h = mix(h, load(size - 8, 8));
  } else if (size >= 4) {
    h = mix(h, load(0, 4) | load(size - 4, 4) << 32);
  } else if (size > 0) {
    h = mix(h, static_cast<unsigned char>(bar[0]) |
                   static_cast<uint64_t>(static_cast<unsigned char>(bar[size / 2])) << 8 |
                   static_cast<uint64_t>(static_cast<unsigned char>(bar[size - 1])) << 16);
  }
  return h;
}

bool sameWay(const CountWay& a, const CountWay& b) {
  return a.keyLetter == b.keyLetter && a.ties == b.ties && a.letterNotes == b.letterNotes;
}

}  // namespace

void placing::BarCounts::grow() {
  std::vector<Entry> old = std::move(entries_);
  entries_ = std::vector<Entry>(old.empty() ? 64 : 2 * old.size());
  const std::size_t mask = entries_.size() - 1;
  for (Entry& entry : old) {
    if (entry.counted == nullptr) continue;
    std::size_t i = entry.hash & mask;
    while (entries_[i].counted != nullptr) i = (i + 1) & mask;
    entries_[i] = std::move(entry);
  }
}

const std::shared_ptr<const CountedPlayBar>& placing::BarCounts::count(std::string_view bar,
                                                                       const CountWay& way) {
  if (2 * (kept_ + 1) > entries_.size()) {
    if (kept_ >= kMostBars) {
      // The bars placed keep the counts they were handed.
      for (Entry& entry : entries_) entry.counted.reset();
      kept_ = 0;
    } else {
      grow();
    }
  }
  const uint64_t hash = hashOf(bar, way);
  const std::size_t mask = entries_.size() - 1;
  std::size_t i = hash & mask;
  for (; entries_[i].counted != nullptr; i = (i + 1) & mask) {
    const Entry& entry = entries_[i];
    if (entry.hash == hash && entry.written == bar && sameWay(entry.way, way)) {
      return entry.counted;
    }
  }
  text_.assign(bar);
  play_.letterNotes = way.letterNotes;
  play_.keyLetter = way.keyLetter;
  play_.ties = way.ties;
  auto counted = std::make_shared<CountedPlayBar>();
  // A note stands on a character of the bar: one allocation holds them all.
  counted->notes.reserve(text_.size());
  play_.notes.swap(counted->notes);
  counted->ticks = countPlayBar(text_, play_);
  counted->notes.swap(play_.notes);
  counted->notes.shrink_to_fit();
  counted->faults = play_.faults;
  counted->keyLetter = play_.keyLetter;
  counted->text = text_;
  counted->groups = text_.find('[') != std::string::npos;
  Entry& entry = entries_[i];
  entry.hash = hash;
  entry.written.assign(bar);
  entry.way = way;
  entry.counted = std::move(counted);
  ++kept_;
  return entry.counted;
}

BlockPlacer::BlockPlacer() : voiceNext_(kMaxVoiceId + 1), keys_(kMaxVoiceId + 1) {}

void BlockPlacer::placeMasters(PlayScore& window, std::vector<PlayLine>& lines) {
  for (PlayLine& line : lines) {
    if (line.master) placeMasterLine(window, line, masterKey_, changes_, counts_);
  }
}

void BlockPlacer::placeOthers(PlayScore& window, std::vector<PlayLine>& lines) {
  const std::vector<const PlayLine*> masters = runMasters(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    PlayLine& line = lines[i];
    if (line.master) {
      lastMasterEnd_ = line.endSlot;
      continue;
    }
    const PlayLine* own = masters[i];
    Placement& place = voiceNext_[line.voice];
    if (own != nullptr) {
      place = Placement{own->firstSlot, own->endSlot};
    } else {
      // The first voice line is a master line, so one stands before every other line.
      place.limit = lastMasterEnd_;
    }
    placeVoiceLine(window, line, place, keys_[line.voice], changes_, counts_);
  }
}

void BlockPlacer::forgetBefore(int slot) {
  // The change in force at `slot` stays, and every later one.
  auto after = std::upper_bound(changes_.begin(), changes_.end(), slot,
                                [](int at, const KeyChange& change) { return at < change.slot; });
  if (after - changes_.begin() > 1) changes_.erase(changes_.begin(), std::prev(after));
}

}  // namespace kztr
