// Standard output and cursor control. On a terminal the screen operations become ANSI
// sequences; when output goes to a file or a pipe they do nothing, so the text is exactly
// what a finished screen shows.
#include "base/console.h"

#include <cstdarg>
#include <cstdio>

#include "base/files.h"

namespace kztr {

namespace {
constexpr std::size_t kConsoleChunk = 1 << 16;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  int size = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (size > 0) {
    out.resize(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<std::size_t>(size));
  }
  va_end(args);
  return out;
}

void print(Console& console, std::string_view text) {
  if (text.empty()) return;
  console.last = text.back();
  if (console.holding) {
    console.held.append(text);
    return;
  }
  console.pending.append(text);
  if (console.terminal || console.pending.size() >= kConsoleChunk) flushConsole(console);
}

void flushConsole(Console& console) {
  if (console.pending.empty()) return;
  // After a failed write nothing more is tried; the end of the run reports it.
  if (console.out != nullptr && !console.outFailed && !console.out->write(console.pending)) {
    console.outFailed = true;
    console.outFailure = console.out->failure();
  }
  console.pending.clear();
}

void printError(Console& console, std::string_view text) {
  flushConsole(console);
  if (console.err == nullptr) return;
  if (!console.err->write(text) || !console.err->finish()) console.errFailed = true;
}

void startLine(Console& console) {
  if (console.last != '\n') print(console, "\n");
}

void announce(CompilerState& st, std::string_view text) {
  Console& console = st.console;
  // Without an output set each file is in place once it is written.
  if (!st.written.outputs) {
    print(st.console, text);
    return;
  }
  console.holding = true;
  console.announced.emplace_back(console.held.size(), text.size());
  print(st.console, text);
}

void releaseAnnouncements(Console& console, bool placed) {
  if (!console.holding) return;
  console.holding = false;
  std::string held = std::move(console.held);
  console.held.clear();
  if (!placed) {
    // Cut from the back, so that the offsets before stay right.
    for (auto it = console.announced.rbegin(); it != console.announced.rend(); ++it) {
      held.erase(it->first, it->second);
    }
  }
  console.announced.clear();
  print(console, held);
}

void clearScreen(Console& console) {
  if (!console.terminal) return;
  print(console, "\x1b[2J");
}

void setCursor(Console& console, CursorPosition position) {
  if (!console.terminal) return;
  if (position == kSavedCursor) {
    print(console,
          "\x1b"
          "8");
    return;
  }
  print(console, format("\x1b[%d;%dH", (position >> 8) + 1, (position & 0xFF) + 1));
}

CursorPosition getCursor(Console& console) {
  if (!console.terminal) return 0;
  print(console,
        "\x1b"
        "7");
  return kSavedCursor;
}

}  // namespace kztr
