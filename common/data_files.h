#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "common/record.h"
#include "common/terminal.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace kav {

// What every program works with for its run.
struct Session {
  explicit Session(Platform& platform)
      : terminal(platform.console),
        clock(platform.clock),
        files(platform.files),
        standardOutput(platform.standardOutput),
        standardOutputTarget(platform.standardOutputTarget) {}
  Terminal terminal;
  Clock& clock;
  FileSystem& files;
  std::ostream& standardOutput;
  OutputTarget standardOutputTarget;
};

inline constexpr std::string_view dataFileName = "KAVLOR.DAT";
inline constexpr std::string_view backupFileName = "KAVLOR.BAK";
inline constexpr std::size_t maxFileNameLength = 79;

// dataPath and the file name joined as they stand, cut to 79 characters.
std::string formFileName(std::string_view dataPath, std::string_view fileName);

// Where a runtime error was detected: the operation and its step.
struct ErrorLocation {
  std::uint16_t operation;
  std::uint16_t step;
};

[[noreturn]] void stopWithRuntimeError(Session& session, int code, ErrorLocation where);

HoursRecord readRecord(Session& session, std::string_view dataPath);
void saveRecordWithBackup(Session& session, std::string_view dataPath, const HoursRecord& record);
void saveRecord(Session& session, std::string_view dataPath, const HoursRecord& record);
void createDataFiles(Session& session, std::string_view dataPath, const HoursRecord& record);

// Operation numbers of the runtime-error location; each program adds its own.
namespace location {
inline constexpr std::uint16_t readRecord = 0x0001;
inline constexpr std::uint16_t saveRecordWithBackup = 0x0002;
inline constexpr std::uint16_t saveRecord = 0x0003;
inline constexpr std::uint16_t createDataFiles = 0x0004;
inline constexpr std::uint16_t logger = 0x0010;
}  // namespace location

}  // namespace kav
