#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "datafiles/data_directory.h"
#include "datafiles/record.h"
#include "platform/file_system.h"

namespace kav {

// Opens an existing file for reading and writing; a read-only one is
// refused, even for root.
IoError openExisting(DataFiles& files, const Entry& entry, FileSystem::Handle& file);
// A file the data files leave alone: not a regular file, or read-only.
IoError refusedFile(DataFiles& files, const Entry& entry);

// Fills an open file from offset 0; `name` is the file as failures name it,
// `size` how many bytes it wrote. A failure carries the whole step number
// of its location.
using Fill =
    std::function<IoError(FileSystem::Handle file, const std::string& name, std::uint64_t& size)>;

Fill recordFill(FileSystem& fs, const RecordBytes& bytes, std::uint16_t base);
// The whole of the old KAVLOR.DAT, a chunk at a time, so that memory stays
// small whatever its size.
Fill copyFill(DataFiles& files, const Entry& source, std::uint16_t base);

// A fresh file under a temporary name, filled, given the identity of the
// file it replaces, synced and renamed over `target`; a failure takes the
// temporary file away again. The directory is not synced here.
IoError replaceByRename(DataFiles& files, const std::string& target, const FileStatus& replaced,
                        std::uint16_t base, const Fill& fill);

// Writes into the existing file itself, through a symbolic link: the
// content from offset 0, cut to its length, synced.
IoError writeInPlace(DataFiles& files, const Entry& target, std::uint16_t base, const Fill& fill);

}  // namespace kav
