#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/data_directory.h"
#include "common/record.h"
#include "platform/file_system.h"

namespace kav {

// A failed step: the code and the whole step number of the location.
struct Failure {
  IoError code = ioOk;
  std::uint16_t step = 0;
  explicit operator bool() const { return code != ioOk; }
};

// Opens an existing file for reading and writing; a read-only one is
// refused, even for root.
IoError openExisting(DataFiles& files, const Entry& entry, FileSystem::Handle& file);

// Fills an open file from offset 0; `size` is how many bytes it wrote.
using Fill = std::function<Failure(FileSystem::Handle file, std::uint64_t& size)>;

Fill recordFill(FileSystem& fs, const RecordBytes& bytes, std::uint16_t base);
// The whole of the old KAVLOR.DAT, a chunk at a time, so that memory stays
// small whatever its size.
Fill copyFill(DataFiles& files, const Entry& source, std::uint16_t base);

// A fresh file under a temporary name, filled, given the identity of the
// file it replaces, synced and renamed over `target`; a failure takes the
// temporary file away again. The directory is not synced here.
Failure replaceByRename(DataFiles& files, const std::string& target, const FileStatus& replaced,
                        std::uint16_t base, const Fill& fill);

// Writes into the existing file itself, through a symbolic link: the
// content from offset 0, cut to its length, synced.
Failure writeInPlace(DataFiles& files, const Entry& target, std::uint16_t base, const Fill& fill);

}  // namespace kav
