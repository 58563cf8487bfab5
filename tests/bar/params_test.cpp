/*
 * Feeds tables of short parameter texts to the code that reads a bar's settings, first as whole
 * lists, then through the smaller readers for one item, a time signature, a key and a key
 * signature. The whole-list tests apply each row to a fresh in-memory run, so no row inherits the
 * key or bar length of another, and compare the bar state and the exact printed text. The reader
 * tests work on plain strings without a run. Time counts 24 ticks to the quarter note, and keys
 * are semitone numbers with C at 5 and G at 12.
 */
#include "bar/params.h"

#include <gtest/gtest.h>

#include "base/diagnostics.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// A run on bar 3 of the master line at line 12, in the key of G, with the styles the cases
// select on disk.
struct ParamRun : test::MemoryRun {
  ParamRun() {
    standAt(12, 3);
    st.bar.key = 12;
    for (const char* name : {"rock.bcd", "VERYLONGSTYLENA.BCD", "Jazz.Bcd", "C:/STY/ROCK.BCD"}) {
      fs.files[name] = "";
    }
  }
};

const std::string kAt = "\r    Line 12 (Bar 3) : ";
// Objects of one file are initialized from top to bottom, so kAt has to stay above the strings
// built from it.
const std::string kSlashMissing = kAt + "\"/\" missing in time signature\n";
const std::string kTimeError = kAt + "time signature error\n";
const std::string kEqualMissing = kAt + "equal sign missing in parameter\n";
const std::string kNoValue = kAt + "parameter value not specified\n";

std::string tronic(char c) {
  return kAt + "invalid/duplicated tronic character \"" + std::string(1, c) + "\".\n";
}

std::string unknown(char c) {
  return kAt + "unknown parameter char \"" + std::string(1, c) + "\".\n";
}

TEST(ApplyBarParameters, SetsKeyTimeAndStyleAndReports) {
  struct Case {
    const char* list;
    int key;
    int barTicks;
    std::string printed;
  };
  // An item takes effect at the comma that ends it, so T=2/4 without one changes nothing. A fault
  // is reported and the list goes on: T=5/4,1=H,T=2/4,1=F, prints two messages and still ends at
  // 48 ticks and key 10. A sharp adds one and @ takes one off, so C# is 5 + 1 = 6 and A@ is 2 - 1
  // = 1. A small b is no flat sign: Eb stays at 9 and the b is refused. Style names are cut to 15
  // characters before .BCD is added.
  const Case cases[] = {
      {"T=1/4,", 12, 24, ""},
      {"T=2/4,", 12, 48, ""},
      {"T=3/4,", 12, 72, ""},
      {"T=2/4,T=4/4,", 12, 96, ""},
      {"T=3/8,", 12, 36, ""},
      {"T=6/8,", 12, 72, ""},
      {"T=9/8,", 12, 108, ""},
      {"T=3/4x,", 12, 72, ""},
      {"T=5/4,", 12, 96, kTimeError},
      {"T=0/4,", 12, 96, kTimeError},
      {"T=3/5,", 12, 96, kTimeError},
      {"T=3/,", 12, 96, kTimeError},
      {"T=3-4,", 12, 96, kSlashMissing},
      {"T=3,", 12, 96, kSlashMissing},
      {"T=12/8,", 12, 96, kSlashMissing},
      {"T=3/4,T=x,", 12, 72, kSlashMissing},
      // Numerator and denominator must be digits: other characters would match a known
      // code by their low four bits alone and give absurd bar lengths.
      {"T=C/4,", 12, 96, kTimeError},
      {"T=#/4,", 12, 96, kTimeError},
      {"T=3/H,", 12, 96, kTimeError},
      {"1=C#,", 6, 96, ""},
      {"1=c#,", 6, 96, ""},
      {"1=#C,", 6, 96, ""},
      {"1=d@,", 6, 96, ""},
      {"1=A@,", 1, 96, ""},
      {"1=G#,", 13, 96, ""},
      {"1=CC,", 5, 96, tronic('C')},
      {"1=C#@,", 6, 96, tronic('@')},
      {"1=H#C,", 6, 96, tronic('H')},
      {"1=H,", 12, 96, tronic('H')},
      {"1=#,", 12, 96, ""},
      {"1=C>D,", 5, 96, ""},
      {"1=Eb,", 9, 96, tronic('b')},
      {"X=1,Q=2,", 12, 96, unknown('Q')},
      {"q=2,", 12, 96, unknown('q')},
      {"m=1,S=2,v=3,I=1,O=1,P=1,", 12, 96, ""},
      {",", 12, 96, kEqualMissing},
      {"T,", 12, 96, kEqualMissing},
      {"T=,", 12, 96, kNoValue},
      {"1=,", 12, 96, kNoValue},
      {",T=2/4,", 12, 48, kEqualMissing},
      {"T=5/4,1=H,T=2/4,1=F,", 10, 48, kTimeError + tronic('H')},
      {"T=2/4", 12, 96, ""},
      {"t=6/8,1=D@,r=rock.x,", 6, 72, "    Auto bass/chord ROCK.BCD\n"},
      {"R=verylongstylename,", 12, 96, "    Auto bass/chord VERYLONGSTYLENA.BCD\n"},
      {"R=jazz.sty,", 12, 96, "    Auto bass/chord JAZZ.BCD\n"},
      {"R=C:\\STY\\ROCK,", 12, 96, "    Auto bass/chord C:\\STY\\ROCK.BCD\n"},
      {"R=0,", 12, 96, "    No auto bass/chord.\n"},
  };
  for (const Case& c : cases) {
    ParamRun run;
    std::string list = c.list;
    applyBarParameters(run.st, list, run.styles);
    EXPECT_EQ(run.st.bar.key, c.key) << "list '" << c.list << "'";
    EXPECT_EQ(run.st.bar.barTicks, c.barTicks) << "list '" << c.list << "'";
    EXPECT_EQ(run.printed(), c.printed) << "list '" << c.list << "'";
  }
}

