/*
 * Supplies fixed old and new records and runs one save of the new one through DataFiles, so that a
 * test can compare the stored bytes with known ones.
 */
#pragma once

#include <string>

#include "datafiles/data_files.h"
#include "platform/testing/memory_file_system.h"
#include "runtime/session.h"
#include "support/records.h"

namespace kav::test {

inline MemoryFileSystem::Bytes recordWith(char status, int hour, double total) {
  return bytesOf(makeRecord(status, hour, 5, 9, 3, 1, 1995, total));
}

inline const MemoryFileSystem::Bytes oldData = recordWith('a', 8, 1234.5);
inline const MemoryFileSystem::Bytes oldBackup = recordWith('l', 7, 1200.0);
inline const HoursRecord newRecord = recordOf(recordWith('l', 11, 1237.75));
inline const MemoryFileSystem::Bytes newData = recordWith('l', 11, 1237.75);

// The kavlor sequence: read under the lock, then the save.
inline void logSave(Session& s, const std::string& path) {
  DataFiles files(s, path);
  // The result is dropped: newRecord is saved whatever was read.
  static_cast<void>(readRecord(files, Locking::untilSave));
  saveRecordWithBackup(files, newRecord);
}

}  // namespace kav::test
