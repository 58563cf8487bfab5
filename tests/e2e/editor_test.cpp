// Messages as editors read them, from the built kztr: the GNU layout lands an editor on the
// character that the caret marks, in the file as it stands on disk, for a score with faults
// of each kind and for every end-to-end fixture; --lint keeps each fixture's files and
// status. (e2e_test.cpp holds every fixture byte for byte with --diagnostics=plain.)
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/fixtures.h"
#include "tests/support/process.h"

#ifdef KZTR_BINARY
namespace fs = std::filesystem;

namespace kztr::test {
namespace {

// The pattern of GNU messages that the compile modes of Emacs and Vim use.
const std::regex kEditorMessage("^([^:]+):([0-9]+):([0-9]+): (error|warning|fatal error|note): ");

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Line `number` of a file as the compiler shows it: a CR before the newline dropped, control
// characters as spaces.
std::string fileLine(const fs::path& path, std::size_t number) {
  std::vector<std::string> lines = linesOf(slurp(path));
  if (number == 0 || number > lines.size()) return "(no line " + std::to_string(number) + ")";
  std::string line = lines[number - 1];
  if (!line.empty() && line.back() == '\r') line.pop_back();
  for (char& c : line) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 128) c = ' ';
  }
  return line;
}

// What an editor makes of the output of a run in `dir`: every diagnostic, with the places it
// names. Any line that is neither a diagnostic with its source line and caret, nor its note,
// nor a message that names no file ("kztr: error: ..."), nor one of the compiler's lines
// about styles and MIDI files, is a failure.
struct EditorView {
  std::vector<std::string> places;  // "FILE:LINE:COL severity" of each diagnostic
  std::size_t programErrors = 0;    // messages that name no file
  std::vector<std::string> failures;
};

EditorView readAsAnEditor(const std::string& out, const fs::path& dir) {
  EditorView view;
  const std::regex program("^kztr: (error|fatal error|note): ");
  const std::regex information("^    (Auto bass/chord |No auto bass/chord\\.|MIDI file )");
  std::vector<std::string> lines = linesOf(out);
  std::string lastPlace;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::smatch m;
    if (std::regex_search(line, m, kEditorMessage)) {
      std::string place = m[1].str() + ":" + m[2].str() + ":" + m[3].str();
      if (m[4] == "note") {
        if (place != lastPlace) view.failures.push_back("a note away from its message: " + line);
        continue;
      }
      lastPlace = place;
      view.places.push_back(place + " " + m[4].str());
      std::size_t column = std::stoul(m[3].str());
      std::string source = fileLine(dir / m[1].str(), std::stoul(m[2].str()));
      std::string caret = " " + std::string(column - 1, ' ') + "^";
      if (i + 2 >= lines.size() || lines[i + 1] != " " + source.substr(0, 89) ||
          lines[i + 2] != caret) {
        view.failures.push_back("no source line and caret of " + place + " under: " + line);
        continue;
      }
      i += 2;
      continue;
    }
    if (std::regex_search(line, program)) {
      if (line.rfind("kztr: note: ", 0) != 0) ++view.programErrors;
      continue;
    }
    if (std::regex_search(line, information)) continue;
    view.failures.push_back("a line that no editor reads: " + line);
  }
  return view;
}

