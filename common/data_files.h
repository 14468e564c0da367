#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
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
        standardOutput(platform.standardOutput) {}
  Terminal terminal;
  Clock& clock;
  FileSystem& files;
  std::ostream& standardOutput;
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

// How long a run waits for another to leave the data directory, in
// slices so that a break is acted on between them; then it ends with a
// runtime error of code ioerr::lockBusy.
inline constexpr std::chrono::milliseconds lockSlice{50};
inline constexpr int lockSlices = 100;

// The data directory of one run, resolved and opened once; every file step
// of the run goes through it. Its lock, once taken, is held until the
// directory is closed: at the end of a save, at the latest when this goes.
struct DataFiles {
  DataFiles(Session& session, std::string_view dataPath);
  DataFiles(const DataFiles&) = delete;
  DataFiles& operator=(const DataFiles&) = delete;
  ~DataFiles();

  Session& session;
  const std::string directoryPath;  // as given, without the last slash
  const std::string dataName;       // KAVLOR.DAT and KAVLOR.BAK as formed
  const std::string backupName;
  FileSystem::Handle directory = -1;
  bool locked = false;
  std::optional<bool> directoryWritable;  // asked once
  // The first record of KAVLOR.DAT as readRecord found it.
  std::optional<RecordBytes> asRead;

  void close();
};

enum class Locking : std::uint8_t { none, untilSave };

HoursRecord readRecord(DataFiles& files, Locking locking);
void saveRecordWithBackup(DataFiles& files, const HoursRecord& record);
// Writes `record` over KAVLOR.DAT while the file still begins with
// `expected` (nullopt: the file is missing or shorter than a record) and
// gives true. Otherwise writes nothing, gives false and sets `expected` to
// what the file holds now.
bool saveRecordIfUnchanged(DataFiles& files, const HoursRecord& record,
                           std::optional<RecordBytes>& expected);
void createDataFiles(DataFiles& files, const HoursRecord& record);

// Operation numbers of the runtime-error location; each program adds its own.
namespace location {
inline constexpr std::uint16_t readRecord = 0x0001;
inline constexpr std::uint16_t saveRecordWithBackup = 0x0002;
inline constexpr std::uint16_t saveRecord = 0x0003;
inline constexpr std::uint16_t createDataFiles = 0x0004;
inline constexpr std::uint16_t logger = 0x0010;
}  // namespace location

}  // namespace kav
