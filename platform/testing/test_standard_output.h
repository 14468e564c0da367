#pragma once

#include <string>
#include <string_view>

#include "platform/standard_output.h"

namespace kav::testing {

// Collects what is written; a file unless the test makes it a terminal.
class TestStandardOutput final : public StandardOutput {
 public:
  void write(std::string_view bytes) override { text_ += bytes; }
  bool isTerminal() override { return terminal_; }

  void becomeTerminal() { terminal_ = true; }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
  bool terminal_ = false;
};

}  // namespace kav::testing