// A score in a folder whose names differ in case from the command line, with a chord fault,
// a bar of the wrong length and a style whose third line lacks its ']'.
TEST(Editor, OneDiagnosticPerFaultAtItsTrueFileLineAndColumn) {
  TempFolder work("kztr-editor");
  spit(work.dir / "Songs/Tune.kzt",
       "; three faults\n"
       "M1|[R=rock] 1 2 3 4 | 5 6 7 | 1 - - - |[R=broken] 1 2 3 4 |\n"
       "A| C | Bb | F | G |\n");
  spit(work.dir / "Songs/rock.bcd", "B| 1 5 1 5 |\nC| z z z z |\nR| X X X X |\n");
  spit(work.dir / "Songs/Broken.BCD", "; a style\nB| 1 5 1 5 |\n\tC [I=5 | z z z z |\n");
  ProcessResult run = runProgram(KZTR_BINARY, {"--diagnostics=gnu", "songs/TUNE"}, work.dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "") << "no banner";
  EXPECT_EQ(run.out,
            "    Auto bass/chord ROCK.BCD\n"
            "Songs/Tune.kzt:2:23: warning: wrong beat count (bar 2)\n"
            " M1|[R=rock] 1 2 3 4 | 5 6 7 | 1 - - - |[R=broken] 1 2 3 4 |\n"
            "                       ^\n"
            "Songs/Tune.kzt:2:23: note: counted 3 quarter notes (72 ticks), expected 4 quarter "
            "notes (96 ticks)\n"
            "Songs/Tune.kzt:3:9: error: duplicated chord character \"B\" (bar 2)\n"
            " A| C | Bb | F | G |\n"
            "         ^\n"
            "Songs/Tune.kzt:3:9: note: write Bb as B@ ('@' is the flat sign); or keep it and put "
            ".chords modern in the header\n"
            "    Auto bass/chord BROKEN.BCD\n"
            "Songs/Broken.BCD:3:4: fatal error: enclosing \"]\" charater missing\n"
            "  C [I=5 | z z z z |\n"
            "    ^\n");
  EditorView view = readAsAnEditor(run.out, work.dir);
  EXPECT_EQ(view.failures, std::vector<std::string>{});
  EXPECT_EQ(view.places,
            (std::vector<std::string>{"Songs/Tune.kzt:2:23 warning", "Songs/Tune.kzt:3:9 error",
                                      "Songs/Broken.BCD:3:4 fatal error"}));
  EXPECT_FALSE(fs::exists(work.dir / "Songs" / "TUNE.THM"));
}

// The pieces of one end-to-end fixture.
struct Fixture {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> inputs;  // in/ and the examples, by relative path
  int status = -1;
  std::map<std::string, std::string> files;  // out/, by relative path
};

std::vector<Fixture> fixtures() {
  std::vector<Fixture> all;
  for (const std::string& name : caseNames()) {
    const fs::path folder = kCases / name;
    all.push_back(Fixture{name, argsOf(folder), inputsOf(folder),
                          std::stoi(slurp(folder / "status")), filesBelow(folder / "out")});
  }
  return all;
}

// Runs a fixture's inputs with `extra` in front of its arguments; gives the files that the
// run left besides the inputs.
ProcessResult runFixture(const Fixture& f, const std::vector<std::string>& extra,
                         std::map<std::string, std::string>& produced) {
  TempFolder work("kztr-fixture");
  for (const auto& [name, bytes] : f.inputs) spit(work.dir / name, bytes);
  std::vector<std::string> args = extra;
  args.insert(args.end(), f.args.begin(), f.args.end());
  ProcessResult run = runProgram(KZTR_BINARY, args, work.dir);
  for (const auto& [name, bytes] : filesBelow(work.dir)) {
    if (f.inputs.count(name) == 0) produced[name] = bytes;
  }
  return run;
}

TEST(EveryFixture, LintKeepsItsFilesAndStatus) {
  std::vector<Fixture> all = fixtures();
  ASSERT_FALSE(all.empty());
  for (const Fixture& f : all) {
    std::map<std::string, std::string> linted;
    ProcessResult lint = runFixture(f, {"--lint"}, linted);
    EXPECT_EQ(lint.status, f.status) << f.name;
    EXPECT_EQ(linted, f.files) << f.name;
  }
}

