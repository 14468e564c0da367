#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "datafiles/data_directory.h"
#include "datafiles/data_file_writes.h"
#include "platform/file_system.h"

namespace kav {

// Who opens a file beside the record: a program that writes it, or a
// reader that never writes and may lack the permission to.
enum class SideFileUse : std::uint8_t { writer, reader };

// Opens `name`, a file the programs keep for themselves beside the record
// (the sign of life, the anchor), in the open directory of `files`: for
// reading and writing, or read-only for a reader. Where it is missing a
// writer creates it with `createMode` less the umask; without one it is
// fileNotFound at signStep::find. Never through a symbolic link, and never
// a file with a further name or one that is KAVLOR.DAT or KAVLOR.BAK under
// any name: each refused with accessDenied at a step of its own
// (signStep), asked of the open file, so nothing can be swapped in
// between. `created` says whether the file is new.
IoError openOwnFile(DataFiles& files, const std::string& name,
                    std::optional<std::uint32_t> createMode, FileSystem::Handle& file,
                    bool& created, SideFileUse use = SideFileUse::writer);

}  // namespace kav
