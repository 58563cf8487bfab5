/*
 * Checks how the style library is found from the path of the executable, how a colon-separated
 * folder list is split and what is taken from the process environment. The first two run tables of
 * cases, over files in memory or plain strings; the last sets KZTR_STYLES in the test process
 * itself.
 */
#include "driver/places.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/files.h"
#include "tests/support/memory_files.h"

namespace kztr {
namespace {

TEST(FindStyleLibrary, TheInstalledFolderFirstThenTheBuildTreeLink) {
  struct Case {
    std::vector<std::string> stored;
    std::string executable;
    std::string library;
  };
  // The library is worked out from the executable's folder: /usr/bin/kztr leads to
  // /usr/share/kztr/styles, while a relative bin/kztr keeps bin/.. in front. An empty executable
  // finds nothing, although a library is stored.
  const Case cases[] = {
      {{"/usr/share/kztr/styles/pop.bcd", "/usr/bin/styles/pop.bcd"},
       "/usr/bin/kztr",
       "/usr/share/kztr/styles"},
      {{"/src/build/release/styles/pop.bcd"},
       "/src/build/release/kztr",
       "/src/build/release/styles"},
      {{"/p/share/kztr/styles/a.bcd"}, "/p/bin/kztr", "/p/share/kztr/styles"},
      {{"bin/../share/kztr/styles/a.bcd"}, "bin/kztr", "bin/../share/kztr/styles"},
      {{"/usr/share/other/pop.bcd"}, "/usr/bin/kztr", ""},
      {{"/usr/share/kztr/styles/pop.bcd"}, "", ""},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    for (const std::string& name : c.stored) fs.files[name] = "";
    EXPECT_EQ(findStyleLibrary(fs, c.executable), c.library) << c.executable;
  }
}

TEST(SplitFolders, ColonSeparatedInOrderWithoutEmptyEntries) {
  using Strings = std::vector<std::string>;
  struct Case {
    const char* list;
    Strings folders;
  };
  const Case cases[] = {
      {"", {}},
      {"/a", {"/a"}},
      {"/a:b/c:", {"/a", "b/c"}},
      {"::/a::/b", {"/a", "/b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitFolders(c.list), c.folders) << c.list;
}

TEST(ProcessEnvironment, TheRunningExecutableAndKztrStyles) {
  ::setenv("KZTR_STYLES", "/x:/y", 1);
  // The value is read here, so the variable can be unset before the checks and the call with a
  // null pointer sees none.
  Environment env = processEnvironment("ignored");
  ::unsetenv("KZTR_STYLES");
  EXPECT_EQ(env.styleFolders, "/x:/y");
  EXPECT_EQ(processEnvironment(nullptr).styleFolders, "");
  // The test binary itself, found through /proc.
  ASSERT_FALSE(env.executable.empty());
  EXPECT_EQ(env.executable.substr(env.executable.rfind('/') + 1), "kztr_tests");
}

}  // namespace
}  // namespace kztr
