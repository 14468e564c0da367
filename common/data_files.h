#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/record.h"
#include "common/session.h"
#include "platform/file_system.h"

namespace kav {

inline constexpr std::string_view dataFileName = "KAVLOR.DAT";
inline constexpr std::string_view backupFileName = "KAVLOR.BAK";
inline constexpr std::size_t maxFileNameLength = 79;

// dataPath and the file name joined as they stand, cut to 79 characters.
std::string formFileName(std::string_view dataPath, std::string_view fileName);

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

}  // namespace kav
