#pragma once

#include <string>

#include "datafiles/record.h"
#include "platform/testing/memory_file_system.h"
#include "support/records.h"

namespace kav::test {

// A backup that differs from every record the tests store, in length too.
inline const Bytes& foreignBackup() {
  static const Bytes bytes(25, 0xEE);
  return bytes;
}

// The log as a run finds it: `record` in KAVLOR.DAT of `dataPath`, beside
// that backup.
inline void storeRecord(MemoryFileSystem& memory, const HoursRecord& record,
                        const std::string& dataPath = "") {
  memory.putFile(dataPath + "KAVLOR.DAT", bytesOf(record));
  memory.putFile(dataPath + "KAVLOR.BAK", foreignBackup());
}

}  // namespace kav::test
