/*
 * Checks how the text of a style becomes bars to play. Each line is cleaned, assigned by its first
 * letter to the bass, chord or rhythm list, and stored from its first bar sign on, while a
 * settings group in brackets is copied to the voice lines of that kind. Bars are then taken from a
 * list one at a time and start over at its end. The position in a list outlives a single call, so
 * what a test reads depends on the bars taken and the styles loaded before.
 */
#include "accomp/style.h"

#include <gtest/gtest.h>

#include "accomp/patterns.h"
#include "accomp/voices.h"
#include "base/diagnostics.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// Covers a comment line, two bass lines that form one list, a settings group, and a lower-case
// kind letter with a colon as its first bar sign.
const char* const kPop =
    "; pop accompaniment\n"
    "B| 1 5 1 5 | 1 3 5 3 |\n"
    "C [X] | z z z z |\n"
    "R| 1 1 1 1 |\n"
    "b: 1  1 /  5 5\n";

// A run with every generator on and the files of a test in memory.
struct StyleRun : test::MemoryRun {
  // The pattern lists are started before a test loads a style; with chordOn false the chord lines
  // of the style are to be ignored.
  explicit StyleRun(bool chordOn = true) { startPatternLists(chordOn); }
  // The stored texts, in list order.
  std::vector<std::string> stored(PatternKind kind) const { return st.style.patterns[kind].lines; }
  // Takes n bars and moves the list on by n, so a second call continues where the first one
  // stopped.
  std::vector<std::string> bars(PatternKind kind, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      nextPatternBar(st.style, kind);
      // Copied at once, because the next call puts another bar into patternBar.
      out.emplace_back(st.style.patternBar);
    }
    return out;
  }
  // The fatal message a load ends with, after what it printed before.
  std::string fatalOf(const std::string& name) {
    // EXPECT_THROW lets the test go on, so everything printed up to the throw can still be
    // returned.
    EXPECT_THROW(loadStyle(st, name), FatalError) << name;
    return printed();
  }
};

using Texts = std::vector<std::string>;

TEST(LoadStyle, StoresTheLinesOfEachKindAndCopiesTheSettingsGroup) {
  StyleRun run;
  run.fs.files["Pop.bcd"] = kPop;
  loadStyle(run.st, "pop.BCD");
  EXPECT_EQ(run.printed(), "    Auto bass/chord POP.BCD\n");
  EXPECT_TRUE(run.st.style.styleLoaded);
  // Runs of blanks shrink to one and the blank before the slash goes, so "1  1 /  5 5" is stored
  // as "1 1/ 5 5".
  EXPECT_EQ(run.stored(kBass), (Texts{"| 1 5 1 5 | 1 3 5 3 |", ": 1 1/ 5 5"}));
  EXPECT_EQ(run.stored(kChord), (Texts{"| z z z z |"}));
  EXPECT_EQ(run.stored(kRhythm), (Texts{"| 1 1 1 1 |"}));
  // The group goes to all four chord voices, followed by %| to close its bar. The bass and rhythm
  // lines have no group, so their voices stay empty.
  for (int v = kM6; v <= kM9; ++v) EXPECT_EQ(run.st.voices[v].text(), "[X]%|");
  for (int v : {kM10, kM11, kM12}) EXPECT_EQ(run.st.voices[v].text(), "");
  // The first line gives two bars and the second one, though it has no closing bar sign; the
  // fourth call is back at the first bar.
  EXPECT_EQ(run.bars(kBass, 4), (Texts{" 1 5 1 5 ", " 1 3 5 3 ", " 1 1/ 5 5", " 1 5 1 5 "}));
  EXPECT_EQ(run.bars(kChord, 2), (Texts{" z z z z ", " z z z z "}));
}

TEST(LoadStyle, IgnoresTheLinesOfAGeneratorThatIsOff) {
  StyleRun run(false);
  // The added chord line lacks its closing bracket, which is fatal while chords are on. With
  // chords off it must be skipped before that check.
  run.fs.files["POP.BCD"] = std::string(kPop) + "C [X | z |\n";
  loadStyle(run.st, "POP.BCD");
  for (const VoiceLine& line : run.st.voices) EXPECT_EQ(line.text(), "");
  EXPECT_TRUE(run.st.style.patterns[kChord].lines.empty());
  EXPECT_FALSE(run.st.style.patterns[kChord].playable);
  EXPECT_EQ(run.stored(kRhythm), (Texts{"| 1 1 1 1 |"}));
}

