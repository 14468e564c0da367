#pragma once

#include <string_view>

#include "platform/output_target.h"

namespace kav {

// Standard output, where the runtime-error line, --help and --version go;
// the console has a way of its own.
class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  // Best effort: a failed write (a closed pipe, a full disk) cannot be
  // reported anywhere and changes nothing for the caller.
  virtual void write(std::string_view bytes) = 0;
  // A terminal needs CR LF while the console is raw; the journal reads a priority.
  virtual OutputTarget target() = 0;
};

// Writes all of `bytes` to fd, waiting while a non-blocking one is full;
// gives up when the file is gone.
void writeAll(int fd, std::string_view bytes);

// File descriptor 1, written at once: no stream buffers, nothing to set up
// before main.
class StandardOutputFile final : public StandardOutput {
 public:
  void write(std::string_view bytes) override;
  OutputTarget target() override;
};

// File descriptor 2, in the same way.
class StandardErrorFile final : public StandardOutput {
 public:
  void write(std::string_view bytes) override;
  OutputTarget target() override;
};

}  // namespace kav
