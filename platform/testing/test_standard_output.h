#pragma once

#include <string>
#include <string_view>

#include "platform/standard_output.h"

namespace kav::test {

// Collects what is written; a file unless the test makes it a terminal or the journal.
class TestStandardOutput final : public StandardOutput {
 public:
  void write(std::string_view bytes) override { text_ += bytes; }
  OutputTarget target() override { return target_; }

  void becomeTerminal() { target_ = OutputTarget::terminal; }
  void becomeJournal() { target_ = OutputTarget::journal; }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
  OutputTarget target_ = OutputTarget::other;
};

}  // namespace kav::test
