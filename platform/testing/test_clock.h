#pragma once

#include <vector>

#include "platform/clock.h"

namespace kav::testing {

// A clock that reads what the test set and records every set request.
class TestClock final : public Clock {
 public:
  struct SetRequest {
    enum class Kind { date, time } kind;
    std::uint16_t a, b, c, d;  // year, month, day, 0 or hour, minute, second, hundredths
    friend bool operator==(const SetRequest&, const SetRequest&) = default;
  };

  explicit TestClock(ClockSnapshot now = {}) : now_(now) {}

  ClockSnapshot read() override {
    ++reads_;
    return now_;
  }
  void setDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) override {
    requests_.push_back({SetRequest::Kind::date, year, month, day, 0});
  }
  void setTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
               std::uint16_t hundredths) override {
    requests_.push_back({SetRequest::Kind::time, hour, minute, second, hundredths});
  }

  void set(ClockSnapshot now) { now_ = now; }
  int reads() const { return reads_; }
  const std::vector<SetRequest>& requests() const { return requests_; }

 private:
  ClockSnapshot now_;
  int reads_ = 0;
  std::vector<SetRequest> requests_;
};

}  // namespace kav::testing
