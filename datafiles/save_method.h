#pragma once

#include <cstdint>

#include "platform/file_system.h"

namespace kav {

// What a save finds: the file it writes, the other of the two data files
// and the directory.
struct SaveFacts {
  FileStatus target;
  FileStatus other;
  bool oneName = false;  // the 79-character cut gave both files one name
  bool directoryWritable = false;
};

// How a record is written over the target.
enum class WriteMethod : std::uint8_t {
  refused,   // not a regular file, or read-only
  byRename,  // a new file renamed over it (also where it does not exist yet)
  inPlace,   // into the file itself, through a link
};

// How KAVLOR.BAK becomes the old KAVLOR.DAT (target: KAVLOR.DAT, other: KAVLOR.BAK).
enum class BackupMethod : std::uint8_t {
  none,     // one name for both, or KAVLOR.BAK already is the old KAVLOR.DAT
  link,     // a hard link of KAVLOR.DAT renamed over it
  copy,     // a copy renamed over it
  inPlace,  // the copy written into it
  refused,  // it cannot be kept apart from KAVLOR.DAT
};

WriteMethod writeMethod(const SaveFacts& facts);
BackupMethod backupMethod(const SaveFacts& facts);

}  // namespace kav
