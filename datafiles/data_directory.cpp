/*
 * Keeps the directory handle, the lock and the step that follows a save for one run. The names are
 * formed once in the constructor; open comes before anything that uses the handle, and finishSave
 * or the destructor ends in close, which resets the state so that open can be called again.
 */
#include "datafiles/data_directory.h"

namespace kav {

DataFiles::DataFiles(Session& session, std::string_view dataPath)
    : session_(session),
      directoryPath_(directoryOf(formFileName(dataPath, dataFileName))),
      dataName_(fileOf(formFileName(dataPath, dataFileName))),
      backupName_(fileOf(formFileName(dataPath, backupFileName))),
      lockName_(fileOf(formFileName(dataPath, lockFileName))),
      historyPath_(formHistoryName(dataPath)) {}

DataFiles::~DataFiles() { close(); }

IoError DataFiles::open() {
  if (directory_ >= 0) {
    return ioOk;
  }
  FileSystem::Handle directory = -1;
  if (IoError error = fileSystem().openDirectory(directoryPath_, directory)) {
    return error;
  }
  directory_ = directory;
  return ioOk;
}

IoError DataFiles::lock(std::chrono::milliseconds patience) {
  IoError error = lockFile_ < 0 ? IoError{} : fileSystem().lock(lockFile_, patience);
  if (error == ioerr::noLocking) {
    error = ioOk;  // a file system without locks: the runs are not guarded
  }
  // Also true without a lock file or without locking support, so it means that the run may go on,
  // not that others are kept out.
  locked_ = error == ioOk;
  return error;
}

bool DataFiles::directoryWritable() {
  if (!directoryWritable_) {
    directoryWritable_ = fileSystem().writable(directory_);
  }
  return *directoryWritable_;
}

void DataFiles::close() {
  if (lockFile_ >= 0) {
    // Closing releases the lock; nothing was written to the file.
    static_cast<void>(fileSystem().close(lockFile_));
  }
  lockFile_ = -1;
  if (directory_ >= 0) {
    // Nothing was written through the directory itself.
    static_cast<void>(fileSystem().close(directory_));
  }
  directory_ = -1;
  locked_ = false;
  directoryWritable_.reset();
}

void DataFiles::finishSave() {
  if (afterSave_) {
    // Taken out and cleared before it runs, so a later save does not repeat it.
    const std::function<void()> step = std::move(afterSave_);
    afterSave_ = nullptr;
    step();
  }
  close();
}

}  // namespace kav
