#pragma once

#include <chrono>
#include <cstdint>

#include "datafiles/data_directory.h"

namespace kav {

// How long one attempt at the lock waits for another run; a break is
// acted on between attempts.
inline constexpr std::chrono::milliseconds lockSlice{50};

// The lock of `files`: an exclusive lock on KAVLOR.SPR, which is opened
// for reading and writing, never through a link, and kept open to the
// classes of users that may write KAVLOR.DAT alone, so that nobody else
// can hold it. A run waits for as long as another writer holds it; a
// break ends the wait.
void takeLock(DataFiles& files, std::uint16_t operation);

// Temporary files that a killed run left behind. Only under the lock, as
// no other run can then be writing one; a file that will not go stays.
void removeLeftovers(DataFiles& files);

}  // namespace kav
