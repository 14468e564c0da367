#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "common/record.h"
#include "logger/kavlor.h"
#include "platform/testing/test_platform.h"

namespace kav::logger::testing_support {

using Bytes = std::vector<std::uint8_t>;

inline HoursRecord makeRecord(char status, int hour, int minute, int second, int day, int month,
                              int year, double total = 0.0) {
  HoursRecord r;
  setStatus(r, static_cast<std::uint8_t>(status));
  r.hour = static_cast<std::int16_t>(hour);
  r.minute = static_cast<std::int16_t>(minute);
  r.second = static_cast<std::int16_t>(second);
  r.day = static_cast<std::int16_t>(day);
  r.month = static_cast<std::int16_t>(month);
  r.year = static_cast<std::int16_t>(year);
  r.totalHours = *encodeSixByteReal(total);
  return r;
}

inline ClockSnapshot clockAt(int day, int month, int year, int hour, int minute, int second,
                             int hundredths = 0) {
  const auto u = [](int v) { return static_cast<std::uint16_t>(v); };
  return ClockSnapshot{u(year), u(month), u(day), 2, u(hour), u(minute), u(second), u(hundredths)};
}

inline Bytes bytesOf(const HoursRecord& record) {
  const RecordBytes raw = encodeRecord(record);
  return Bytes(raw.begin(), raw.end());
}

inline HoursRecord recordOf(const Bytes& bytes) {
  return decodeRecord(std::span<const std::uint8_t, recordSize>(bytes.data(), recordSize));
}

// A backup that differs from every record the tests store.
inline const Bytes& oldBackup() {
  static const Bytes bytes(25, 0xEE);
  return bytes;
}

// One whole run of kavlor on the test doubles.
struct KavlorRun {
  kav::testing::TestPlatform t;
  int exitCode = -1;

  void store(const HoursRecord& record, const std::string& dataPath = "") {
    t.memory.putFile(dataPath + "KAVLOR.DAT", bytesOf(record));
    t.memory.putFile(dataPath + "KAVLOR.BAK", oldBackup());
  }
  int run(const std::vector<std::string>& arguments) {
    exitCode = runKavlor(t.platform, arguments);
    return exitCode;
  }
  std::string screen() const { return t.console.transcript(); }
  Bytes file(const std::string& name) const { return t.memory.contents(name).value_or(Bytes{}); }
  // True when no operation of the run could have changed a file.
  bool onlyRead() const {
    for (const auto& operation : t.files.log()) {
      if (!operation.starts_with("openDirectory") && !operation.starts_with("lock") &&
          !operation.starts_with("find") && !operation.starts_with("openFile") &&
          !operation.starts_with("read") && !operation.starts_with("close")) {
        return false;
      }
    }
    return true;
  }
};

// The functions of the logger on their own, without a run around them.
struct LoggerParts {
  kav::testing::TestPlatform t;
  Logger logger{t.platform};

  // The exit code, or -1 when the call returned.
  template <typename Call>
  int endCode(Call call) {
    try {
      call();
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
    return -1;
  }
};

}  // namespace kav::logger::testing_support
