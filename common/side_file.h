#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/data_files.h"
#include "platform/file_system.h"

namespace kav {

// Files beside the record that only make it more exact (the sign of life,
// the anchor): one short line each, written in place and synced. All of
// them are opened here and only here, so that what keeps them from ever
// being a data file holds for each.

// The file name formed from dataPath as the data files' names are; empty
// when the cut to 79 characters leaves it one of theirs.
std::string sideFileName(std::string_view dataPath, std::string_view fileName);

// Where a write failed: an error code and one of signStep's steps.
struct SideFileFailure {
  IoError error = ioOk;
  std::uint16_t step = 0;
  explicit operator bool() const { return error != ioOk; }
};

enum class Durability : std::uint8_t { synced, cached };

// Writes `bytes` over `name` in the open data directory, creating it where
// it is missing, and where `synced` syncs it (a new name with its directory). At no moment
// is the file empty; a longer file is cut to the line. A name that is a
// data file, a link or no regular file is refused.
SideFileFailure writeSideFile(DataFiles& files, const std::string& name,
                              std::span<const std::uint8_t> bytes,
                              Durability durability = Durability::synced);

// Reads up to buffer.size() bytes of `name`; false when it is missing,
// refused as above or unreadable.
bool readSideFile(DataFiles& files, const std::string& name, std::span<std::uint8_t> buffer,
                  std::size_t& count);

}  // namespace kav