TEST(ParameterItems, SplitAtCommasWithoutSpaces) {
  using Items = std::vector<std::string_view>;
  EXPECT_EQ(parameterList(" I = 33 , V=1,"), "I=33,V=1,,");
  // The comma that ends the source text and the one parameterList adds enclose an empty third
  // item. Items are string_views and own no text, so the temporary list has to last through the
  // comparison, which it does.
  EXPECT_EQ(parameterItems(parameterList(" I = 33 , V=1,")), (Items{"I=33", "V=1", ""}));
  EXPECT_EQ(parameterItems(parameterList("")), Items{""});
}

TEST(ReadParameterItem, LetterValueOrTheFault) {
  struct Case {
    const char* text;
    char letter;
    const char* value;
    const char* fault;
    char character;
  };
  const Case cases[] = {
      {"t=3/4", 'T', "3/4", "", 0},
      {"1=D@", '1', "D@", "", 0},
      {"v=90", 'V', "90", "", 0},
      {"", 0, "", "equal sign missing in parameter", 0},
      {"T3/4", 0, "", "equal sign missing in parameter", 0},
      {"S=", 0, "", "parameter value not specified", 0},
      {"q=1", 'Q', "1", "unknown parameter char", 'q'},
  };
  for (const Case& c : cases) {
    ParameterItem item = readParameterItem(c.text);
    EXPECT_EQ(item.fault, c.fault) << c.text;
    EXPECT_EQ(item.character, c.character) << c.text;
    // Letter and value are compared for a good item and for an unknown letter, which still yields
    // both. When the equal sign or the value is missing they are not checked, so the 0 and "" in
    // those rows are placeholders.
    if (item.fault.empty() || item.character != 0) {
      EXPECT_EQ(item.letter, c.letter) << c.text;
      EXPECT_EQ(item.value, c.value) << c.text;
    }
  }
}

