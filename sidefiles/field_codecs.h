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

// The widest offset from UTC the C library gives (TZ=XXX-24:59:59).
inline constexpr std::int32_t widestUtcOffset = (24 * 60 + 59) * 60 + 59;

// Each value of a line, each way. Every reader takes only the one form the
// writer gives a value, and only values the record could have led to, so
// a text that reads re-encodes byte for byte; what the writer makes of a
// value outside them (checked by reading it) is not to be written.
// Times: a field outside its range counts on into the next unit when
// written; read, the day must exist, the year be one the record can hold
// (-32768 to 32767) and the offset at most 24:59 either way.
std::string isoTimeText(const HistoryTime& time);
std::optional<HistoryTime> parseIsoTime(std::string_view text);
// The status, no byte or one: "-" when empty; a byte outside 0x21..0x7E,
// "%" and a lone "-" as %XX (capital hex digits).
std::string historyStatusText(std::string_view status);
std::optional<std::string> parseHistoryStatus(std::string_view text);
// Hours with four decimals, 1243.8000, below 2^127 as a total must be:
// read back, the text gives the double it was written from.
std::string historyHoursText(double hours);
std::optional<double> parseHistoryHours(std::string_view text);
// Hours in whole ten-thousandths, exactly, in the form of historyHoursText:
// read, any such text whose ten-thousandths fit 64 signed bits.
std::string historyUnitsText(std::int64_t units);
std::optional<std::int64_t> parseHistoryUnits(std::string_view text);
// A count of lines, a whole number without further zeros, within 64
// signed bits.
std::string historyCountText(std::int64_t count);
std::optional<std::int64_t> parseHistoryCount(std::string_view text);

// The stamp of a record as stored, every field a whole number of at least
// two digits (four for the year), "-" before a negative one: 08:05:09 and
// 2026-12-25; read, each within the field's 16 signed bits.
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
