#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/data_file_names.h"
#include "common/record.h"
#include "common/session.h"
#include "platform/file_system.h"

namespace kav {

enum class Locking : std::uint8_t { none, untilSave };

// The data directory of one run, resolved and opened once; every file step
// of the run goes through it. Its lock, once taken, is held until the
// directory is closed: at the end of a save, at the latest when this goes.
class DataFiles {
 public:
  DataFiles(Session& session, std::string_view dataPath);
  DataFiles(const DataFiles&) = delete;
  DataFiles& operator=(const DataFiles&) = delete;
  ~DataFiles();

  Session& session() const { return session_; }
  FileSystem& fileSystem() const { return session_.platform.files; }
  // The directory as given, without its last slash; KAVLOR.DAT and
  // KAVLOR.BAK as formed.
  const std::string& directoryPath() const { return directoryPath_; }
  const std::string& dataName() const { return dataName_; }
  const std::string& backupName() const { return backupName_; }
  // The first record of KAVLOR.DAT as readRecord found it.
  const std::optional<RecordBytes>& recordAsRead() const { return asRead_; }
  bool locked() const { return locked_; }

  // Opens the directory unless it is open; false when it cannot be opened.
  bool open();
  FileSystem::Handle directory() const { return directory_; }
  // One attempt at the lock, waiting at most `patience` for another run.
  IoError lock(std::chrono::milliseconds patience);
  bool directoryWritable();  // asked once while the directory is open
  // Lets go of the directory and so of the lock.
  void close();

 private:
  Session& session_;
  const std::string directoryPath_;
  const std::string dataName_;
  const std::string backupName_;
  FileSystem::Handle directory_ = -1;
  bool locked_ = false;
  std::optional<bool> directoryWritable_;
  std::optional<RecordBytes> asRead_;

  // Sets what it read.
  friend HoursRecord readRecord(DataFiles& files, Locking locking);
};

}  // namespace kav
