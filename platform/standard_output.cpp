#include "platform/standard_output.h"

#include <cerrno>

#include <unistd.h>

namespace kav {

void StandardOutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

OutputTarget StandardOutputFile::target() { return standardOutputTarget(); }

}  // namespace kav
