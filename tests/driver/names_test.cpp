/*
 * Checks how file names are made from command-line arguments, using tables of input and expected
 * output. nameStem is tried alone first; the other tests fill a CommandLine by hand, pass it to
 * runNames and compare fields of the RunNames it returns, so the option parser plays no part.
 * Names are compared as plain strings, and no test sets up a file.
 */
#include "driver/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kztr {
namespace {

// The cut falls at the first dot after the last slash or backslash, so song.a.b gives song and not
// song.a. Dots in directories stay, as in ../song, and a name that is all extension leaves an
// empty stem.
TEST(NameStem, DropsTheExtensionOfTheLastComponentOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"song", "song"},       {"song.kzt", "song"},
      {"song.a.b", "song"},   {"my.dir/song.kzt", "my.dir/song"},
      {"../song", "../song"}, {"a\\b.c\\d.e", "a\\b.c\\d"},
      {".kzt", ""},           {"", ""},
  };
  for (const auto& [argument, stem] : cases) EXPECT_EQ(nameStem(argument), stem) << argument;
}

// Every file of a run from its command line: what the compile reads and writes, what
// --play reads and writes, each output beside the THM or the MIDI file.
TEST(RunNames, EveryFileOfARun) {
  // The strings in expected fill score, thm, stem, midi, musicXml and tooLong in that order. An
  // empty tooLong means that no name was refused.
  struct Case {
    Action action;
    bool musicXml;
    std::vector<std::string> names;
    RunNames expected;
  };
  // A name of exactly kMaxNameChars is accepted and one character more is refused. The extension
  // added afterwards does not count: the longest name still grows by .KZT or .THM.
  const std::string longName(kMaxNameChars + 1, 'n');
  const std::string longest(kMaxNameChars, 'n');
  const std::string longestUpper(kMaxNameChars, 'N');
  // Input names come out in upper case while output stems keep theirs, so Song.kzt with out.thm
  // reads SONG.KZT and writes out.THM. When both names are too long, kMidi reports the THM name
  // and kPlay the first name. A refused run gets no names at all.
  const Case cases[] = {
      {Action::kCompile, false, {"song"}, {"SONG.KZT", "song.THM", "song", "", "", ""}},
      {Action::kCompile,
       false,
       {"Song.kzt", "out.thm"},
       {"SONG.KZT", "out.THM", "out", "", "", ""}},
      {Action::kCompile, false, {"in", "."}, {"IN.KZT", ".THM", "", "", "", ""}},
      {Action::kMidi,
       false,
       {"d.x/song"},
       {"D.X/SONG.KZT", "d.x/song.THM", "d.x/song", "d.x/song.MID", "", ""}},
      {Action::kMidi, true, {"song", "o"}, {"SONG.KZT", "o.THM", "o", "o.MID", "o.musicxml", ""}},
      {Action::kCompile, true, {"song"}, {"SONG.KZT", "song.THM", "song", "", "song.musicxml", ""}},
      {Action::kPlay, false, {"tune.thm"}, {"", "TUNE.THM", "tune", "tune.MID", "", ""}},
      {Action::kPlay,
       true,
       {"tune", "Out.mid"},
       {"", "TUNE.THM", "Out", "Out.MID", "Out.musicxml", ""}},
      {Action::kCompile,
       false,
       {longest},
       {longestUpper + ".KZT", longest + ".THM", longest, "", "", ""}},
      {Action::kCompile, false, {longName}, {"", "", "", "", "", "Filename too long.\n"}},
      {Action::kCompile,
       false,
       {"a", longName},
       {"", "", "", "", "", "THM file filename too long.\n"}},
      {Action::kMidi,
       true,
       {longName, longName},
       {"", "", "", "", "", "THM file filename too long.\n"}},
      {Action::kPlay, false, {longName, longName}, {"", "", "", "", "", "Filename too long.\n"}},
      {Action::kPlay,
       false,
       {"a", longName},
       {"", "", "", "", "", "MIDI file filename too long.\n"}},
  };
  for (const Case& c : cases) {
    CommandLine line;
    line.action = c.action;
    line.musicXml = c.musicXml;
    line.names = c.names;
    RunNames names = runNames(line);
    // Some names are kMaxNameChars long or longer, so the trace shows at most 20 characters.
    SCOPED_TRACE(c.names.front().substr(0, 20));
    EXPECT_EQ(names.score, c.expected.score);
    EXPECT_EQ(names.thm, c.expected.thm);
    EXPECT_EQ(names.stem, c.expected.stem);
    EXPECT_EQ(names.midi, c.expected.midi);
    EXPECT_EQ(names.musicXml, c.expected.musicXml);
    EXPECT_EQ(names.tooLong, c.expected.tooLong);
  }
}

// The printed score goes beside the THM, or with --play beside the MIDI file, in the order
// --pdf, --svg, --png, on the paper asked for.
TEST(RunNames, ThePrintedScore) {
  CommandLine line;
  line.names = {"d/song.kzt", "out"};
  line.png = true;
  line.pdf = true;
  RunNames names = runNames(line);
  EXPECT_EQ(names.page.stem, "out");
  EXPECT_EQ(pageFileNames(names.page), (std::vector<std::string>{"out.pdf", "out.png"}));
  EXPECT_EQ(names.page.paper, PaperSize::kA4);
  line.action = Action::kPlay;
  line.names = {"tune.thm"};
  // The same CommandLine is used again, so png is still set from above; clearing pdf and adding
  // svg leaves svg and png.
  line.pdf = false;
  line.svg = true;
  line.letter = true;
  names = runNames(line);
  EXPECT_EQ(pageFileNames(names.page), (std::vector<std::string>{"tune.svg", "tune.png"}));
  EXPECT_EQ(names.page.paper, PaperSize::kLetter);
  line.svg = line.png = false;
  EXPECT_TRUE(runNames(line).page.formats.empty());
}

}  // namespace
}  // namespace kztr

namespace kztr {
namespace {

// The audio files stand beside the THM, or with --play beside the MIDI file, in the order
// their options were given.
TEST(RunNames, TheAudioFilesStandBesideTheOtherOutputs) {
  struct Case {
    Action action;
    std::vector<std::string> names;
    std::vector<AudioFormat> formats;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {Action::kCompile, {"song"}, {AudioFormat::kWav}, {"song.wav"}},
      {Action::kMidi,
       {"song.kzt", "d/out"},
       {AudioFormat::kOgg, AudioFormat::kFlac},
       {"d/out.ogg", "d/out.flac"}},
      {Action::kPlay, {"tune.thm"}, {AudioFormat::kWav}, {"tune.wav"}},
      {Action::kPlay, {"tune", "Out.mid"}, {AudioFormat::kFlac}, {"Out.flac"}},
      {Action::kCompile, {"song"}, {}, {}},
  };
  for (const Case& c : cases) {
    CommandLine line;
    line.action = c.action;
    line.names = c.names;
    line.audio = c.formats;
    RunNames names = runNames(line);
    std::vector<std::string> files;
    for (std::size_t i = 0; i < names.audio.size(); ++i) {
      files.push_back(names.audio[i].name);
      EXPECT_EQ(names.audio[i].format, c.formats[i]);
    }
    // The loop passes over a missing entry; comparing the whole list catches it, and demands an
    // empty list for the row without formats.
    EXPECT_EQ(files, c.files) << c.names.front();
  }
}

}  // namespace
}  // namespace kztr
