#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

// The values of the history's fields, each as text and back.
namespace kav {

// A wall-clock time and the offset from UTC in force at it, written as
// 2026-12-25T18:20:05+01:00.
struct HistoryTime {
  WallClockTime wall;
  std::int32_t utcOffset = 0;  // seconds east of UTC; whole minutes are written
  friend bool operator==(const HistoryTime&, const HistoryTime&) = default;
};

// Each value of a line, each way. Times: a field outside its range counts
// on into the next unit when written; read, every field must be in range.
std::string isoTimeText(const HistoryTime& time);
std::optional<HistoryTime> parseIsoTime(std::string_view text);
// The status: "-" when empty; a byte outside 0x21..0x7E, "%" and a lone
// "-" as %XX (capital hex digits).
std::string historyStatusText(std::string_view status);
std::optional<std::string> parseHistoryStatus(std::string_view text);
// Hours with four decimals, 1243.8000.
std::string historyHoursText(double hours);
std::optional<double> parseHistoryHours(std::string_view text);

// The stamp of a record as stored, every field a whole number of at least
// two digits (four for the year), "-" before a negative one: 08:05:09 and
// 2026-12-25.
struct RecordTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const RecordTime&, const RecordTime&) = default;
};
struct RecordDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const RecordDate&, const RecordDate&) = default;
};
std::string recordTimeText(const RecordTime& time);
std::optional<RecordTime> parseRecordTime(std::string_view text);
std::string recordDateText(const RecordDate& date);
std::optional<RecordDate> parseRecordDate(std::string_view text);

// The kernel's boot id: 8-4-4-4-12 small hex digits.
bool isBootId(std::string_view text);

}  // namespace kav
