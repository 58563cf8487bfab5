// Writing the rendered pages. Each file is written whole through the file layer, so a
// failed run leaves none behind; the line printed names the first file and the pages.
#include "page/printer.h"

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"

namespace kztr {

namespace {

const char* extensionOf(PageFormat format) {
  switch (format) {
    case PageFormat::kPdf:
      return ".pdf";
    case PageFormat::kSvg:
      return ".svg";
    default:
      return ".png";
  }
}

const char* labelOf(PageFormat format) {
  switch (format) {
    case PageFormat::kPdf:
      return "PDF";
    case PageFormat::kSvg:
      return "SVG";
    default:
      return "PNG";
  }
}

}  // namespace

const Paper& paperOf(PaperSize size) {
  return size == PaperSize::kLetter ? kPaperLetter : kPaperA4;
}

std::string pageFileName(const std::string& stem, PageFormat format, std::size_t page) {
  std::string name = stem;
  if (page > 1) name += "-" + std::to_string(page);
  return name + extensionOf(format);
}

void FilePrinter::print(const PageLayout& layout, const Paper& paper) {
  std::vector<std::string> files = renderPages(layout, paper, format_, layout.title);
  try {
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string name = pageFileName(stem_, format_, i + 1);
      writeWholeFile(st_, name, files[i]);
      written_.push_back(name);
    }
  } catch (const FatalError&) {
    for (const std::string& name : written_) st_.files->removeFile(name);
    written_.clear();
    throw;
  }
  if (written_.empty()) return;
  std::size_t pages = layout.pages.size();
  std::string what = written_.size() > 1 ? " files " + written_.front() + " to " + written_.back()
                                         : " file " + written_.front();
  kztr::print(st_, format("    %s%s: %zu page%s\n", labelOf(format_), what.c_str(), pages,
                          pages == 1 ? "" : "s"));
}

}  // namespace kztr
