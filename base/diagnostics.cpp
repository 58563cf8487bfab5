// Reports, fatal ends and output lines.
#include "base/diagnostics.h"

#include <string>

#include "base/console.h"
#include "base/files.h"

namespace kztr {

namespace {

// The layout of every report and warning: line and bar when known, the message, and the
// offending character in quotes.
void printReport(CompilerState& st, uint32_t line, uint32_t bar, std::string_view message,
                 char character) {
  std::string text;
  if (line != 0) text += format("\r    Line %u ", line);
  if (bar != 0) text += format("(Bar %u) ", bar);
  if (line != 0 || bar != 0) text += ": ";
  text += message;
  text += character != 0 ? ' ' : '\n';
  if (character != 0) {
    text += '"';
    text += character;
    text += "\".\n";
  }
  print(st, text);
}

}  // namespace

void report(CompilerState& st, uint32_t line, uint32_t bar, std::string_view message,
            char character) {
  printReport(st, line, bar, message, character);
  st.errorSeen = true;
}

void reportWarning(CompilerState& st, uint32_t line, uint32_t bar, std::string_view message,
                   char character) {
  printReport(st, line, bar, message, character);
}

void reportBar(CompilerState& st, std::string_view message, char character) {
  uint32_t line = st.melodyLine < st.score.size() ? st.score.lines[st.melodyLine].number : 0;
  report(st, line, st.barNumber, message, character);
}

void reportUnknownLine(CompilerState& st, uint32_t line) {
  print(st, format("Line %u : unknown line ID.\n", line));
  st.errorSeen = true;
}

void warnBeatCount(CompilerState& st, uint32_t line, uint32_t bar) {
  print(st, format("warning : Line %u (bar %u) wrong beat count\n", line, bar));
}

void warnCopyRange(CompilerState& st) {
  print(st, ".copy parameter error\n");
}

void reportOpenError(CompilerState& st, const std::string& name) {
  print(st, format("Open %s error.\n", name.c_str()));
}

void reportCreateError(CompilerState& st, const std::string& name) {
  print(st, format("Error in creating %s\n", name.c_str()));
}

void reportUnknownOption(CompilerState& st, std::string_view option) {
  print(st, "Unknown option " + std::string(option) + ".\n\n");
}

void fatal(CompilerState& st, std::string_view message) {
  print(st, message);
  throw FatalError{};
}

void fatalOwnedVoice(CompilerState& st, uint32_t line, std::string_view voices) {
  fatal(st, format("KZTR fatal error : line %u - ", line) + std::string(voices) + "\n");
}

void fatalStyleOpen(CompilerState& st, const std::string& name) {
  fatal(st, format("KZTR fatal error : open %s error", name.c_str()));
}

void fatalStyleLine(CompilerState& st, const std::string& name, uint32_t line,
                    std::string_view what) {
  fatal(st, format("KZTR fatal error: %s (%u) - ", name.c_str(), line) + std::string(what) + ".");
}

void fatalBracketMissing(CompilerState& st) {
  fatal(st, "KZTR fatal error : enclosing \"]\" charater missing.\n");
}

void writeOutput(CompilerState& st, std::string_view text) {
  if (!st.output || !st.output->write(text)) fatal(st, kWriteFileError);
}

void writeLine(CompilerState& st, std::string_view text) {
  if (!st.output || !st.output->write(text) || !st.output->write("\n")) {
    fatal(st, kWriteFileError);
  }
}

void writeWholeFile(CompilerState& st, const std::string& name, std::string_view bytes) {
  std::unique_ptr<OutputFile> file = st.files->createFile(name);
  if (!file) {
    reportCreateError(st, name);
    throw FatalError{};
  }
  bool written = file->write(bytes);
  bool closed = file->close();
  if (written && closed) return;
  file.reset();
  st.files->removeFile(name);
  fatal(st, kWriteFileError);
}

}  // namespace kztr
