// The wiring of the outputs: one sink per file asked for, in the order their lines are
// printed, behind one fan-out that the arrangement plays into. A new output is one more
// sink added here when its option is on.
#include "driver/outputs.h"

#include <memory>
#include <optional>

#include "arrange/arranger.h"
#include "base/diagnostics.h"
#include "midi/midi_sink.h"
#include "musicxml/musicxml_sink.h"
#include "outputs/spool.h"
#include "outputs/tee.h"
#include "page/page_sink.h"
#include "page/render.h"
#include "play/player.h"

namespace kztr {

namespace {

// The velocity shift of the style the compile left in force ("; dynamics:" in its file); none
// for a THM played without compiling, or a score without a style.
DynamicsShift compiledDynamics(const CompilerState& st) {
  return readDynamicsShift(st.style.dynamicsAtEnd);
}

}  // namespace

int playThm(CompilerState& st, const std::string& thmName, const PlayOutputs& outputs) {
  std::optional<TeeSink> files;
  std::optional<MidiFileSink> midi;
  std::optional<MusicXmlFileSink> musicXml;
  // The audio file's soundfont is loaded before the performance starts, so that a run whose
  // soundfont cannot be loaded ends before it plays.
  std::unique_ptr<Sink> audio;
  if (!outputs.audio.files.empty()) {
    try {
      audio = makeAudioSink(st, outputs.audio);
    } catch (const FatalError&) {
      return 1;
    }
  }
  bool audioFresh = true;  // the audio sink has been handed to no performance yet
  std::optional<CountIn> countIn;
  std::optional<Arranger> arranged;
  std::optional<TeeSink> performed;
  std::optional<FilePrinter> printer;
  std::optional<PageSink> page;
  // The tracks wait in scratch files, so that memory does not grow with the piece.
  SpoolMaker scratch = [&st] { return scratchSpool(*st.files); };
  // Made anew when the performance starts again from the top.
  auto open = [&]() -> Sink& {
    page.reset();
    printer.reset();
    performed.reset();
    arranged.reset();
    countIn.reset();
    files.reset();
    midi.reset();
    musicXml.reset();
    files.emplace();
    if (!outputs.midi.empty()) files->add(midi.emplace(st, outputs.midi, scratch));
    if (!outputs.musicXml.empty()) files->add(musicXml.emplace(st, outputs.musicXml));
    if (audio) {
      if (!audioFresh) audio = makeAudioSink(st, outputs.audio);
      audioFresh = false;
      files->add(*audio);
    }
    // The arrangement stands before the files (and the count-in bar after it, so that the
    // arrangement hears the piece's own bars). The printed score is written as the score
    // is, from the performance itself.
    if (st.options.countIn) countIn.emplace(*files);
    arranged.emplace(countIn ? static_cast<Sink&>(*countIn) : *files);
    arranged->shiftDynamics(compiledDynamics(st));
    performed.emplace();
    performed->add(*arranged);
    if (!outputs.page.formats.empty()) {
      printer.emplace(st, outputs.page);
      performed->add(page.emplace(paperOf(outputs.page.paper), pageFont(), *printer));
    }
    return *performed;
  };
  // The arrangement needs the chord symbols whatever the files.
  PerformRequest request{true, outputs.chordsFrom, outputs.thmFrom};
  return performThm(st, thmName, request, open);
}

int playThm(CompilerState& st, const std::string& thmName, const std::string& midiName) {
  return playThm(st, thmName, PlayOutputs{midiName, "", ""});
}

}  // namespace kztr
