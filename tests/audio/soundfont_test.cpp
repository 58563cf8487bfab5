// The soundfont search: which file wins, and the messages of a search that finds none.
#include "audio/soundfont.h"

#include <gtest/gtest.h>

#include <set>

namespace kztr {
namespace {

// The order is checked by letting rivals stand: in the first row the variable's file and a system
// soundfont exist too, so my.sf2 can win only by rank.
TEST(Soundfont, TheOptionWinsOverTheVariableWhichWinsOverTheSystemSoundfonts) {
  const std::string fluid(kSystemSoundfonts[0]);
  const std::string tim(kSystemSoundfonts[1]);
  const std::string gm(kSystemSoundfonts[2]);
  struct Case {
    const char* option;
    const char* variable;
    // The files that exist in this row; the search asks the lambda below, so the result doesn't
    // depend on what the machine has installed.
    std::set<std::string> present;
    std::string path;
  };
  // The last three rows take away one system soundfont at a time, from the front of
  // kSystemSoundfonts, so that each becomes the first one present.
  const Case cases[] = {
      {"my.sf2", "env.sf2", {"my.sf2", "env.sf2", fluid}, "my.sf2"},
      {"", "env.sf2", {"env.sf2", fluid}, "env.sf2"},
      {"", "", {fluid, tim, gm}, fluid},
      {"", "", {tim, gm}, tim},
      {"", "", {gm}, gm},
  };
  for (const Case& c : cases) {
    auto exists = [&](const std::string& p) { return c.present.count(p) > 0; };
    SoundfontChoice choice = findSoundfont(c.option, c.variable, exists);
    EXPECT_EQ(choice.path, c.path) << c.option << " " << c.variable;
    EXPECT_EQ(choice.error, "");
  }
}

TEST(Soundfont, ANamedFileThatIsMissingOrNoneAtAllIsAnErrorThatSaysWhatToDo) {
  const std::string fluid(kSystemSoundfonts[0]);
  struct Case {
    const char* option;
    const char* variable;
    std::string error;
  };
  // The ending in brackets tells the user which of the two settings named the missing file.
  const Case cases[] = {
      {"gone.sf2", "", "KZTR fatal error: soundfont gone.sf2 not found (--soundfont).\n"},
      {"", "gone.sf2", "KZTR fatal error: soundfont gone.sf2 not found (KZTR_SOUNDFONT).\n"},
      {"", "",
       "KZTR fatal error: no General MIDI soundfont found. Install one with\n"
       "    apt-get install fluid-soundfont-gm\n"
       "or name one with --soundfont=FILE or KZTR_SOUNDFONT.\n"},
  };
  for (const Case& c : cases) {
    // The system's soundfont stands there, but a file the user named is not looked past.
    bool none = c.option[0] == 0 && c.variable[0] == 0;
    // With nothing named no file exists, which leads to the advice to install one. Otherwise only
    // the system's exists, and falling back to it would give a path where an empty one is
    // expected.
    auto exists = [&](const std::string& p) { return !none && p == fluid; };
    SoundfontChoice choice = findSoundfont(c.option, c.variable, exists);
    EXPECT_EQ(choice.path, "");
    EXPECT_EQ(choice.error, c.error);
  }
}

}  // namespace
}  // namespace kztr
