#pragma once

#include <cstdint>

namespace kav {

// Every location of a runtime error ("Runtime error NNN at SSSS:OOOO."):
// SSSS names the operation, OOOO its step. The manual page kavlor.dat(5)
// lists the same table.

// Where a runtime error was detected: the operation and its step.
struct ErrorLocation {
  std::uint16_t operation;
  std::uint16_t step;
};

// Operation numbers of the runtime-error location.
namespace location {
inline constexpr std::uint16_t readRecord = 0x0001;
inline constexpr std::uint16_t saveRecordWithBackup = 0x0002;
inline constexpr std::uint16_t saveRecord = 0x0003;
inline constexpr std::uint16_t createDataFiles = 0x0004;
inline constexpr std::uint16_t logger = 0x0010;
inline constexpr std::uint16_t writeSignOfLife = 0x0020;  // kavnach LEBT
// Failures that are no file operation: an exception reached the program's boundary.
inline constexpr std::uint16_t programBoundary = 0x00FF;
}  // namespace location

// The steps (OOOO of "SSSS:OOOO") of the data-file operations, whose
// numbers (SSSS) are location::readRecord to location::createDataFiles.
namespace data_step {

// Every operation that takes the lock (for readRecord, kavlor's).
inline constexpr std::uint16_t lock = 0x0001;

// readRecord; a failed open is reported in words.
inline constexpr std::uint16_t recordRead = 0x0002;
inline constexpr std::uint16_t recordClose = 0x0003;

// saveRecordWithBackup: KAVLOR.BAK exists and may be replaced.
inline constexpr std::uint16_t backupCheck = 0x0001;
// The old KAVLOR.DAT within a save: copied to the backup (saveRecordWithBackup)
// or compared with what was read (saveRecord).
inline constexpr std::uint16_t sourceOpen = 0x0002;
inline constexpr std::uint16_t sourceRead = 0x0003;
inline constexpr std::uint16_t sourceClose = 0x0004;
// saveRecord: the look at KAVLOR.BAK.
inline constexpr std::uint16_t backupLookup = 0x0005;

// Writing one file: its base plus the step.
inline constexpr std::uint16_t backupFile = 0x0010;
inline constexpr std::uint16_t dataFile = 0x0020;

// 1: the temporary file, or the check that the target may be replaced.
inline constexpr std::uint16_t create = 0x1;
inline constexpr std::uint16_t write = 0x2;
inline constexpr std::uint16_t sync = 0x3;
inline constexpr std::uint16_t close = 0x4;
inline constexpr std::uint16_t rename = 0x5;
inline constexpr std::uint16_t syncDirectory = 0x6;
inline constexpr std::uint16_t link = 0x7;
// 8: the owner, group and permission bits of the replaced file.
inline constexpr std::uint16_t identity = 0x8;
inline constexpr std::uint16_t openInPlace = 0x9;
inline constexpr std::uint16_t truncate = 0xA;

constexpr std::uint16_t of(std::uint16_t file, std::uint16_t step) {
  return static_cast<std::uint16_t>(file + step);
}

}  // namespace data_step

// A stored record the logger cannot work with: runtime error 201 at
// location::logger and one of these steps.
namespace outOfRangeStep {
inline constexpr std::uint16_t negativeMinuteOrSecond = 1;
inline constexpr std::uint16_t monthOutOfRange = 2;
inline constexpr std::uint16_t dateOverflow = 3;
inline constexpr std::uint16_t totalTooLarge = 4;
}  // namespace outOfRangeStep

// Steps of writing the sign of life, at location::writeSignOfLife.
namespace signStep {
inline constexpr std::uint16_t find = 1;
inline constexpr std::uint16_t open = 2;
inline constexpr std::uint16_t write = 3;
inline constexpr std::uint16_t truncate = 4;
inline constexpr std::uint16_t sync = 5;
inline constexpr std::uint16_t close = 6;
// Refusals of a file that could harm the data files if written: the name
// is a symbolic link, the file has a further name, or it is KAVLOR.DAT or
// KAVLOR.BAK; and the look at the open file that tells the latter two.
inline constexpr std::uint16_t symbolicLink = 0x10;
inline constexpr std::uint16_t furtherName = 0x11;
inline constexpr std::uint16_t dataFile = 0x12;
inline constexpr std::uint16_t identity = 0x13;
}  // namespace signStep

}  // namespace kav
