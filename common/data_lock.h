#pragma once

#include <chrono>
#include <cstdint>

#include "common/data_directory.h"

namespace kav {

// How long a run waits for another to leave the data directory, in
// slices so that a break is acted on between them; then it ends with a
// runtime error of code ioerr::lockBusy.
inline constexpr std::chrono::milliseconds lockSlice{50};
inline constexpr int lockSlices = 100;

// The lock of `files`, waited for a slice at a time; a break ends the wait.
void takeLock(DataFiles& files, std::uint16_t operation);

// Temporary files that a killed run left behind. Only under the lock, as
// no other run can then be writing one; a file that will not go stays.
void removeLeftovers(DataFiles& files);

}  // namespace kav
