/*
 * Sends bytes straight to descriptors 1 and 2 through one shared write loop, and reports what kind
 * of target each descriptor is.
 */
#include "platform/standard_output.h"

#include <cerrno>
#include <cstdlib>

#include <poll.h>
#include <unistd.h>

namespace kav {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      // A write may take just part of the bytes; the loop goes on with the rest.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd writable{fd, POLLOUT, 0};
      // Sleeps without a time limit until the descriptor takes more, instead of spinning.
      poll(&writable, 1, -1);
    } else {
      return;  // the terminal or the pipe is gone; nothing more can be shown
    }
  }
}

void StandardOutputFile::write(std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); }

OutputTarget StandardOutputFile::target() { return standardOutputTarget(); }

void StandardErrorFile::write(std::string_view bytes) { writeAll(STDERR_FILENO, bytes); }

OutputTarget StandardErrorFile::target() {
  return outputTargetOf(STDERR_FILENO, std::getenv("JOURNAL_STREAM"));
}

}  // namespace kav
