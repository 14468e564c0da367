#pragma once

#include <string_view>

namespace kav {

// Standard output, where only the runtime-error line goes; the console has
// a way of its own.
class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  // Best effort: a failed write (a closed pipe, a full disk) cannot be
  // reported anywhere and changes nothing for the caller.
  virtual void write(std::string_view bytes) = 0;
  virtual bool isTerminal() = 0;
};

// File descriptor 1, written at once: no stream buffers, nothing to set up
// before main.
class StandardOutputFile final : public StandardOutput {
 public:
  void write(std::string_view bytes) override;
  bool isTerminal() override;
};

}  // namespace kav
