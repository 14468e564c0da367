/*
 * Hands back three stored values, each changed only by its own setter, so time stands still
 * between calls. Until a setter runs, both times are zero and the id is empty.
 */
#pragma once

#include <utility>

#include "platform/boot_clock.h"

namespace kav::test {

// A boot clock that reads what the test set.
class TestBootClock final : public BootClock {
 public:
  std::int64_t bootStart() override { return bootStart_; }
  std::chrono::nanoseconds sinceBoot() override { return sinceBoot_; }
  std::string bootId() override { return bootId_; }

  void setBootStart(std::int64_t seconds) { bootStart_ = seconds; }
  void setSinceBoot(std::chrono::nanoseconds time) { sinceBoot_ = time; }
  void setBootId(std::string id) { bootId_ = std::move(id); }

 private:
  std::int64_t bootStart_ = 0;
  std::chrono::nanoseconds sinceBoot_{0};
  std::string bootId_;
};

}  // namespace kav::test
