#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/system_clock.h"

namespace kav::test {

// A clock that reads what the test set and records every set request. Its
// local time is UTC unless the test asks for the rules of the process's
// time zone (see ScopedTimeZone).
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

  std::int32_t utcOffsetAt(const WallClockTime& time, Occurrence which) override {
    return zoneRules_ ? zoneUtcOffset(time, which) : 0;
  }

  void set(ClockSnapshot now) { now_ = now; }
  void useZoneRules() { zoneRules_ = true; }
  int reads() const { return reads_; }
  const std::vector<SetRequest>& requests() const { return requests_; }

 private:
  ClockSnapshot now_;
  int reads_ = 0;
  bool zoneRules_ = false;
  std::vector<SetRequest> requests_;
};

// TZ for the test process while it lives; the earlier setting comes back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace kav::test
