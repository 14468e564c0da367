#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "datafiles/data_file_names.h"
#include "datafiles/record.h"
#include "platform/file_system.h"
#include "runtime/session.h"

namespace kav {

// untilSave: the lock of a run that writes, held to the end of its save.
// readOnly: a reader's, which takes no lock, so that no writer ever waits
// for it; its files are opened for reading only.
enum class Locking : std::uint8_t { none, untilSave, readOnly };

// The data directory of one run, resolved and opened once; every file step
// of the run goes through it. Its lock, once taken, is held until the
// directory is closed: at the end of a save, at the latest when this goes.
// The lock is on KAVLOR.SPR, a file that only the writers can open.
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
  const std::string& lockName() const { return lockName_; }
  // KAVLOR.LOG as formed, dataPath in front; empty when none can be kept.
  const std::string& historyPath() const { return historyPath_; }
  // The history as messages name it: as formed, or KAVLOR.LOG where no
  // name could be formed.
  std::string historyName() const {
    return historyPath_.empty() ? std::string(historyFileName) : historyPath_;
  }
  // A name in the directory as failures name it: the directory as given.
  std::string pathOf(const std::string& name) const { return pathIn(directoryPath_, name); }
  // The cut to 79 characters made the names of KAVLOR.DAT and KAVLOR.BAK,
  // and of every file formed like them, one: a run would write one file
  // under two names, so no program uses such a directory.
  bool namesCollide() const { return dataName_ == backupName_; }
  // The first record of KAVLOR.DAT as readRecord found it.
  const std::optional<RecordBytes>& recordAsRead() const { return asRead_; }
  bool locked() const { return locked_; }

  // Opens the directory unless it is open.
  IoError open();
  FileSystem::Handle directory() const { return directory_; }
  // The open lock file, closed with the directory; -1: this run goes
  // unguarded, as on a file system without locks.
  void keepLockFile(FileSystem::Handle file) { lockFile_ = file; }
  bool hasLockFile() const { return lockFile_ >= 0; }
  // One attempt at the lock, waiting at most `patience` for another run;
  // a run without a lock file has it at once.
  IoError lock(std::chrono::milliseconds patience);
  bool directoryWritable();  // asked once while the directory is open
  // Lets go of the directory and so of the lock.
  void close();
  // Run once the next save has made its record durable, before the lock
  // goes; it cannot fail the save. The history's line goes there.
  void afterNextSave(std::function<void()> step) { afterSave_ = std::move(step); }
  void finishSave();  // runs that step, then closes

 private:
  Session& session_;
  const std::string directoryPath_;
  const std::string dataName_;
  const std::string backupName_;
  const std::string lockName_;
  const std::string historyPath_;
  FileSystem::Handle directory_ = -1;
  FileSystem::Handle lockFile_ = -1;
  bool locked_ = false;
  std::optional<bool> directoryWritable_;
  std::optional<RecordBytes> asRead_;
  std::function<void()> afterSave_;

  // Sets what it read.
  friend HoursRecord readRecord(DataFiles& files, Locking locking);
};

}  // namespace kav
