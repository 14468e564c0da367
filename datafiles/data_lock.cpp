#include "datafiles/data_lock.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error_locations.h"
#include "runtime/program_end.h"

namespace kav {

namespace {

using Handle = FileSystem::Handle;

IoError refusedLock(DataFiles& files, std::string_view why) {
  return {ioerr::accessDenied, files.pathOf(files.lockName()), systemCall::open, 0, why};
}

// Read and write for each class of users that may write KAVLOR.DAT,
// nothing for the others: who cannot open the file cannot lock it.
std::uint32_t lockModeFor(std::uint32_t dataMode) {
  const std::uint32_t write = dataMode & 0222U;
  return write | (write << 1U);
}

// The lock file open for reading and writing, made where it is missing.
// Where this run may neither open nor make it (a directory it may not
// write, a lock file it may not write) it stays -1 without an error: such
// a run goes unguarded, as on a file system without locks. It could not
// write a record that only the lock's writers may write either.
IoError openLockFile(DataFiles& files, Handle& file) {
  FileSystem& fs = files.fileSystem();
  file = -1;
  for (int attempt = 1;; ++attempt) {
    Entry entry;
    if (IoError error = fs.find(files.directory(), files.lockName(), entry)) {
      return error;
    }
    if (entry.status.isSymlink) {
      return refusedLock(files, "a symbolic link");
    }
    if (entry.status.exists) {
      IoError error = fs.openFileNoFollow(files.directory(), entry.name, file);
      return error.systemError == EACCES ? IoError{} : error;
    }
    // Until it has its identity only this run's user can open it.
    IoError error = fs.createFile(files.directory(), entry.name, 0600, file);
    if (error.systemError == EEXIST && attempt == 1) {
      continue;  // another writer made it meanwhile
    }
    if (error == ioerr::accessDenied || error == ioerr::writeProtected) {
      return ioOk;
    }
    return error;
  }
}

// The open lock file given the owner of KAVLOR.DAT and the mode of
// lockModeFor, where this run may; otherwise it stays as it is. Before
// KAVLOR.DAT exists it stays as made.
IoError fitLockFile(DataFiles& files, Handle file) {
  FileSystem& fs = files.fileSystem();
  FileStatus lock;
  if (IoError error = fs.statusOf(file, lock)) {
    return error;
  }
  // A further name may be anyone's file, whose mode is not ours to change.
  if (lock.links != 1) {
    return refusedLock(files, "more than one name");
  }
  Entry data;
  if (fs.find(files.directory(), files.dataName(), data) != ioOk || !data.status.isRegular) {
    return ioOk;
  }
  FileStatus wanted = lock;
  wanted.mode = lockModeFor(data.status.mode);
  if (data.status.ownerKeepable) {
    wanted.owner = data.status.owner;
    wanted.group = data.status.group;
  }
  if (wanted.mode != lock.mode || wanted.owner != lock.owner || wanted.group != lock.group) {
    static_cast<void>(fs.setIdentity(file, wanted));
  }
  return ioOk;
}

}  // namespace

void takeLock(DataFiles& files, std::uint16_t operation) {
  if (files.locked()) {
    return;
  }
  const ErrorLocation where{operation, data_step::lock};
  if (!files.hasLockFile()) {
    Handle file = -1;
    IoError error = openLockFile(files, file);
    if (!error && file >= 0) {
      files.keepLockFile(file);
      error = fitLockFile(files, file);
    }
    if (error) {
      stopWithRuntimeError(files.session(), error, where);
    }
  }
  // Only writers can hold it, each for its save (kavlor AUS also across
  // the clock question): the wait is as long as theirs. At shutdown the
  // unit's stop timeout bounds it.
  for (;;) {
    const IoError error = files.lock(lockSlice);
    if (error == ioOk) {
      return;
    }
    if (error != ioerr::lockBusy) {
      stopWithRuntimeError(files.session(), error, where);
    }
    files.session().terminal.checkBreak();
  }
}

void removeLeftovers(DataFiles& files) {
  FileSystem& fs = files.fileSystem();
  std::vector<std::string> names;
  if (fs.list(files.directory(), names) != ioOk) {
    return;
  }
  for (const std::string& name : names) {
    if (!isTemporaryOf(name, files.dataName()) && !isTemporaryOf(name, files.backupName())) {
      continue;
    }
    // A read-only file is not deleted, whoever runs; a link to one is.
    Entry entry;
    if (fs.find(files.directory(), name, entry) == ioOk &&
        (entry.status.isSymlink || !entry.status.readOnly)) {
      static_cast<void>(fs.remove(files.directory(), name));
    }
  }
}

}  // namespace kav
