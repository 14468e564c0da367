/*
 * Answers `--help` and `--version` before a program does any work. answerInfoRequest() looks at
 * the first parameter and hands the usage text, or a line of name and version, to writeUsage(),
 * which builds the whole output and writes it in one call. An empty optional tells the caller to
 * go on.
 */
#include "runtime/program_info.h"

#include <string>

#include "platform/charset.h"
#include "runtime/command_line.h"
#include "runtime/program_end.h"

namespace kav {

// The console may hold a terminal in raw mode, where a bare line feed does
// not return the cursor.
void writeUsage(Platform& platform, std::string_view cp437) {
  const bool terminal = platform.standardOutput.target() == OutputTarget::terminal;
  const Charset& charset = platform.console.charset();
  std::string lines;
  for (const char c : cp437) {
    if (c == '\n') {
      lines += terminal ? "\r\n" : "\n";
    } else {
      // char may be signed; without the cast 0x81 could arrive as a negative number instead of
      // 129.
      lines += charset.glyph(static_cast<std::uint8_t>(c));
    }
  }
  platform.standardOutput.write(lines);
}

std::string_view programVersion() { return KAV_VERSION; }

std::optional<int> answerInfoRequest(Platform& platform, const std::vector<std::string>& arguments,
                                     const ProgramInfo& info) {
  const std::string first = parameter(arguments, 0);
  if (first == "--help") {
    writeUsage(platform, info.usage);
  } else if (first == "--version") {
    writeUsage(platform, std::string(info.name) + " " + std::string(programVersion()) + "\n");
  } else {
    return std::nullopt;
  }
  return toInt(ExitCode::normal);
}

}  // namespace kav
