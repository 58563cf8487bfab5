// Where the audio output finds its General MIDI soundfont: the file the command line names,
// else the one KZTR_SOUNDFONT names, else the first of the soundfonts Debian installs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kztr {

// The soundfonts Debian's packages install, in the order they are tried.
inline constexpr std::string_view kSystemSoundfonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};

// The package that brings the first of them, which the message of a run without any names.
inline constexpr std::string_view kSoundfontPackage = "fluid-soundfont-gm";

struct SoundfontChoice {
  std::string path;   // the soundfont to load, "" when there is none
  std::string error;  // why there is none, a whole message; "" when there is one
};

// `option` is the FILE of --soundfont=FILE and `variable` KZTR_SOUNDFONT, each "" when not
// given; `exists` tells whether a file stands at a path. A file that the user named and that
// is not there is an error, not a reason to look further.
SoundfontChoice findSoundfont(std::string_view option, std::string_view variable,
                              const std::function<bool(const std::string&)>& exists);

}  // namespace kztr
