/*
 * Takes the directory's lock and then clears away what killed runs left; failing to get the lock
 * ends the run, while a failed cleanup is passed over.
 */
#include "common/data_lock.h"

#include <string>
#include <vector>

#include "common/error_locations.h"
#include "common/program_end.h"

namespace kav {

void takeLock(DataFiles& files, std::uint16_t operation, Locking kind) {
  // A run that locked in readRecord comes here again when it saves.
  if (files.locked()) {
    return;
  }
  for (int slice = 1;; ++slice) {
    const IoError error = files.lock(lockSlice, kind);
    if (error == ioOk) {
      return;
    }
    // 100 slices of 50 ms make about 5 seconds for a busy lock; another error ends the run at
    // once.
    if (error != ioerr::lockBusy || slice == lockSlices) {
      stopWithRuntimeError(files.session(), error, {operation, data_step::lock});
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
