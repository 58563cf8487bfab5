// The names of a run's files, derived from its command line in one place.
#include "driver/names.h"

#include "base/text.h"

namespace kztr {

// Derives the file names of a run from its command line without touching the disk. runNames cuts
// each argument to its stem with nameStem, checks the stem's length, then appends extensions by
// action: the score or THM to be read is upper-cased, while outputs keep the case they were typed
// in. Page and audio requests are filled last, from the stem that both branches have settled by
// then. A refusal returns early with only tooLong set.
std::string nameStem(std::string_view argument) {
  std::size_t slash = argument.find_last_of("/\\");
  std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  // When no dot follows base, find gives npos and substr keeps the whole argument. For
  // "my.dir/ode.kzt" base is 7 and the dot found is at 10, so the stem is "my.dir/ode".
  return std::string(argument.substr(0, argument.find('.', base)));
}

namespace {

// STEM.wav, STEM.flac, STEM.ogg, in the order of the formats.
std::vector<AudioFile> audioNames(const std::string& stem,
                                  const std::vector<AudioFormat>& formats) {
  std::vector<AudioFile> files;
  files.reserve(formats.size());
  for (AudioFormat format : formats) {
    files.push_back(AudioFile{format, stem + "." + std::string(audioExtension(format))});
  }
  return files;
}

}  // namespace

RunNames runNames(const CommandLine& line) {
  RunNames names;
  if (line.names.empty()) return names;
  const std::string in = nameStem(line.names[0]);
  if (line.action == Action::kPlay) {
    std::string out = line.names.size() >= 2 ? nameStem(line.names[1]) : in;
    if (in.size() > kMaxNameChars) {
      names.tooLong = "Filename too long.\n";
      return names;
    }
    if (out.size() > kMaxNameChars) {
      names.tooLong = "MIDI file filename too long.\n";
      return names;
    }
    // The THM is read as the compiler reads its score: by its name upper-cased.
    names.thm = in + ".THM";
    upperAscii(names.thm);
    names.stem = std::move(out);
    names.midi = names.stem + ".MID";
  } else {
    const bool outputNamed = line.names.size() >= 2;
    if (outputNamed) {
      names.stem = nameStem(line.names[1]);
      if (names.stem.size() > kMaxNameChars) {
        // The stem is already stored here, so the whole record is reset to leave nothing but the
        // message in it.
        names = RunNames{};
        names.tooLong = "THM file filename too long.\n";
        return names;
      }
    }
    if (in.size() > kMaxNameChars) {
      names = RunNames{};
      names.tooLong = "Filename too long.\n";
      return names;
    }
    if (!outputNamed) names.stem = in;
    names.score = in + ".KZT";
    upperAscii(names.score);
    names.thm = names.stem + ".THM";
    if (line.action == Action::kMidi) names.midi = names.stem + ".MID";
  }
  if (line.musicXml) names.musicXml = names.stem + ".musicxml";
  names.page.stem = names.stem;
  names.page.paper = line.letter ? PaperSize::kLetter : PaperSize::kA4;
  if (line.pdf) names.page.formats.push_back(PageFormat::kPdf);
  if (line.svg) names.page.formats.push_back(PageFormat::kSvg);
  if (line.png) names.page.formats.push_back(PageFormat::kPng);
  names.audio = audioNames(names.stem, line.audio);
  return names;
}

}  // namespace kztr
