// The plain language guard: every seed and regression input of the compiler's fuzz target
// runs as it did before the notation of `.chords modern`, `.ties`, `.pickup`, `.lyrics` and
// `.minor` existed. tests/fuzz/plain_guard.txt holds, for each input, a digest of the exit
// status, standard output and output file of its run, made by the build from before those
// forms; KZTR_UPDATE_GUARD=1 rewrites it (only ever from such a build). Inputs that ask for
// the new forms are left out: their notation is new.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "fuzz/harness.h"
#include "tests/support/process.h"

namespace kztr::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kGuard = fs::path(KZTR_SOURCE_DIR) / "tests" / "fuzz" / "plain_guard.txt";

uint64_t digest(const Outcome& outcome) {
  uint64_t hash = 1469598103934665603ull;
  auto add = [&](std::string_view bytes) {
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    hash = (hash ^ 0xff) * 1099511628211ull;
  };
  add(std::to_string(outcome.status));
  add(outcome.standardOut);
  add(outcome.outputExists ? "output" : "none");
  add(outcome.output);
  return hash;
}

bool asksForNewForms(const std::string& bytes) {
  for (const char* word :
       {"\n.chords modern", "\n.ties", "\n.pickup", "\n.lyrics", "\n.minor", "\n.modern"}) {
    if (bytes.find(word) != std::string::npos) return true;
  }
  return false;
}

// name -> digest of every plain input of the fuzz folders.
std::map<std::string, uint64_t> digests() {
  std::map<std::string, uint64_t> found;
  for (const char* folder : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(KZTR_SOURCE_DIR) / "fuzz" / folder;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
      std::string bytes = test::slurp(entry.path());
      if (asksForNewForms("\n" + bytes)) continue;
      Outcome outcome;
      checkRun(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &outcome);
      found[std::string(folder) + "/" + entry.path().filename().string()] = digest(outcome);
    }
  }
  return found;
}

TEST(PlainGuard, EveryFuzzInputRunsAsBeforeTheNewNotation) {
  std::map<std::string, uint64_t> now = digests();
  ASSERT_FALSE(now.empty());
  if (std::getenv("KZTR_UPDATE_GUARD") != nullptr) {
    std::ostringstream text;
    for (const auto& [name, hash] : now) text << name << ' ' << std::hex << hash << '\n';
    test::spit(kGuard, text.str());
    return;
  }
  std::map<std::string, uint64_t> before;
  std::istringstream text(test::slurp(kGuard));
  std::string name;
  std::string hash;
  while (text >> name >> hash) before[name] = std::stoull(hash, nullptr, 16);
  for (const auto& [input, hash] : now) {
    auto it = before.find(input);
    if (it == before.end()) continue;  // a seed added since, for the new notation or not
    EXPECT_EQ(hash, it->second) << input << " runs otherwise than before";
  }
  for (const auto& [input, hash] : before) {
    EXPECT_TRUE(now.count(input) != 0) << input << " is gone or asks for the new notation now";
  }
}

}  // namespace
}  // namespace kztr::fuzz
