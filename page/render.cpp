// The page renderer as the rest of kztr sees it: the module kztr-page.so, loaded once, by
// the first run that measures or draws a page.
#include "page/render.h"

#include "base/diagnostics.h"
#include "base/module.h"

namespace kztr {

namespace {

const ModuleInterface<PageRenderer>& pageModule() {
#ifdef KZTR_PAGE_MODULE
  static const ModuleInterface<PageRenderer> module =
      loadInterface<PageRenderer>("kztr-page.so", "kztr_page_renderer");
#else
  static const ModuleInterface<PageRenderer> module{nullptr, std::string(kNoPageRenderer)};
#endif
  return module;
}

}  // namespace

bool canPrintPages() {
  return pageModule().object != nullptr;
}

std::string whyNoPages() {
  return pageModule().why;
}

const TextMeasure& pageFont() {
  static const EstimatedText estimate;
  const PageRenderer* renderer = pageModule().object;
  return renderer != nullptr ? renderer->font() : estimate;
}

std::vector<std::string> renderPages(const PageLayout& layout, const Paper& paper,
                                     PageFormat format, const std::string& title) {
  const PageRenderer* renderer = pageModule().object;
  if (renderer == nullptr) return {};
  return renderer->render(layout, paper, format, title);
}

}  // namespace kztr
