#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "datafiles/data_directory.h"
#include "datafiles/data_file_writes.h"
#include "sidefiles/own_file.h"

namespace kav {

// Files beside the record that only make it more exact (the sign of life,
// the anchor): one short line each, written in place. Each is opened
// through openOwnFile, so that what keeps them from ever being a data
// file, a link or a file of another name holds for all of them.

// The file name formed from dataPath as the data files' names are; empty
// when the cut to 79 characters leaves it one of theirs.
std::string sideFileName(std::string_view dataPath, std::string_view fileName);

enum class Durability : std::uint8_t { synced, cached };

// Writes `bytes` over `name` in the open data directory, creating it where
// it is missing (0644 less the umask), and where `durability` says so
// syncs it (a new name with its directory). At no moment is the file
// empty; a longer file is cut to the line. The failure's step is one of
// signStep's; an empty name is refused as a data file.
IoError writeSideFile(DataFiles& files, const std::string& name,
                      std::span<const std::uint8_t> bytes,
                      Durability durability = Durability::synced);

// Reads up to buffer.size() bytes of `name`, opened for `use`; false when
// it is missing, refused as above or unreadable. The one reader of the
// files beside the record.
bool readSideFile(DataFiles& files, const std::string& name, std::span<std::uint8_t> buffer,
                  std::size_t& count, SideFileUse use = SideFileUse::writer);

}  // namespace kav