// Every fixture's run in the GNU layout with the lint checks on: each line of standard
// output is one an editor reads, each diagnostic lands on the character its caret marks,
// and a run that fails says where or why.
TEST(EveryFixture, AnEditorFindsEveryDiagnosticLineInTheGnuLayout) {
  for (const Fixture& f : fixtures()) {
    // The usage is a text the user asked for by giving no name, not a message.
    if (f.args.empty()) continue;
    TempFolder work("kztr-gnu");
    for (const auto& [name, bytes] : f.inputs) spit(work.dir / name, bytes);
    std::vector<std::string> args = f.args;
    args.insert(args.begin(), {"--diagnostics=gnu", "--lint"});
    ProcessResult run = runProgram(KZTR_BINARY, args, work.dir);
    EditorView view = readAsAnEditor(run.out, work.dir);
    EXPECT_EQ(view.failures, std::vector<std::string>{}) << f.name;
    EXPECT_EQ(run.status, f.status) << f.name;
    if (f.status != 0) {
      EXPECT_GT(view.places.size() + view.programErrors, 0u) << f.name << " fails in silence";
    }
  }
}

// The songbook holds no mistake that the lint checks know but chords that the style only
// holds over (the ballad's chord pattern holds the third beat over the fourth, on which Auld
// Lang Syne's chords change three times before another chord): each tune, with the library's
// styles beside it, prints the same with --lint as without, but for the warnings about those,
// in either layout.
TEST(Songbook, EveryTuneLintsClean) {
  struct HeldOver {
    const char* place;  // FILE:LINE:COL in the GNU layout
    const char* plain;  // the warning in the plain layout
  };
  const std::map<std::string, std::vector<HeldOver>> heldOver = {
      {"auldlang",
       {{"auldlang.kzt:12:11", "Line 12 (bar 1) chord F7"},
        {"auldlang.kzt:16:18", "Line 16 (bar 2) chord F"},
        {"auldlang.kzt:16:31", "Line 16 (bar 3) chord C7"}}},
  };
  const fs::path source = KZTR_SOURCE_DIR;
  TempFolder work("kztr-lint");
  for (const auto& entry : fs::directory_iterator(source / "styles")) {
    fs::copy_file(entry.path(), work.dir / entry.path().filename());
  }
  std::size_t tunes = 0;
  for (const auto& entry : fs::directory_iterator(source / "examples")) {
    std::string extension = entry.path().extension().string();
    if (extension != ".kzt" && extension != ".KZT") continue;
    ++tunes;
    std::string name = entry.path().stem().string();
    spit(work.dir / entry.path().filename(), slurp(entry.path()));
    auto found = heldOver.find(name);
    const std::vector<HeldOver> expected =
        found != heldOver.end() ? found->second : std::vector<HeldOver>{};
    ProcessResult plain = runProgram(KZTR_BINARY, {name}, work.dir);
    ProcessResult linted = runProgram(KZTR_BINARY, {"--lint", name}, work.dir);
    EXPECT_EQ(plain.status, 0) << name << "\n" << plain.out;
    std::string said = linted.out;
    for (const HeldOver& held : expected) {
      const std::string line = std::string("warning : ") + held.plain +
                               " is struck by no chord voice: M6 to M9 hold the chord before it\n";
      std::size_t at = said.find(line);
      EXPECT_NE(at, std::string::npos) << name << ": " << line << said;
      if (at != std::string::npos) said.erase(at, line.size());
    }
    EXPECT_EQ(said, plain.out) << name;
    ProcessResult gnu = runProgram(KZTR_BINARY, {"--diagnostics=gnu", "--lint", name}, work.dir);
    EXPECT_EQ(gnu.status, 0) << name;
    EditorView view = readAsAnEditor(gnu.out, work.dir);
    std::vector<std::string> places;
    for (const HeldOver& held : expected) places.push_back(std::string(held.place) + " warning");
    EXPECT_EQ(view.places, places) << name << "\n" << gnu.out;
    EXPECT_EQ(view.failures, std::vector<std::string>{}) << name;
  }
  EXPECT_GE(tunes, 8u) << "the songbook";
}

}  // namespace
}  // namespace kztr::test
#endif  // KZTR_BINARY