TEST(ReadMeter, TheSevenTimeSignatures) {
  struct Case {
    const char* value;
    MeterRead read;
    int numerator, denominator, ticks;
  };
  const Case cases[] = {
      {"1/4", MeterRead::kKnown, 1, 4, 24},        {"3/4x", MeterRead::kKnown, 3, 4, 72},
      {"4/4", MeterRead::kKnown, 4, 4, 96},        {"3/8", MeterRead::kKnown, 3, 8, 36},
      {"6/8", MeterRead::kKnown, 6, 8, 72},        {"9/8", MeterRead::kKnown, 9, 8, 108},
      {"2/4", MeterRead::kKnown, 2, 4, 48},        {"5/4", MeterRead::kUnknown, 0, 0, 0},
      {"12/8", MeterRead::kSlashMissing, 0, 0, 0}, {"3", MeterRead::kSlashMissing, 0, 0, 0},
      {"3/", MeterRead::kUnknown, 0, 0, 0},        {"C/4", MeterRead::kUnknown, 0, 0, 0},
      {"#/4", MeterRead::kUnknown, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from zeros shows that a refused value leaves the meter unfilled. A known one gets
    // numerator * 96 / denominator ticks, so 9/8 gives 9 * 12 = 108. The slash must be the second
    // character, which is why 12/8 counts as a missing slash.
    Meter meter{0, 0, 0};
    EXPECT_EQ(readMeter(c.value, meter), c.read) << c.value;
    EXPECT_EQ(meter.numerator, c.numerator) << c.value;
    EXPECT_EQ(meter.denominator, c.denominator) << c.value;
    EXPECT_EQ(meter.ticks, c.ticks) << c.value;
  }
}

TEST(ReadKey, AsTheCompilerReadsAKeyValue) {
  struct Case {
    const char* value;
    int8_t key;
    const char* refused;
  };
  const Case cases[] = {
      {"C#", 6, ""},  {"#c", 6, ""},  {"A@", 1, ""},    {"G#", 13, ""},
      {"Eb", 9, "b"}, {"CC", 5, "C"}, {"C#@", 6, "@"},  {"H", 7, "H"},
      {"#", 7, ""},   {"C>D", 5, ""}, {"HCx", 5, "Hx"},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> places;
    // The 7 is the key before reading, and it comes back when no note letter is found, even for a
    // lone sharp. Refused characters are returned as indexes into the value: HCx gives 0 and 2 and
    // still reads C as 5.
    EXPECT_EQ(readKey(c.value, 7, places), c.key) << c.value;
    std::string refused;
    for (std::size_t i : places) refused += c.value[i];
    EXPECT_EQ(refused, c.refused) << c.value;
  }
}

TEST(KeyFifths, TheSignatureOfTheKeyAsItsLetterSpellsIt) {
  struct Case {
    const char* value;
    int fifths;
  };
  const Case cases[] = {
      {"C", 0},   {"G", 1},   {"F#", 6},  {"C#", 7}, {"E@", -3}, {"eb", 4}, {"D@", -5},
      {"G@", -6}, {"C@", -7}, {"G#", -4}, {"F@", 4}, {"B#", 0},  {"#", 2},  {"C>D", 0},
  };
  // The 2 comes back when the value has no note letter. Spellings beyond seven signs are moved by
  // twelve fifths: G# would be 8 sharps and becomes 8 - 12 = -4, and F@ goes from -8 to 4.
  for (const Case& c : cases) EXPECT_EQ(keyFifths(c.value, 2), c.fifths) << c.value;
}

}  // namespace
}  // namespace kztr

namespace kztr {
namespace {

// Under `.minor` a `6=` item names a minor key by its tonic and sets the key of its relative
// major; without the directive it is the unknown parameter it always was.
TEST(MinorKey, SixEqualsNamesTheTonicOfAMinorKey) {
  struct Case {
    const char* list;
    bool minor;
    // The relative major lies three semitones above the tonic: E is 9, so 6=E gives 12, which is
    // G. Past the top the number wraps by twelve, so F# goes 11 + 3 = 14 to 2.
    int key;
    int fifths;  // of the value, as minorKeyFifths reads it
    std::string printed;
  };
  const Case cases[] = {
      {"6=E,", true, 12, 1, ""},
      {"6=A,", true, 5, 0, ""},
      {"6=F#,", true, 2, 3, ""},
      {"6=c,", true, 8, -3, ""},
      {"6=B@,", true, 6, -5, ""},
      {"6=G#,", true, 4, 5, ""},
      {"6=D#,", true, 11, 6, ""},
      {"6=Em,", true, 12, 1, tronic('m')},
      {"6=H,", true, 12, 2, tronic('H')},
      {"6=,", true, 12, 2, kNoValue},
      {"6=E,", false, 12, 1, unknown('6')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    ParamRun run;
    run.st.options.forms.minor = c.minor;
    std::string list = c.list;
    applyBarParameters(run.st, list, run.styles);
    EXPECT_EQ(run.st.bar.key, c.key);
    EXPECT_EQ(run.printed(), c.printed);
    // Cuts off the "6=" in front and the comma behind, so each row must have both. The fifths are
    // checked with the option off as well, since minorKeyFifths gets the value alone.
    std::string value(c.list + 2);
    value.pop_back();
    EXPECT_EQ(minorKeyFifths(value, 2), c.fifths);
  }
}

}  // namespace
}  // namespace kztr