TEST(ReadStyleFile, CleansAndStoresEachLine) {
  struct Case {
    const char* line;
    PatternKind kind;
    const char* stored;         // nullptr: the line is stored nowhere
    const char* settings = "";  // the bar the kind's voice lines gain
  };
  // Control characters and bytes above \x7f turn into blanks, and the signs - and . close up to
  // the note before them. Just the first group is taken out, so [Y] stays in the pattern. A line
  // without a bar sign is dropped even if its bracket is open, and in "B [|] 1 2" the only bar
  // sign is part of the group, so nothing is stored or copied.
  const Case cases[] = {
      {"B| 1  -  2 . |   ; walking", kBass, "| 1- 2. |"},
      {"b: 1  1 /  5 5", kBass, ": 1 1/ 5 5"},
      {"B|| 1 2 ||", kBass, "|| 1 2 ||"},
      {"\tB|\t1\x01 2 \xe9|", kBass, "| 1 2 |"},
      {"B| 1 |\r", kBass, "| 1 |"},
      {"Bass: 1 | 2", kBass, ": 1 | 2"},
      {"C1 | z |", kChord, "| z |"},
      {"Rock| 1 1 |", kRhythm, "| 1 1 |"},
      {"B| 1 ] 2 |", kBass, "| 1 ] 2 |"},
      {"R [A B] | X [Y] |", kRhythm, "| X [Y] |", "[A B]%|"},
      {"B|[o=1]1 2|", kBass, "|1 2|", "[o=1]%|"},
      {"B 1 2 3 4", kBass, nullptr},
      {"X| 1 2 |", kBass, nullptr},
      {"; B| 1 |", kBass, nullptr},
      {"B [X", kBass, nullptr},
      {"B [|] 1 2", kBass, nullptr},
      {"", kBass, nullptr},
  };
  for (const Case& c : cases) {
    StyleRun run;
    run.fs.files["S.BCD"] = std::string(c.line) + "\n";
    readStyleFile(run.st, "S.BCD");
    // All kinds are checked, so a line that also landed in a wrong list would fail.
    for (int k = 0; k < kKindCount; ++k) {
      auto kind = static_cast<PatternKind>(k);
      Texts expected;
      if (c.stored != nullptr && kind == c.kind) expected.push_back(c.stored);
      EXPECT_EQ(run.stored(kind), expected) << "line '" << c.line << "' kind " << k;
    }
    std::string settings = c.settings;
    for (int v : {kM6, kM10, kM11, kM12}) {
      // M6 stands for the four chord voices here, M10 takes the rhythm groups, and M11 and M12
      // both take the bass groups.
      bool ofKind = (v == kM6 && c.kind == kChord) || (v == kM10 && c.kind == kRhythm) ||
                    ((v == kM11 || v == kM12) && c.kind == kBass);
      EXPECT_EQ(run.st.voices[v].text(), ofKind ? settings : "") << "line '" << c.line << "'";
    }
  }
}

TEST(ReadStyleFile, LineLengthIsCheckedOnEveryLineBeforeTheComment) {
  // The limit lies between these two: 88 characters pass and 89 are too many.
  const std::string long89(89, 'x');
  const std::string long88 = "B|" + std::string(86, '1');
  struct Case {
    std::string file;
    std::string printed;
  };
  const std::string tooLong =
      "    Auto bass/chord L.BCD\nKZTR fatal error: L.BCD (%d) - score line too long.";
  auto at = [&](int line) {
    std::string text = tooLong;
    return text.replace(text.find("%d"), 2, std::to_string(line));
  };
  const Case cases[] = {
      {"B| 1 |\n;" + long89.substr(1) + "\n", at(2)},
      {"B| 1 |;" + std::string(82, ' ') + "\n", at(1)},
      {"\n\n" + long89, at(3)},
      {long88 + "\n" + long88, ""},
  };
  for (const Case& c : cases) {
    StyleRun run;
    run.fs.files["L.BCD"] = c.file;
    if (c.printed.empty()) {
      loadStyle(run.st, "L.BCD");
      // Stored without the leading B, and the last line is taken although no newline ends it.
      EXPECT_EQ(run.stored(kBass), (Texts{long88.substr(1), long88.substr(1)}));
      continue;
    }
    EXPECT_EQ(run.fatalOf("L.BCD"), c.printed);
  }
}

TEST(ReadStyleFile, LastLineWithoutNewlineAndDosTextAreRead) {
  StyleRun run;
  // The literal is split after \x1a because B is a hex digit and would be read as part of the
  // escape. Ctrl-Z ends the text, so the third bar must not be stored.
  run.fs.files["D.BCD"] =
      "B| 1 |\r\nB| 2 |\x1a"
      "B| 3 |\n";
  loadStyle(run.st, "d.bcd");
  EXPECT_EQ(run.stored(kBass), (Texts{"| 1 |", "| 2 |"}));
}

