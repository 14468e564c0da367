#include "datafiles/data_files.h"

#include <cerrno>
#include <utility>

#include "datafiles/data_file_writes.h"
#include "datafiles/data_lock.h"
#include "datafiles/save_method.h"
#include "runtime/console_text.h"
#include "runtime/error_locations.h"
#include "runtime/program_end.h"
#include "runtime/texts.h"

namespace kav {

namespace {

using Handle = FileSystem::Handle;
using data_step::of;

[[noreturn]] void stop(DataFiles& files, std::uint16_t operation, const IoError& failure) {
  stopWithRuntimeError(files.session(), failure, {operation, failure.step});
}

// A file the step found missing, not a call.
IoError missing(DataFiles& files, const Entry& entry) {
  return {ioerr::fileNotFound, files.pathOf(entry.name), {}, ENOENT};
}

// KAVLOR.BAK and KAVLOR.DAT are one file where a save must keep them apart.
IoError oneFile(DataFiles& files, const Entry& entry) {
  return {
      ioerr::accessDenied, files.pathOf(entry.name), {}, 0, "the same file as the other data file"};
}

// Steps of reading KAVLOR.DAT within an operation.
struct ReadSteps {
  std::uint16_t open;
  std::uint16_t read;
  std::uint16_t close;
};
// readRecord reports a failed open in words.
constexpr ReadSteps recordRead{0, data_step::recordRead, data_step::recordClose};
constexpr ReadSteps sourceRead{data_step::sourceOpen, data_step::sourceRead,
                               data_step::sourceClose};

// Reads the first bytes of `entry` into `buffer`; `count` says how many came.
IoError readStart(DataFiles& files, const Entry& entry, std::span<std::uint8_t> buffer,
                  std::size_t& count, ReadSteps steps, bool readOnly = false) {
  FileSystem& fs = files.fileSystem();
  count = 0;
  Handle file = -1;
  IoError opened = readOnly ? fs.openFileForReading(files.directory(), entry.name, file)
                            : openExisting(files, entry, file);
  if (opened) {
    return std::move(opened).at(steps.open);
  }
  IoError failure;
  if (IoError error = fs.readAt(file, 0, buffer, count)) {
    failure = std::move(error).at(steps.read);
  }
  IoError closeError = fs.close(file);
  if (!failure && closeError) {
    failure = std::move(closeError).at(steps.close);
  }
  return failure;
}

// The two data files as found, and whether the directory may be written,
// which asks the file system once a run.
SaveFacts whatTheSaveFinds(DataFiles& files, const Entry& target, const Entry& other) {
  return {target.status, other.status, target.name == other.name, files.directoryWritable()};
}

// The record written over `target`: by a new file renamed over it where
// that keeps what the file is, else in place.
IoError writeRecord(DataFiles& files, const Entry& target, const Entry& other,
                    const RecordBytes& bytes, std::uint16_t base) {
  const SaveFacts facts = whatTheSaveFinds(files, target, other);
  const Fill fill = recordFill(files.fileSystem(), bytes, base);
  switch (writeMethod(facts)) {
    case WriteMethod::refused:
      return refusedFile(files, target).at(of(base, data_step::create));
    case WriteMethod::inPlace:
      return writeInPlace(files, target, base, fill);
    case WriteMethod::byRename:
      break;
  }
  if (IoError failure = replaceByRename(files, target.name, target.status, base, fill)) {
    // Refused as a sticky directory refuses others' files: in place, unless
    // that would change the other file through a link.
    const bool refused =
        failure.step == of(base, data_step::rename) && failure == ioerr::accessDenied;
    if (!refused || !target.status.exists || target.status.sameFileAs(other.status)) {
      return failure;
    }
    return writeInPlace(files, target, base, fill);
  }
  // Durable before the run reports success; a switch-off is followed by
  // the power going.
  if (IoError error = files.fileSystem().sync(files.directory())) {
    return std::move(error).at(of(base, data_step::syncDirectory));
  }
  return {};
}

Entry findOrStop(DataFiles& files, const std::string& name, std::uint16_t operation,
                 std::uint16_t step) {
  Entry entry;
  if (IoError error = files.fileSystem().find(files.directory(), name, entry)) {
    stop(files, operation, std::move(error).at(step));
  }
  return entry;
}

// The directory open and locked, and no leftover of a killed run that
// could be taken for a further link of a data file.
void prepareSave(DataFiles& files, std::uint16_t operation) {
  if (IoError error = files.open()) {
    stop(files, operation, std::move(error).at(data_step::directoryOpen));
  }
  takeLock(files, operation);
  removeLeftovers(files);
}

// KAVLOR.BAK made the old KAVLOR.DAT by a hard link renamed over it;
// where the directory refuses, by a copy or in place. Gives what
// KAVLOR.BAK then is and whether the directory needs a sync.
Entry backupByLink(DataFiles& files, std::uint16_t operation, const Entry& data,
                   const Entry& backup, const Fill& copy, bool& directoryChanged) {
  FileSystem& fs = files.fileSystem();
  const std::string temporary = temporaryFor(backup.name);
  directoryChanged = true;
  IoError linked = fs.link(files.directory(), data.name, temporary);
  if (linked == ioerr::accessDenied) {
    // No hard links here: a copy stands in for the old file, its owner
    // and permission bits included.
    if (const IoError failure =
            replaceByRename(files, backup.name, data.status, data_step::backupFile, copy)) {
      stop(files, operation, failure);
    }
    return backup;
  }
  if (linked) {
    stop(files, operation, std::move(linked).at(of(data_step::backupFile, data_step::link)));
  }
  IoError error = fs.rename(files.directory(), temporary, backup.name);
  if (!error) {
    return {backup.name, data.status};  // the old KAVLOR.DAT itself
  }
  static_cast<void>(fs.remove(files.directory(), temporary));
  if (error != ioerr::accessDenied) {
    stop(files, operation, std::move(error).at(of(data_step::backupFile, data_step::rename)));
  }
  // A sticky directory keeps others' files from being replaced: written
  // in place, the backup is what it was.
  directoryChanged = false;
  if (const IoError failure = writeInPlace(files, backup, data_step::backupFile, copy)) {
    stop(files, operation, failure);
  }
  return backup;
}

}  // namespace

HoursRecord readRecord(DataFiles& files, Locking locking) {
  constexpr auto op = location::readRecord;
  Session& session = files.session();
  // No lock across the message's pause.
  const auto invalidPath = [&files, &session] {
    files.close();
    abortWithMessage(session.terminal, 1, text::invalidPathWithExample, ExitCode::dataFileMissing);
  };
  if (files.namesCollide() || files.open()) {
    invalidPath();
  }
  Entry data;
  if (files.fileSystem().find(files.directory(), files.dataName(), data) != ioOk ||
      !data.status.exists) {
    invalidPath();
  }
  // Only where there is a record: a wrong path leaves no lock file.
  if (locking == Locking::untilSave) {
    takeLock(files, op);
  }
  RecordBytes bytes{};
  std::size_t count = 0;
  IoError failure = readStart(files, data, bytes, count, recordRead, locking == Locking::readOnly);
  if (failure && failure.step == recordRead.open) {
    invalidPath();
  }
  if (!failure && count < recordSize) {
    failure = IoError(ioerr::shortRead, files.pathOf(data.name), systemCall::read, 0,
                      "shorter than one record of 20 bytes")
                  .at(recordRead.read);
  }
  if (failure) {
    stop(files, op, failure);
  }
  files.asRead_ = bytes;
  return decodeRecord(bytes);
}

// The order of the steps and their syncs keeps, whatever fails and
// wherever the power goes, KAVLOR.DAT the old or the new record and
// KAVLOR.BAK one save behind whenever KAVLOR.DAT is new:
//   1. KAVLOR.BAK becomes the old KAVLOR.DAT: a hard link under a temporary
//      name renamed over it. The link is the old file itself, already on
//      disk, so it needs neither a copy nor a data sync.
//   2. The directory is synced. Renames are not ordered on disk without
//      it, and the rename of step 4 reaching the disk before that of step
//      1 would leave a new KAVLOR.DAT beside a backup two saves old.
//   3. The new record goes to a temporary file, which is synced so that the
//      name KAVLOR.DAT never leads to unwritten data.
//   4. It is renamed over KAVLOR.DAT, and the directory synced so that the
//      finished save outlasts a power cut right after it.
// Where a rename would not keep what a file is, that file is written in
// place instead, after the backup is on disk; KAVLOR.BAK is then never
// the same file as KAVLOR.DAT.
void saveRecordWithBackup(DataFiles& files, const HoursRecord& record) {
  constexpr auto op = location::saveRecordWithBackup;
  prepareSave(files, op);

  // Checks before the first change.
  const Entry backup = findOrStop(files, files.backupName(), op, data_step::backupCheck);
  if (!backup.status.exists) {
    stop(files, op, missing(files, backup).at(data_step::backupCheck));
  }
  if (!backup.status.isRegular || backup.status.readOnly) {
    stop(files, op, refusedFile(files, backup).at(data_step::backupCheck));
  }
  const Entry data = findOrStop(files, files.dataName(), op, data_step::sourceOpen);
  if (!data.status.exists) {
    stop(files, op, missing(files, data).at(data_step::sourceOpen));
  }

  const Fill copy = copyFill(files, data, data_step::backupFile);
  Entry backupNow = backup;  // what KAVLOR.BAK is once the backup is made
  bool syncDirectory = true;
  switch (backupMethod(whatTheSaveFinds(files, data, backup))) {
    case BackupMethod::refused:
      stop(files, op, oneFile(files, backup).at(data_step::backupCheck));
    case BackupMethod::none:
      syncDirectory = false;
      break;
    case BackupMethod::link:
      backupNow = backupByLink(files, op, data, backup, copy, syncDirectory);
      break;
    case BackupMethod::copy:
      if (const IoError failure =
              replaceByRename(files, backup.name, backup.status, data_step::backupFile, copy)) {
        stop(files, op, failure);
      }
      break;
    case BackupMethod::inPlace:
      syncDirectory = false;
      if (const IoError failure = writeInPlace(files, backup, data_step::backupFile, copy)) {
        stop(files, op, failure);
      }
      break;
  }
  if (syncDirectory) {
    if (IoError error = files.fileSystem().sync(files.directory())) {
      stop(files, op, std::move(error).at(of(data_step::backupFile, data_step::syncDirectory)));
    }
  }
  const RecordBytes bytes = encodeRecord(record);
  if (const IoError failure = writeRecord(files, data, backupNow, bytes, data_step::dataFile)) {
    stop(files, op, failure);
  }
  files.finishSave();
}

bool saveRecordIfUnchanged(DataFiles& files, const HoursRecord& record,
                           std::optional<RecordBytes>& expected) {
  constexpr auto op = location::saveRecord;
  prepareSave(files, op);

  const Entry data = findOrStop(files, files.dataName(), op, data_step::sourceOpen);
  std::optional<RecordBytes> current;
  if (data.status.exists && data.status.isRegular) {
    RecordBytes bytes{};
    std::size_t count = 0;
    // A file that is there but cannot be read is a failed step, not a change.
    if (const IoError failure = readStart(files, data, bytes, count, sourceRead)) {
      stop(files, op, failure);
    }
    if (count == recordSize) {
      current = bytes;
    }
  }
  if (current != expected) {
    expected = current;
    files.close();  // no lock across the question
    return false;
  }
  // Needed to tell a link of KAVLOR.BAK from any other.
  const Entry backup = findOrStop(files, files.backupName(), op, data_step::backupLookup);
  // An in-place write would change the backup through the link; the backup
  // stays as it is.
  const SaveFacts facts = whatTheSaveFinds(files, data, backup);
  if (!facts.oneName && data.status.sameFileAs(backup.status) &&
      writeMethod(facts) == WriteMethod::inPlace) {
    stop(files, op, oneFile(files, data).at(of(data_step::dataFile, data_step::openInPlace)));
  }
  const RecordBytes bytes = encodeRecord(record);
  if (const IoError failure = writeRecord(files, data, backup, bytes, data_step::dataFile)) {
    stop(files, op, failure);
  }
  files.finishSave();
  return true;
}

void createDataFiles(DataFiles& files, const HoursRecord& record) {
  constexpr auto op = location::createDataFiles;
  FileSystem& fs = files.fileSystem();
  const auto invalidPath = [&files] {
    files.close();
    abortWithMessage(files.session().terminal, 1, text::invalidPath, ExitCode::dataFileMissing);
  };
  if (files.namesCollide() || files.open()) {
    invalidPath();
  }
  prepareSave(files, op);
  Entry data;
  Entry backup;
  if (fs.find(files.directory(), files.dataName(), data) != ioOk ||
      fs.find(files.directory(), files.backupName(), backup) != ioOk) {
    invalidPath();
  }
  const RecordBytes bytes = encodeRecord(record);
  if (const IoError failure = writeRecord(files, data, backup, bytes, data_step::dataFile)) {
    // Whatever keeps KAVLOR.DAT from being created is reported as a bad path.
    if (failure.step == of(data_step::dataFile, data_step::create) ||
        failure.step == of(data_step::dataFile, data_step::openInPlace)) {
      invalidPath();
    }
    stop(files, op, failure);
  }
  // KAVLOR.DAT may have a new file by now.
  data = findOrStop(files, files.dataName(), op, of(data_step::backupFile, data_step::create));
  backup = findOrStop(files, files.backupName(), op, of(data_step::backupFile, data_step::create));
  if (backup.name != data.name) {
    if (const IoError failure = writeRecord(files, backup, data, bytes, data_step::backupFile)) {
      stop(files, op, failure);
    }
  }
  files.finishSave();
}

}  // namespace kav
