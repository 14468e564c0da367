#pragma once

#include <cstdint>

namespace kav {

// Every location of a runtime error ("Runtime error NNN at SSSS:OOOO."):
// SSSS names the operation, OOOO its step. The manual page kavlor.dat(5)
// lists the same table, in English and German; a test compares them with
// everyLocation below.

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
inline constexpr std::uint16_t writeMetrics = 0x0030;     // kavzeig METRIK --ziel=
// Failures that are no file operation: an exception reached the program's boundary.
inline constexpr std::uint16_t programBoundary = 0x00FF;
}  // namespace location

// The steps (OOOO of "SSSS:OOOO") of the data-file operations, whose
// numbers (SSSS) are location::readRecord to location::createDataFiles.
namespace data_step {

// Every operation that takes the lock (for readRecord, kavlor's and
// kavnach's): making, opening or locking KAVLOR.SPR.
inline constexpr std::uint16_t lock = 0x0001;

// readRecord; a failed open is reported in words.
inline constexpr std::uint16_t recordRead = 0x0002;
inline constexpr std::uint16_t recordClose = 0x0003;

// The old KAVLOR.DAT within a save: copied to the backup (saveRecordWithBackup)
// or compared with what was read (saveRecord).
inline constexpr std::uint16_t sourceOpen = 0x0002;
inline constexpr std::uint16_t sourceRead = 0x0003;
inline constexpr std::uint16_t sourceClose = 0x0004;
// saveRecord: the look at KAVLOR.BAK.
inline constexpr std::uint16_t backupLookup = 0x0005;
// saveRecordWithBackup: KAVLOR.BAK exists and may be replaced.
inline constexpr std::uint16_t backupCheck = 0x0006;
// Opening the data directory again for a save; readRecord and
// createDataFiles report a failed open in words.
inline constexpr std::uint16_t directoryOpen = 0x0007;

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
// The sync of the directory, after the file was created. 0x10 and above
// are reserved.
inline constexpr std::uint16_t syncDirectory = 7;
// Refusals of a file that could harm the data files if written: the name
// is a symbolic link, the file has a further name, or it is KAVLOR.DAT or
// KAVLOR.BAK; and the look at the open file that tells the latter two.
inline constexpr std::uint16_t symbolicLink = 0x10;
inline constexpr std::uint16_t furtherName = 0x11;
inline constexpr std::uint16_t dataFile = 0x12;
inline constexpr std::uint16_t identity = 0x13;
}  // namespace signStep

// Steps of writing kavlor.prom, at location::writeMetrics; 1 is the
// lock of its temporary file (data_step::lock).
namespace metricsStep {
inline constexpr std::uint16_t find = 2;    // the look that the locked file still has the name
inline constexpr std::uint16_t create = 3;  // the temporary file opened or made
inline constexpr std::uint16_t write = 4;
inline constexpr std::uint16_t identity = 5;
inline constexpr std::uint16_t sync = 6;
inline constexpr std::uint16_t close = 7;
inline constexpr std::uint16_t rename = 8;
inline constexpr std::uint16_t syncDirectory = 9;
}  // namespace metricsStep

// Every location a run can stop at. A row with `fileSteps` stands for
// the writing of one file: its base plus each of fileSteps.
struct LocationRow {
  ErrorLocation where;
  bool fileSteps = false;
};

inline constexpr std::uint16_t fileSteps[] = {
    data_step::create,      data_step::write,         data_step::sync, data_step::close,
    data_step::rename,      data_step::syncDirectory, data_step::link, data_step::identity,
    data_step::openInPlace, data_step::truncate};

inline constexpr LocationRow everyLocation[] = {
    {{location::readRecord, data_step::lock}},
    {{location::readRecord, data_step::recordRead}},
    {{location::readRecord, data_step::recordClose}},
    {{location::saveRecordWithBackup, data_step::lock}},
    {{location::saveRecordWithBackup, data_step::sourceOpen}},
    {{location::saveRecordWithBackup, data_step::sourceRead}},
    {{location::saveRecordWithBackup, data_step::sourceClose}},
    {{location::saveRecordWithBackup, data_step::backupCheck}},
    {{location::saveRecordWithBackup, data_step::directoryOpen}},
    {{location::saveRecordWithBackup, data_step::backupFile}, true},
    {{location::saveRecordWithBackup, data_step::dataFile}, true},
    {{location::saveRecord, data_step::lock}},
    {{location::saveRecord, data_step::sourceOpen}},
    {{location::saveRecord, data_step::sourceRead}},
    {{location::saveRecord, data_step::sourceClose}},
    {{location::saveRecord, data_step::backupLookup}},
    {{location::saveRecord, data_step::directoryOpen}},
    {{location::saveRecord, data_step::dataFile}, true},
    {{location::createDataFiles, data_step::lock}},
    {{location::createDataFiles, data_step::directoryOpen}},
    {{location::createDataFiles, data_step::backupFile}, true},
    {{location::createDataFiles, data_step::dataFile}, true},
    {{location::logger, outOfRangeStep::negativeMinuteOrSecond}},
    {{location::logger, outOfRangeStep::monthOutOfRange}},
    {{location::logger, outOfRangeStep::dateOverflow}},
    {{location::logger, outOfRangeStep::totalTooLarge}},
    {{location::writeSignOfLife, signStep::find}},
    {{location::writeSignOfLife, signStep::open}},
    {{location::writeSignOfLife, signStep::write}},
    {{location::writeSignOfLife, signStep::truncate}},
    {{location::writeSignOfLife, signStep::sync}},
    {{location::writeSignOfLife, signStep::close}},
    {{location::writeSignOfLife, signStep::syncDirectory}},
    {{location::writeSignOfLife, signStep::symbolicLink}},
    {{location::writeSignOfLife, signStep::furtherName}},
    {{location::writeSignOfLife, signStep::dataFile}},
    {{location::writeSignOfLife, signStep::identity}},
    {{location::writeMetrics, data_step::lock}},
    {{location::writeMetrics, metricsStep::find}},
    {{location::writeMetrics, metricsStep::create}},
    {{location::writeMetrics, metricsStep::write}},
    {{location::writeMetrics, metricsStep::identity}},
    {{location::writeMetrics, metricsStep::sync}},
    {{location::writeMetrics, metricsStep::close}},
    {{location::writeMetrics, metricsStep::rename}},
    {{location::writeMetrics, metricsStep::syncDirectory}},
    {{location::programBoundary, 1}},
};

// Each location means one thing: no two rows, and no file step, meet.
constexpr bool locationsAreDistinct() {
  const auto covers = [](const LocationRow& row, ErrorLocation at) {
    if (row.where.operation != at.operation) return false;
    if (!row.fileSteps) return row.where.step == at.step;
    for (const std::uint16_t step : fileSteps) {
      if (data_step::of(row.where.step, step) == at.step) return true;
    }
    return false;
  };
  for (const LocationRow& row : everyLocation) {
    for (const LocationRow& other : everyLocation) {
      if (&row == &other) continue;
      const std::uint16_t count = row.fileSteps ? sizeof fileSteps / sizeof fileSteps[0] : 1;
      for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t step =
            row.fileSteps ? data_step::of(row.where.step, fileSteps[i]) : row.where.step;
        if (covers(other, {row.where.operation, step})) return false;
      }
    }
  }
  return true;
}
static_assert(locationsAreDistinct());

}  // namespace kav
