// Writing the pages as files through the file layer: their names, the line that tells the
// user, and no file left behind when one cannot be written.
#include "page/printer.h"

#include <gtest/gtest.h>

#include "base/diagnostics.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

TEST(PageFileName, OneFileForAPdfAndOneForEachPageOfAnImage) {
  EXPECT_EQ(pageFileName("ode", PageFormat::kPdf, 1), "ode.pdf");
  EXPECT_EQ(pageFileName("dir/ode", PageFormat::kSvg, 1), "dir/ode.svg");
  EXPECT_EQ(pageFileName("ode", PageFormat::kPng, 1), "ode.png");
  EXPECT_EQ(pageFileName("ode", PageFormat::kPng, 3), "ode-3.png");
  EXPECT_EQ(pageFileNames(PageRequest{"a", {PageFormat::kSvg, PageFormat::kPdf}}),
            (std::vector<std::string>{"a.svg", "a.pdf"}));
  EXPECT_EQ(paperOf(PaperSize::kLetter).width, 612);
  EXPECT_NEAR(paperOf(PaperSize::kA4).height, 841.89, 0.01);
}

PageLayout twoPages() {  // or more
  std::vector<PageMeasure> bars;
  for (int b = 0; b < 120; ++b) {
    std::vector<BarNote> notes = {{0, 24, 60, 0, false}, {24, 72, 64, 0, false}};
    bars.push_back(
        PageMeasure{b + 1, 96, {PageVoiceBar{writeBar(notes, 96, 24), {}}}, {}, "", false});
  }
  return layOutScore(PageHead{"T", "", "1=C  4/4", "", ""}, bars, kPaperA4, pageFont());
}

TEST(FilePrinter, WritesEachFileAndSaysSo) {
  if (!canPrintPages()) GTEST_SKIP() << "built without cairo and pango";
  PageLayout layout = twoPages();
  layout.pages.resize(2);
  test::MemoryRun run;
  FilePrinter printer(run.st, PageRequest{"ode", {PageFormat::kPdf, PageFormat::kPng}});
  printer.print(layout, kPaperA4);
  EXPECT_EQ(run.file("ode.pdf").rfind("%PDF-", 0), 0U);
  EXPECT_EQ(run.file("ode.png").substr(1, 3), "PNG");
  EXPECT_EQ(run.file("ode-2.png").substr(1, 3), "PNG");
  EXPECT_EQ(printer.written(), (std::vector<std::string>{"ode.pdf", "ode.png", "ode-2.png"}));
  EXPECT_EQ(run.printed(),
            "    PDF file ode.pdf: 2 pages\n    PNG files ode.png to ode-2.png: 2 pages\n");
}

TEST(FilePrinter, AFileThatCannotBeWrittenRemovesThoseWrittenBefore) {
  if (!canPrintPages()) GTEST_SKIP() << "built without cairo and pango";
  // A first page of one digit, a second of many: the second file is the larger.
  Glyph digit;
  digit.text = "5";
  digit.size = 14;
  digit.baseline = 100;
  PageLayout layout;
  layout.pages = {LaidPage{{digit}}, LaidPage{std::vector<Glyph>(40, digit)}};
  std::vector<std::string> files = renderPages(layout, kPaperA4, PageFormat::kSvg, "");
  ASSERT_EQ(files.size(), 2U);
  ASSERT_LT(files[0].size(), files[1].size());
  test::MemoryRun run;
  run.fs.faults.writeFailsAfter = static_cast<long>(files[0].size());
  FilePrinter svg(run.st, PageRequest{"ode", {PageFormat::kSvg}});
  EXPECT_THROW(svg.print(layout, kPaperA4), FatalError);
  EXPECT_FALSE(run.has("ode.svg"));
  EXPECT_FALSE(run.has("ode-2.svg"));
  EXPECT_EQ(run.fs.creates["ode.svg"], 1);  // it was written, then removed
  EXPECT_TRUE(svg.written().empty());
}

}  // namespace
}  // namespace kztr
