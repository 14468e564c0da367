/*
 * Keeps one handle on the data directory, with the lock and the writability answer that belong to
 * it. The constructor only splits the path into names; lock and directoryWritable work on the
 * handle that open sets, so open comes first. close drops all three together and may be called
 * repeatedly.
 */
#include "common/data_directory.h"

namespace kav {

DataFiles::DataFiles(Session& session, std::string_view dataPath)
    : session_(session),
      directoryPath_(directoryOf(formFileName(dataPath, dataFileName))),
      dataName_(fileOf(formFileName(dataPath, dataFileName))),
      backupName_(fileOf(formFileName(dataPath, backupFileName))) {}

DataFiles::~DataFiles() { close(); }

bool DataFiles::open() {
  // Opening again would lose track of the handle already held.
  if (directory_ >= 0) {
    return true;
  }
  FileSystem::Handle directory = -1;
  if (fileSystem().openDirectory(directoryPath_, directory) != ioOk) {
    return false;
  }
  directory_ = directory;
  return true;
}

IoError DataFiles::lock(std::chrono::milliseconds patience) {
  IoError error = fileSystem().lock(directory_, patience);
  if (error == ioerr::noLocking) {
    error = ioOk;  // a file system without locks: the runs are not guarded
  }
  // Also true where the file system has no locks.
  locked_ = error == ioOk;
  return error;
}

bool DataFiles::directoryWritable() {
  // Asked once per opening; close clears the answer.
  if (!directoryWritable_) {
    directoryWritable_ = fileSystem().writable(directory_);
  }
  return *directoryWritable_;
}

void DataFiles::close() {
  if (directory_ >= 0) {
    // Closing releases the lock; nothing was written through the directory itself.
    static_cast<void>(fileSystem().close(directory_));
  }
  directory_ = -1;
  locked_ = false;
  directoryWritable_.reset();
}

}  // namespace kav
