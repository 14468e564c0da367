#include "common/program_info.h"

#include <string>

#include "common/command_line.h"
#include "common/program_end.h"

namespace kav {

namespace {

// The console may hold a terminal in raw mode, where a bare line feed does
// not return the cursor.
void writeLines(Platform& platform, std::string_view text) {
  const bool terminal = platform.standardOutput.target() == OutputTarget::terminal;
  std::string lines;
  for (const char c : text) {
    if (c == '\n' && terminal) {
      lines += '\r';
    }
    lines += c;
  }
  platform.standardOutput.write(lines);
}

}  // namespace

std::string_view programVersion() { return KAV_VERSION; }

std::optional<int> answerInfoRequest(Platform& platform, const std::vector<std::string>& arguments,
                                     const ProgramInfo& info) {
  const std::string first = parameter(arguments, 0);
  if (first == "--help") {
    writeLines(platform, info.usage);
  } else if (first == "--version") {
    writeLines(platform, std::string(info.name) + " " + std::string(programVersion()) + "\n");
  } else {
    return std::nullopt;
  }
  return toInt(ExitCode::normal);
}

}  // namespace kav