TEST(LoadStyle, FatalEnds) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no such file
    std::string printed;
  };
  const std::string bracket = "KZTR fatal error : enclosing \"]\" charater missing.\n";
  // A ] ahead of the first [ is fatal even though a proper group follows. In the last row the bar
  // sign stands inside the open bracket and still makes the line one whose brackets are checked.
  const Case cases[] = {
      {"nope.bcd", nullptr, "    Auto bass/chord NOPE.BCD\nKZTR fatal error : open NOPE.BCD error"},
      {"b.bcd", "C [X | z |\n", "    Auto bass/chord B.BCD\n" + bracket},
      {"b.bcd", "R ] [X] | 1 |\n", "    Auto bass/chord B.BCD\n" + bracket},
      {"b.bcd", "B [| 1 2\n", "    Auto bass/chord B.BCD\n" + bracket},
  };
  for (const Case& c : cases) {
    StyleRun run;
    if (c.file != nullptr) run.fs.files["B.BCD"] = c.file;
    EXPECT_EQ(run.fatalOf(c.name), c.printed) << c.name << " " << (c.file ? c.file : "");
  }
}

TEST(LoadStyle, UnreadableFileIsAnOpenError) {
  StyleRun run;
  run.fs.files["BAD.BCD"] = "B| 1 |\n";
  // The file exists here, but a read error must end in the same message as a missing file.
  run.fs.faults.readStatus["BAD.BCD"] = ReadStatus::kReadError;
  EXPECT_EQ(run.fatalOf("bad.bcd"),
            "    Auto bass/chord BAD.BCD\nKZTR fatal error : open BAD.BCD error");
}

TEST(LoadStyle, SettingsBarsAreFramedByLengthChecks) {
  StyleRun run;
  run.st.written.output = run.fs.createFile("OUT.THM");
  const std::string y70(70, 'y');
  // 70 characters lie under the limit of 76, so the check before the group writes nothing; the 10
  // characters of [ABCDEF]%| then make 80.
  appendVoice(run.st.voices, kM11, 'y', 70);
  appendVoice(run.st.voices, kM12, 'y', 70);
  run.fs.files["B.BCD"] = "B [ABCDEF] | 1 |\n";
  loadStyle(run.st, "B.BCD");
  // The group takes M11 to 80 characters: the check after it writes the lines out.
  const std::string afterGroup = "M11|" + y70 + "[ABCDEF]%|\nM12|" + y70 + "[ABCDEF]%|\n\n";
  EXPECT_EQ(run.fs.files["OUT.THM"], afterGroup);
  for (const VoiceLine& line : run.st.voices) EXPECT_EQ(line.text(), "");

  const std::string x77(77, 'x');
  // 77 is one past the limit, so this line has to go out before the group is added.
  appendVoice(run.st.voices, kM10, 'x', 77);
  run.fs.files["R.BCD"] = "R [A] | X |\n";
  loadStyle(run.st, "R.BCD");
  // M10 is already past the limit: the check before the group writes it out.
  EXPECT_EQ(run.fs.files["OUT.THM"], afterGroup + "M10|" + x77 + "\n\n");
  // The group starts a fresh line of 5 characters, which the check after it leaves in place.
  EXPECT_EQ(run.st.voices[kM10].text(), "[A]%|");
}

TEST(LoadStyle, NoStyleKeepsTheListsAndReloadStartsAtTheFirstBar) {
  StyleRun run;
  run.fs.files["POP.BCD"] = kPop;
  loadStyle(run.st, "POP.BCD");
  EXPECT_EQ(run.bars(kBass, 1), (Texts{" 1 5 1 5 "}));
  // The name 0 stands for no style: no file is needed and the lists stay as they are.
  loadStyle(run.st, "0.BCD");
  EXPECT_FALSE(run.st.style.styleLoaded);
  EXPECT_EQ(run.stored(kBass), (Texts{"| 1 5 1 5 | 1 3 5 3 |", ": 1 1/ 5 5"}));
  // One bar was taken before, so the list goes on with its second bar; the load of no style did
  // not rewind it.
  EXPECT_EQ(run.bars(kBass, 1), (Texts{" 1 3 5 3 "}));
  loadStyle(run.st, "pop.bcd");
  EXPECT_TRUE(run.st.style.styleLoaded);
  EXPECT_EQ(run.fs.reads["POP.BCD"], 1);  // read once in a run, used as read
  EXPECT_EQ(run.bars(kBass, 1), (Texts{" 1 5 1 5 "}));
  EXPECT_EQ(run.bars(kRhythm, 1), (Texts{" 1 1 1 1 "}));
  // The second load copies the settings group again.
  for (int v = kM6; v <= kM9; ++v) EXPECT_EQ(run.st.voices[v].text(), "[X]%|[X]%|");
  EXPECT_EQ(run.printed(),
            "    Auto bass/chord POP.BCD\n    No auto bass/chord.\n    Auto bass/chord POP.BCD\n");
}

