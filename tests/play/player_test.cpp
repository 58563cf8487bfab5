#include "play/player.h"

#include <gtest/gtest.h>

namespace kztr {
namespace {

TEST(MidiNameFor, ReplacesTheExtension) {
  EXPECT_EQ(midiNameFor("song.THM"), "song.MID");
  EXPECT_EQ(midiNameFor("OUT.THM"), "OUT.MID");
}

}  // namespace
}  // namespace kztr
