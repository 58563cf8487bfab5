/*
 * Checks how an argument list becomes a CommandLine and what the help text must contain. The
 * parser tests work alike: each row's arguments get a program name in front, go through
 * parseCommandLine as argc and argv, and the resulting fields are compared with the row. The first
 * covers the choice of action and names, the next two the settings that go along with the chosen
 * action. The last test scans the string from helpText.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

namespace kztr {
namespace {

using Strings = std::vector<std::string>;

// Position alone does not settle which action wins: --midi --play gives kPlay, the later one, but
// --help --version gives kHelp, the earlier. An unknown option beats even --help, and the first
// one is kept, here -h rather than --Midi. Matching is exact, so --midi=x is unknown, while a lone
// - is a name.
TEST(ParseCommandLine, OptionsStandAnywhereUntilDoubleDash) {
  struct Case {
    std::vector<const char*> args;
    Action action;
    Strings names;
    std::string unknown;
  };
  const Case cases[] = {
      {{}, Action::kCompile, {}, ""},
      {{"song", "out"}, Action::kCompile, {"song", "out"}, ""},
      {{"--midi", "song"}, Action::kMidi, {"song"}, ""},
      {{"song", "--midi", "out"}, Action::kMidi, {"song", "out"}, ""},
      {{"song", "out", "--midi"}, Action::kMidi, {"song", "out"}, ""},
      {{"tune", "--play"}, Action::kPlay, {"tune"}, ""},
      {{"--midi", "--play", "tune"}, Action::kPlay, {"tune"}, ""},
      {{"song", "--help", "--version"}, Action::kHelp, {"song"}, ""},
      {{"--version", "--styles"}, Action::kVersion, {}, ""},
      {{"--styles"}, Action::kStyles, {}, ""},
      {{"--", "--midi", "-x"}, Action::kCompile, {"--midi", "-x"}, ""},
      {{"--midi", "--", "--help"}, Action::kMidi, {"--help"}, ""},
      {{"-", "a"}, Action::kCompile, {"-", "a"}, ""},
      {{"--help", "-h", "--Midi"}, Action::kUnknownOption, {}, "-h"},
      {{"song", "--midi=x"}, Action::kUnknownOption, {"song"}, "--midi=x"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "kztr");
    // The count includes the inserted program name, so two arguments make it 3. Unlike the argv of
    // main, this array has no null pointer after its last entry, so the parser must stop by the
    // count.
    CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    // The first row has no arguments, so args[0] must not be read for it.
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.names, c.names) << shown;
    EXPECT_EQ(line.unknown, c.unknown) << shown;
  }
}

TEST(ParseCommandLine, LayoutAndLintOptionsGoWithAnyAction) {
  struct Case {
    std::vector<const char*> args;
    Action action;
    DiagnosticForm diagnostics;
    LintMode lint;
    Strings names;
  };
  // A repeated option takes its last value: gnu and then plain ends as kPlain. An unknown value,
  // as in --lint=all, turns the action into kUnknownOption and leaves the setting at kOff, yet the
  // name after it is still collected.
  const Case cases[] = {
      {{"song"}, Action::kCompile, DiagnosticForm::kPlain, LintMode::kOff, {"song"}},
      {{"--diagnostics=gnu", "song"},
       Action::kCompile,
       DiagnosticForm::kGnu,
       LintMode::kOff,
       {"song"}},
      {{"song", "--lint", "--midi"},
       Action::kMidi,
       DiagnosticForm::kPlain,
       LintMode::kWarn,
       {"song"}},
      {{"--lint=error", "song", "--diagnostics=gnu"},
       Action::kCompile,
       DiagnosticForm::kGnu,
       LintMode::kError,
       {"song"}},
      {{"--diagnostics=gnu", "--diagnostics=plain", "song"},
       Action::kCompile,
       DiagnosticForm::kPlain,
       LintMode::kOff,
       {"song"}},
      {{"--diagnostics=gnu", "--play", "tune"},
       Action::kPlay,
       DiagnosticForm::kGnu,
       LintMode::kOff,
       {"tune"}},
      {{"--", "--lint"}, Action::kCompile, DiagnosticForm::kPlain, LintMode::kOff, {"--lint"}},
      {{"--diagnostics=xml", "song"},
       Action::kUnknownOption,
       DiagnosticForm::kPlain,
       LintMode::kOff,
       {"song"}},
      {{"--lint=all", "song"},
       Action::kUnknownOption,
       DiagnosticForm::kPlain,
       LintMode::kOff,
       {"song"}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "kztr");
    CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action) << c.args[0];
    EXPECT_EQ(line.diagnostics, c.diagnostics) << c.args[0];
    EXPECT_EQ(line.lint, c.lint) << c.args[0];
    EXPECT_EQ(line.names, c.names) << c.args[0];
  }
}

TEST(ParseCommandLine, MusicXmlAndCountInJoinTheActionThatWins) {
  struct Case {
    std::vector<const char*> args;
    Action action;
    bool musicXml;
    // The default lets rows with three values leave this out and expect no count-in.
    bool countIn = false;
  };
  // The flags are recorded whatever the action: --musicxml is set even where --help wins.
  const Case cases[] = {
      {{"song"}, Action::kCompile, false},
      {{"--musicxml", "song"}, Action::kCompile, true},
      {{"song", "--midi", "--musicxml"}, Action::kMidi, true},
      {{"--play", "tune", "--musicxml"}, Action::kPlay, true},
      {{"--musicxml", "--help"}, Action::kHelp, true},
      {{"--", "--musicxml"}, Action::kCompile, false},
      {{"--count-in", "--midi", "song"}, Action::kMidi, false, true},
      {{"--play", "tune", "--count-in", "--musicxml"}, Action::kPlay, true, true},
      {{"--", "--count-in"}, Action::kCompile, false, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "kztr");
    CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action) << c.args.back();
    EXPECT_EQ(line.musicXml, c.musicXml) << c.args.back();
    EXPECT_EQ(line.countIn, c.countIn) << c.args.back();
  }
}

TEST(HelpText, NamesEveryOptionAndFitsEightyColumns) {
  std::string_view help = helpText();
  for (const char* option : {"--midi", "--musicxml", "--play", "--count-in", "--styles", "--help",
                             "--version", "--diagnostics=gnu", "--lint", "--lint=error"}) {
    // Two blanks must stand before the option, so a mention in running text after a single blank
    // does not count.
    EXPECT_NE(help.find(std::string("  ") + option), std::string_view::npos) << option;
  }
  EXPECT_NE(help.find("-- ends the options"), std::string_view::npos);
  EXPECT_NE(help.find("KZTR_STYLES"), std::string_view::npos);
  EXPECT_NE(help.find("Example:\n  kztr "), std::string_view::npos);
  for (std::size_t start = 0; start < help.size();) {
    std::size_t end = help.find('\n', start);
    // The assertion has to end the test here: if the loop went on, npos + 1 would wrap to 0 and
    // the scan would start over without end.
    ASSERT_NE(end, std::string_view::npos) << "the text ends with a newline";
    // The newline is not counted, so a line of exactly 80 bytes passes.
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace kztr
