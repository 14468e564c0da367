/*
 * Decides where output goes by comparing the device and inode that fstat reports for a descriptor
 * with the pair in journalStream, then asking isatty, and maps that target and a priority to a
 * line's prefix.
 */
#include "platform/output_target.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace kav {

namespace {

// Reads the whole of `text` as a decimal number.
bool parseWhole(std::string_view text, unsigned long long& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // Trailing characters fail here: "12x" parses as 12 but stops at the x, short of end.
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

bool namesStream(const char* journalStream, const struct stat& status) {
  const std::string_view value(journalStream);
  const std::size_t colon = value.find(':');
  unsigned long long device = 0;
  unsigned long long inode = 0;
  // The colon test must come first: npos + 1 wraps to 0, so the second substr would take the whole
  // text.
  return colon != std::string_view::npos && parseWhole(value.substr(0, colon), device) &&
         parseWhole(value.substr(colon + 1), inode) && device == status.st_dev &&
         inode == status.st_ino;
}

}  // namespace

OutputTarget outputTargetOf(int fd, const char* journalStream) {
  if (isJournalStream(fd, journalStream)) {
    return OutputTarget::journal;
  }
  return isatty(fd) == 1 ? OutputTarget::terminal : OutputTarget::other;
}

bool isJournalStream(int fd, const char* journalStream) {
  struct stat status {};
  // The null test guards the string_view built in namesStream; a failed fstat counts as no match.
  return journalStream != nullptr && fstat(fd, &status) == 0 && namesStream(journalStream, status);
}

OutputTarget standardOutputTarget() {
  return outputTargetOf(STDOUT_FILENO, std::getenv("JOURNAL_STREAM"));
}

std::string_view linePrefix(OutputTarget target, Priority priority) {
  if (target != OutputTarget::journal) {
    return {};
  }
  switch (priority) {
    case Priority::error:
      return "<3>";
    case Priority::warning:
      return "<4>";
    case Priority::notice:
      return "<5>";
  }
  return {};
}

}  // namespace kav
