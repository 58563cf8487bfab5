// The pages written as files: the renderer's PDF file, or its SVG or PNG image of each page,
// through the file layer beside the THM, with a line that tells the user what was written.
#pragma once

#include <string>
#include <vector>

#include "base/kztr.h"
#include "page/page_sink.h"
#include "page/render.h"

namespace kztr {

// The paper a run prints on, from `--paper=`.
enum class PaperSize { kA4, kLetter };
const Paper& paperOf(PaperSize size);

// The files of the pages of `stem` in `format`: STEM.pdf; STEM.svg or STEM.png for the first
// page and STEM-2.png and on for the further pages.
std::string pageFileName(const std::string& stem, PageFormat format, std::size_t page);

// The printed score a run asks for.
struct PageRequest {
  std::string stem;                  // the files' name before the extension
  std::vector<PageFormat> formats;   // what is written, in this order; none for no page
  PaperSize paper = PaperSize::kA4;  // --paper=
};

// The first file of each format of a request: what a run names before it prints.
std::vector<std::string> pageFileNames(const PageRequest& request);

class FilePrinter : public PagePrinter {
 public:
  FilePrinter(CompilerState& st, PageRequest request) : st_(st), request_(std::move(request)) {}
  // Renders and writes the files of every format, and tells the user of each format. A file
  // that cannot be written ends the run as a write error does; outside a run's output set
  // the files written before it are removed.
  void print(const PageLayout& layout, const Paper& paper) override;
  // The files written, in order.
  const std::vector<std::string>& written() const { return written_; }

 private:
  void printFormat(const PageLayout& layout, const Paper& paper, PageFormat kind);

  CompilerState& st_;                 // the run: its files and console
  PageRequest request_;               // what to write
  std::vector<std::string> written_;  // the files written so far
};

}  // namespace kztr
