// Writing the rendered pages. Each file is written whole through the file layer, one of the
// run's output set, so a failed run leaves none behind; the line printed for each format
// names its files and the pages.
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

std::vector<std::string> pageFileNames(const PageRequest& request) {
  std::vector<std::string> names;
  for (PageFormat format : request.formats) names.push_back(pageFileName(request.stem, format, 1));
  return names;
}

void FilePrinter::print(const PageLayout& layout, const Paper& paper) {
  try {
    for (PageFormat kind : request_.formats) printFormat(layout, paper, kind);
  } catch (const FatalError&) {
    // A run's output set drops its files itself, and keeps those of another run.
    if (!st_.written.outputs) {
      for (const std::string& name : written_) st_.files->removeFile(name);
    }
    written_.clear();
    throw;
  }
}

void FilePrinter::printFormat(const PageLayout& layout, const Paper& paper, PageFormat kind) {
  std::vector<std::string> files = renderPages(layout, paper, kind, layout.title);
  std::size_t first = written_.size();
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string name = pageFileName(request_.stem, kind, i + 1);
    writeWholeFile(st_, name, files[i]);
    written_.push_back(name);
  }
  if (files.empty()) return;
  std::size_t pages = layout.pages.size();
  std::string what = files.size() > 1 ? " files " + written_[first] + " to " + written_.back()
                                      : " file " + written_[first];
  announce(st_, format("    %s%s: %zu page%s\n", labelOf(kind), what.c_str(), pages,
                       pages == 1 ? "" : "s"));
}

}  // namespace kztr
