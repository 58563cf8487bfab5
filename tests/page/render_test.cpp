// The renderer: the songbook printed as PDF, read back with poppler's pdftotext and pdfinfo,
// and as SVG and PNG images. A PNG of one tune of each meter is kept in build/artifacts for
// a reader to look at. Without cairo and pango there is no renderer, and these tests say so.
#include "page/render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "page/page_sink.h"
#include "page/page_support.h"
#include "tests/support/process.h"

namespace kztr {
namespace {

namespace fs = std::filesystem;

struct KeptPages : PagePrinter {
  PageLayout layout;  // the last pages printed
  void print(const PageLayout& pages, const Paper&) override { layout = pages; }
};

// A tune of the songbook laid out with the renderer's font.
PageLayout laidOut(const test::Tune& tune, const Paper& paper,
                   std::vector<PageMeasure>* bars = nullptr) {
  KeptPages kept;
  PageSink sink(paper, pageFont(), kept);
  test::performInto(tune.thm, tune.score, sink);
  if (bars != nullptr) *bars = sink.measures();
  return kept.layout;
}

const test::Tune* tuneNamed(const std::vector<test::Tune>& tunes, const std::string& name) {
  for (const test::Tune& t : tunes) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// Every digit of the written bars and every chord symbol, in reading order: system by
// system, each system's chord symbols before its notes.
std::vector<std::string> readingOrder(const std::vector<PageMeasure>& bars,
                                      const PageLayout& layout) {
  std::vector<std::string> words;
  for (const LaidSystem& s : layout.systems) {
    for (std::size_t b = s.first; b <= s.last; ++b) {
      for (const PageChord& c : bars[b].chords) words.push_back(c.text);
    }
    for (std::size_t v = 0; v < bars[s.first].voices.size(); ++v) {
      for (std::size_t b = s.first; b <= s.last; ++b) {
        for (const WrittenSymbol& sym : bars[b].voices[v].written.symbols) {
          if (sym.kind != SymbolKind::kDash) words.push_back(std::string(1, sym.digit));
        }
      }
    }
  }
  return words;
}

TEST(Render, WithoutCairoThereIsNoRenderer) {
  if (canPrintPages()) GTEST_SKIP() << "built with cairo and pango";
  EXPECT_TRUE(renderPages(PageLayout{}, kPaperA4, PageFormat::kPdf, "").empty());
}

// pdftotext gives back every digit and chord symbol of a tune in the order they were laid
// out, and pdfinfo its pages at the paper's size.
TEST(Render, PdfReadsBackAsLaidOut) {
  if (!canPrintPages()) GTEST_SKIP() << "built without cairo and pango";
  if (!test::onPath("pdftotext") || !test::onPath("pdfinfo")) {
    GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
  }
  test::TempFolder dir("kztr-page");
  for (const Paper& paper : {kPaperA4, kPaperLetter}) {
    for (const test::Tune& tune : test::songbook()) {
      std::vector<PageMeasure> bars;
      PageLayout layout = laidOut(tune, paper, &bars);
      for (const LaidPage& page : layout.pages) {
        EXPECT_TRUE(overlappingGlyphs(page).empty()) << tune.name << ", in the renderer's font";
      }
      std::vector<std::string> files = renderPages(layout, paper, PageFormat::kPdf, "x");
      ASSERT_EQ(files.size(), 1U);
      test::spit(dir.dir / "tune.pdf", files[0]);
      test::ProcessResult info = test::runProgram("pdfinfo", {"tune.pdf"}, dir.dir);
      ASSERT_EQ(info.status, 0) << info.err;
      EXPECT_TRUE(std::regex_search(
          info.out, std::regex("Pages: +" + std::to_string(layout.pages.size()) + "\n")))
          << tune.name << info.out;
      std::smatch size;
      ASSERT_TRUE(
          std::regex_search(info.out, size, std::regex(R"(Page size: +([\d.]+) x ([\d.]+))")))
          << info.out;
      EXPECT_NEAR(std::stod(size[1]), paper.width, 1) << tune.name;
      EXPECT_NEAR(std::stod(size[2]), paper.height, 1) << tune.name;
      test::ProcessResult text = test::runProgram("pdftotext", {"-raw", "tune.pdf", "-"}, dir.dir);
      ASSERT_EQ(text.status, 0) << text.err;
      // The words of the text in order; the digits of a run of notes may come out joined.
      std::string joined;
      for (char c : text.out) {
        if (c != ' ' && c != '\n' && c != '\f') joined += c;
      }
      std::size_t at = 0;
      for (const std::string& word : readingOrder(bars, layout)) {
        std::size_t found = joined.find(word, at);
        ASSERT_NE(found, std::string::npos)
            << tune.name << ": " << word << " after " << at << " in " << joined;
        at = found + word.size();
      }
    }
  }
}

TEST(Render, SvgAndPngHaveAFileForEachPage) {
  if (!canPrintPages()) GTEST_SKIP() << "built without cairo and pango";
  std::vector<test::Tune> tunes = test::songbook();
  const test::Tune* ode = tuneNamed(tunes, "ode");
  ASSERT_NE(ode, nullptr);
  PageLayout layout = laidOut(*ode, kPaperA4);
  std::vector<std::string> svg = renderPages(layout, kPaperA4, PageFormat::kSvg, "");
  std::vector<std::string> png = renderPages(layout, kPaperA4, PageFormat::kPng, "");
  ASSERT_EQ(svg.size(), layout.pages.size());
  ASSERT_EQ(png.size(), layout.pages.size());
  EXPECT_EQ(svg[0].rfind("<?xml", 0), 0U);
  EXPECT_NE(svg[0].find("width=\"595.28"), std::string::npos);
  EXPECT_EQ(png[0].substr(1, 3), "PNG");
}

// One tune of each meter as a PNG in build/artifacts, for a reader to look at.
TEST(Render, ArtifactsOneTuneOfEachMeter) {
  if (!canPrintPages()) GTEST_SKIP() << "built without cairo and pango";
  std::vector<test::Tune> tunes = test::songbook();
  const fs::path artifacts = fs::path(KZTR_BUILD_DIR).parent_path() / "artifacts";
  for (const char* name : {"ode", "CLEMENTI", "yankee", "rowboat", "jig"}) {
    const test::Tune* tune = tuneNamed(tunes, name);
    ASSERT_NE(tune, nullptr) << name;
    std::vector<std::string> png =
        renderPages(laidOut(*tune, kPaperA4), kPaperA4, PageFormat::kPng, "");
    ASSERT_FALSE(png.empty());
    test::spit(artifacts / (std::string("page-") + name + ".png"), png[0]);
    EXPECT_TRUE(fs::exists(artifacts / (std::string("page-") + name + ".png")));
  }
}

}  // namespace
}  // namespace kztr
