// A run set up for the accompaniment tests: reports captured in memory, a style in force
// built by hand from stored pattern texts, and the chord bar of the next generator pass.
#pragma once

#include <initializer_list>
#include <string>

#include "accomp/fill.h"
#include "accomp/patterns.h"
#include "base/console.h"
#include "base/files.h"
#include "base/kztr.h"

namespace kztr {

struct GeneratorRun {
  MemoryFileSystem fs;
  CompilerState st;

  GeneratorRun() {
    st.files = &fs;
    st.console.out = &fs.standardOutput();
  }

  // Puts a style in force for one kind; each text is a stored style line, beginning with
  // a separator.
  void style(PatternKind kind, std::initializer_list<const char*> texts) {
    st.styleLoaded = true;
    PatternList& list = st.patterns[kind];
    list = PatternList{};
    list.playable = true;
    for (const char* text : texts) addPatternText(list, text);
  }

  // One bar of the kind's generator, with the style switch, the kind of chord line and the
  // key set first.
  void bar(PatternKind kind, bool styleLoaded, bool relativeChords, int count, int8_t key) {
    st.styleLoaded = styleLoaded;
    st.relativeChords = relativeChords;
    st.key = key;
    fillBar(st, kind, count);
  }

  void chordBar(const char* text) {
    st.chordBar = text;
    st.chordPos = 0;
  }

  // Reports of the master line 7, bar 2.
  void reportAsLine7Bar2() {
    st.score.lines = {ScoreLine{0, 0, 7}};
    st.melodyLine = 0;
    st.barNumber = 2;
  }

  std::string reports() {
    flushConsole(st);
    return fs.standardOut;
  }

  const std::string& voice(int v) const { return st.voices[static_cast<std::size_t>(v)]; }
};

}  // namespace kztr
