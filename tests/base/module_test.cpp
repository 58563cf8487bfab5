// Loading modules from beside the program: the modules of the build load, and a missing
// module or factory says why.
#include "base/module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kztr {
namespace {

TEST(Module, AMissingModuleSaysSo) {
  LoadedModule loaded = loadModule("kztr-none.so", "kztr_none");
  EXPECT_EQ(loaded.factory, nullptr);
  EXPECT_EQ(loaded.why, "its module kztr-none.so is missing");
}

TEST(Module, TheModulesOfTheBuildLoadFromBesideTheProgram) {
  struct Case {
    const char* file;     // the module
    const char* factory;  // its factory
  };
  int found = 0;
  for (const Case& c :
       {Case{"kztr-page.so", "kztr_page_renderer"}, Case{"kztr-audio.so", "kztr_audio_engine"}}) {
    if (!std::filesystem::exists(std::string(KZTR_BUILD_DIR) + "/" + c.file)) continue;
    ++found;
    LoadedModule loaded = loadModule(c.file, c.factory);
    EXPECT_NE(loaded.factory, nullptr) << c.file << ": " << loaded.why;
    LoadedModule wrong = loadModule(c.file, "kztr_none");
    EXPECT_EQ(wrong.factory, nullptr) << c.file;
    EXPECT_NE(wrong.why.find(std::string(c.file) + " has no kztr_none"), std::string::npos)
        << wrong.why;
  }
  if (found == 0) GTEST_SKIP() << "built without cairo, pango and the audio libraries";
}

}  // namespace
}  // namespace kztr
