/*
 * Passes gathered text on as whole error lines: a line end or a flush sends what was collected,
 * and an empty line sends nothing.
 */
#include "viewer/error_console.h"

namespace kav::viewer {

void ErrorLineConsole::lineEnd() {
  if (!line_.empty()) console_.writeErrorLine(line_);
  line_.clear();
}

void ErrorLineConsole::moveCursor(int column, int row) {
  static_cast<void>(column);
  static_cast<void>(row);
}

void ErrorLineConsole::flush() {
  lineEnd();
  console_.flush();
}

void ErrorLineConsole::pause(std::chrono::milliseconds duration) { static_cast<void>(duration); }

}  // namespace kav::viewer