TEST(LoadStyle, EachStyleIsReadOnceAndKeepsItsOwnLines) {
  StyleRun run;
  run.fs.files["THREE.BCD"] = "B| 1 |\nB| 2 |\nC| z |\nB| 3 |\n";
  run.fs.files["ONE.BCD"] = "B| 7 |\nR| X |\n";
  loadStyle(run.st, "ONE.BCD");
  // The sizes are checked after each load, so lines left over from the other style would show.
  EXPECT_EQ(run.st.style.patterns[kBass].lines.size(), 1u);
  loadStyle(run.st, "THREE.BCD");
  EXPECT_EQ(run.st.style.patterns[kBass].lines.size(), 3u);
  EXPECT_EQ(run.bars(kBass, 4), (Texts{" 1 ", " 2 ", " 3 ", " 1 "}));
  loadStyle(run.st, "ONE.BCD");
  EXPECT_EQ(run.st.style.patterns[kBass].lines.size(), 1u);
  EXPECT_EQ(run.stored(kBass), (Texts{"| 7 |"}));
  EXPECT_EQ(run.fs.reads["ONE.BCD"], 1);
  EXPECT_EQ(run.fs.reads["THREE.BCD"], 1);
  EXPECT_EQ(run.bars(kBass, 2), (Texts{" 7 ", " 7 "}));
  // ONE has no chord line, and the one from THREE must not linger. An empty list gives an empty
  // bar.
  EXPECT_FALSE(run.st.style.patterns[kChord].playable);
  EXPECT_EQ(run.bars(kChord, 1), (Texts{""}));
}

TEST(ReadStyleFile, PlayableWhenAPatternBarHoldsADurationCharacterOfItsKind) {
  struct Case {
    const char* file;
    bool bass, chord, rhythm;
  };
  // Digits 8 and 9 do not count for the bass, but 0, 1 and - do. Case does not matter, as Z and x
  // show, and a character inside a settings group does not count. One good bar is enough: in the
  // last row the 0 makes up for the 8 before it.
  const Case cases[] = {
      {"B| 1 |\n", true, false, false},
      {"B| - |\nC| Z |\nR| x |\n", true, true, true},
      {"B| 8 9 a z |\nC| + 1 |\nR| | : |\n", false, false, false},
      {"B [1] | 8 |\nR [X] |:| 9 |\n", false, false, false},
      {"B| 8 |\nB| 0 |\nC| 5 |\nC| 0 |\n", true, true, false},
  };
  for (const Case& c : cases) {
    StyleRun run;
    run.fs.files["P.BCD"] = c.file;
    readStyleFile(run.st, "P.BCD");
    EXPECT_EQ(run.st.style.patterns[kBass].playable, c.bass) << c.file;
    EXPECT_EQ(run.st.style.patterns[kChord].playable, c.chord) << c.file;
    EXPECT_EQ(run.st.style.patterns[kRhythm].playable, c.rhythm) << c.file;
  }
}

TEST(ReadStyleFile, PlayableLooksOnlyAtTheStyleInForce) {
  StyleRun run;
  run.fs.files["A.BCD"] = "B| 1 |\nB| 8 |\n";
  run.fs.files["B.BCD"] = "B| 8 |\n";
  loadStyle(run.st, "A.BCD");
  EXPECT_TRUE(run.st.style.patterns[kBass].playable);
  // The bass was playable under A; with just an 8 in B the flag has to fall back to false.
  loadStyle(run.st, "B.BCD");
  EXPECT_FALSE(run.st.style.patterns[kBass].playable);
}

TEST(SelectStyle, HandsTheCutNameToTheLoader) {
  StyleRun run;
  // The name is cut at the dot, which leaves 17 letters, then to 15, and is put in capitals before
  // .BCD is added.
  EXPECT_THROW(selectStyle(run.st, "abcdefghijklmnopq.r"), FatalError);
  EXPECT_EQ(run.printed(),
            "    Auto bass/chord ABCDEFGHIJKLMNO.BCD\n"
            "KZTR fatal error : open ABCDEFGHIJKLMNO.BCD error");
}

TEST(CleanStyleLine, DropsCommentControlsAndLeadingSpaces) {
  struct Case {
    const char* line;
    const char* cleaned;
  };
  // Blanks are dropped at the front but kept at the end. \x7f stays, while \x80 becomes a blank.
  const Case cases[] = {
      {"  B| 1 ; x", "B| 1 "},
      {"\t\x1f"
       "B|\x7f\x80",
       "B|\x7f "},
      {";B| 1 |", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    cleanStyleLine(line);
    EXPECT_EQ(line, c.cleaned) << "line '" << c.line << "'";
  }
}

}  // namespace
}  // namespace kztr
