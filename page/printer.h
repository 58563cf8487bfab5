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

class FilePrinter : public PagePrinter {
 public:
  FilePrinter(CompilerState& st, std::string stem, PageFormat format)
      : st_(st), stem_(std::move(stem)), format_(format) {}
  // Renders and writes the files; a file that cannot be written ends the run as a write
  // error does, and the files written before it are removed.
  void print(const PageLayout& layout, const Paper& paper) override;
  // The files written, in order.
  const std::vector<std::string>& written() const { return written_; }

 private:
  CompilerState& st_;                 // the run: its files and console
  std::string stem_;                  // the name without extension
  PageFormat format_;                 // what is written
  std::vector<std::string> written_;  // the files written so far
};

}  // namespace kztr
