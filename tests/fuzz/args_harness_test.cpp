// Replays the command-line seeds and every command line that ever broke a property of a
// run, and checks the harness itself: how inputs split into arguments, and that its
// properties catch a run that leaves the wrong files.
#include "fuzz/args_harness.h"

#include <gtest/gtest.h>

#include "fuzz/replay.h"

namespace kztr::fuzz {
namespace {

std::string check(const std::string& bytes, ArgsOutcome* outcome = nullptr) {
  return checkArgs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), outcome);
}

TEST(ArgsFuzzReplay, EverySeedAndRegressionKeepsTheProperties) {
  EXPECT_GT(test::replayFolder("args/corpus", [](const std::string& b) { return check(b); }), 0);
  test::replayFolder("args/regressions", [](const std::string& b) { return check(b); });
}

TEST(ArgsFuzzInput, SplitsAtNulBytesUpToTheMostArguments) {
  const std::string bytes = std::string("\x03--midi\0song\0\0last", 19);
  ArgsInput in = splitArgsInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_TRUE(in.terminal);
  EXPECT_TRUE(in.fullAtClose);
  EXPECT_EQ(in.args, (std::vector<std::string>{"--midi", "song", "", "last"}));
  std::string many(1, '\0');
  for (int i = 0; i < 40; ++i) many += std::string("a\0", 2);
  in = splitArgsInput(reinterpret_cast<const uint8_t*>(many.data()), many.size());
  EXPECT_EQ(in.args.size(), kMaxArguments);
  EXPECT_EQ(joinArgsInput(ArgsInput{{"x", "y"}, false, true}), std::string("\x02x\0y\0", 5));
}

// What the runs of a few command lines leave, as the harness sees it.
TEST(ArgsFuzzInput, RunsLeaveOnlyTheFilesTheyWereAskedFor) {
  struct Case {
    std::vector<std::string> args;
    bool fullAtClose;
    int status;
    std::vector<std::string> created;
  };
  const Case cases[] = {
      {{"song"}, false, 0, {"song.THM"}},
      {{"--midi", "my.dir/ode.kzt", "out"}, false, 0, {"out.MID", "out.THM"}},
      {{"--play", "tune"}, false, 0, {"tune.MID"}},
      {{"song", "tune"}, false, 0, {}},  // written over the THM of the inputs
      {{"--midi", "song"}, true, 1, {}},
      {{"--styles"}, false, 0, {}},
      {{"--bogus", "song"}, false, 1, {}},
      {{std::string(200, 'x')}, false, 1, {}},
  };
  for (const Case& c : cases) {
    ArgsOutcome o;
    EXPECT_EQ(check(joinArgsInput(ArgsInput{c.args, false, c.fullAtClose}), &o), "") << c.args[0];
    EXPECT_EQ(o.status, c.status) << c.args[0] << "\n" << o.standardOut;
    EXPECT_EQ(o.created, c.created) << c.args[0];
  }
}

}  // namespace
}  // namespace kztr::fuzz
