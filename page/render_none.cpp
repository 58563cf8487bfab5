// The renderer of a kztr built without cairo and pango: there is none.
#include "page/render.h"

namespace kztr {

bool canPrintPages() {
  return false;
}

const TextMeasure& pageFont() {
  static const EstimatedText estimate;
  return estimate;
}

std::vector<std::string> renderPages(const PageLayout&, const Paper&, PageFormat,
                                     const std::string&) {
  return {};
}

}  // namespace kztr
