/*
 * Builds records and clock readings from plain numbers and turns records into their stored bytes
 * and back. A test can so state a file's content by its values and compare what a run left behind.
 */
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "datafiles/record.h"
#include "platform/clock.h"

namespace kav::test {

using Bytes = std::vector<std::uint8_t>;

// A record as a test states it: status, time, date, total hours.
inline HoursRecord makeRecord(char status, int hour, int minute, int second, int day, int month,
                              int year, double total = 0.0) {
  // Narrows without a range check, so a test can also build impossible dates such as month 13.
  const auto field = [](int v) { return static_cast<std::int16_t>(v); };
  HoursRecord r;
  setStatus(r, static_cast<std::uint8_t>(status));
  r.hour = field(hour);
  r.minute = field(minute);
  r.second = field(second);
  r.day = field(day);
  r.month = field(month);
  r.year = field(year);
  // value() throws if the total has no six-byte form.
  r.totalHours = encodeSixByteReal(total).value();
  return r;
}

inline ClockSnapshot clockAt(int day, int month, int year, int hour, int minute, int second,
                             int hundredths = 0) {
  const auto u = [](int v) { return static_cast<std::uint16_t>(v); };
  // The day of the week is 2 whatever the date.
  return ClockSnapshot{u(year), u(month), u(day), 2, u(hour), u(minute), u(second), u(hundredths)};
}

inline Bytes bytesOf(const HoursRecord& record) {
  const RecordBytes raw = encodeRecord(record);
  return Bytes(raw.begin(), raw.end());
}

// The record in the first 20 bytes.
inline HoursRecord recordOf(const Bytes& bytes) {
  // The bytes must number at least recordSize; nothing here checks it.
  return decodeRecord(std::span<const std::uint8_t, recordSize>(bytes.data(), recordSize));
}

}  // namespace kav::test
