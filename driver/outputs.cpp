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
#include "outputs/tee.h"
#include "page/page_sink.h"
#include "page/render.h"
#include "play/player.h"

namespace kztr {

int playThm(CompilerState& st, const std::string& thmName, const PlayOutputs& outputs) {
  TeeSink files;
  std::optional<MidiFileSink> midi;
  std::optional<MusicXmlFileSink> musicXml;
  if (!outputs.midi.empty()) files.add(midi.emplace(st, outputs.midi));
  if (!outputs.musicXml.empty()) files.add(musicXml.emplace(st, outputs.musicXml));
  std::unique_ptr<Sink> audio;
  if (!outputs.audio.files.empty()) {
    try {
      audio = makeAudioSink(st, outputs.audio);
    } catch (const FatalError&) {
      return 1;
    }
    files.add(*audio);
  }
  // The arrangement stands before the files (and the count-in bar after it, so that the
  // arrangement hears the piece's own bars); it needs the chord symbols whatever the files.
  // The printed score is written as the score is, from the performance itself.
  std::optional<CountIn> countIn;
  if (st.countIn) countIn.emplace(files);
  Arranger arranged(countIn ? static_cast<Sink&>(*countIn) : files);
  TeeSink performed;
  performed.add(arranged);
  std::optional<FilePrinter> printer;
  std::optional<PageSink> page;
  if (!outputs.page.formats.empty()) {
    printer.emplace(st, outputs.page);
    performed.add(page.emplace(paperOf(outputs.page.paper), pageFont(), *printer));
  }
  PerformRequest request{true, outputs.chordsFrom, outputs.thmFrom};
  return performThm(st, thmName, request, performed);
}

int playThm(CompilerState& st, const std::string& thmName, const std::string& midiName) {
  return playThm(st, thmName, PlayOutputs{midiName, "", ""});
}

}  // namespace kztr
