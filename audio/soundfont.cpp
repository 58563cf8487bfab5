// The soundfont search of the audio output, and the messages of a search that finds none.
#include "audio/soundfont.h"

namespace kztr {

// Picks a soundfont by putting candidate paths to `exists` until one is settled, and returns a
// choice with exactly one of `path` and `error` filled, so a caller can test either.
SoundfontChoice findSoundfont(std::string_view option, std::string_view variable,
                              const std::function<bool(const std::string&)>& exists) {
  SoundfontChoice choice;
  if (!option.empty() || !variable.empty()) {
    // With both given, the option hides the variable: if its file is missing, the variable's is
    // not tried, and the error names --soundfont.
    std::string path(option.empty() ? variable : option);
    if (exists(path)) {
      choice.path = path;
    } else {
      choice.error = "KZTR fatal error: soundfont " + path + " not found (" +
                     (option.empty() ? "KZTR_SOUNDFONT" : "--soundfont") + ").\n";
    }
    return choice;
  }
  for (std::string_view candidate : kSystemSoundfonts) {
    // `exists` takes a std::string, to which a string_view does not convert implicitly.
    if (!exists(std::string(candidate))) continue;
    choice.path = candidate;
    return choice;
  }
  choice.error =
      "KZTR fatal error: no General MIDI soundfont found. Install one with\n"
      "    apt-get install " +
      std::string(kSoundfontPackage) + "\nor name one with --soundfont=FILE or KZTR_SOUNDFONT.\n";
  return choice;
}

}  // namespace kztr
