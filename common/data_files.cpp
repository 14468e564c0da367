#include "common/data_files.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

#include "common/console_text.h"
#include "common/program_end.h"
#include "common/texts.h"

namespace kav {

namespace {

using Handle = FileSystem::Handle;

// Steps of writing one file; the location adds a base per file.
enum WriteStep : std::uint16_t {
  createStep = 1,  // the temporary file, or the check that the target may be replaced
  writeStep = 2,
  syncStep = 3,
  closeStep = 4,
  renameStep = 5,
  syncDirectoryStep = 6,
  linkStep = 7,
  identityStep = 8,  // owner, group and permission bits of the replaced file
  openInPlaceStep = 9,
  truncateStep = 0xA,
};
constexpr std::uint16_t backupSteps = 0x10;
constexpr std::uint16_t dataSteps = 0x20;

// Steps of reading KAVLOR.DAT within an operation.
struct ReadSteps {
  std::uint16_t open;
  std::uint16_t read;
  std::uint16_t close;
};
// readRecord reports a failed open in words; its other steps keep their numbers.
constexpr ReadSteps recordRead{0, 2, 3};
// The old KAVLOR.DAT read within a save.
constexpr ReadSteps sourceRead{2, 3, 4};

constexpr std::uint16_t lockStep = 1;
constexpr std::uint16_t backupCheckStep = 1;
constexpr std::uint16_t backupLookupStep = 5;  // kavedit's look at KAVLOR.BAK

constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t copyChunk = 64 * 1024;

// A failed step: the code and the whole step number of the location.
struct Failure {
  IoError code = ioOk;
  std::uint16_t step = 0;
  explicit operator bool() const { return code != ioOk; }
};

[[noreturn]] void stop(DataFiles& files, std::uint16_t operation, Failure failure) {
  stopWithRuntimeError(files.session, failure.code, {operation, failure.step});
}

char foldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

// A temporary file of these programs beside `target`: the target's name
// and ".tmp", also with the eight random characters an earlier version added.
bool isTemporaryOf(std::string_view name, std::string_view target) {
  const std::size_t base = target.size() + temporarySuffix.size();
  if (name.size() < base || name.size() > base + 8 ||
      !equalIgnoringAsciiCase(name.substr(0, target.size()), target) ||
      name.substr(target.size(), temporarySuffix.size()) != temporarySuffix) {
    return false;
  }
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

std::string temporaryFor(const std::string& target) { return target + std::string(temporarySuffix); }

IoError writeAll(FileSystem& fs, Handle file, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  if (const IoError error = fs.writeAt(file, offset, bytes, written)) {
    return error;
  }
  return written == bytes.size() ? ioOk : ioerr::shortWrite;
}

// Reads the first bytes of `name` into `buffer`; `count` says how many came.
Failure readStart(FileSystem& fs, Handle directory, const std::string& name,
                  std::span<std::uint8_t> buffer, std::size_t& count, ReadSteps steps) {
  count = 0;
  Handle file = -1;
  if (const IoError error = fs.openFile(directory, name, file)) {
    return {error, steps.open};
  }
  Failure failure;
  if (const IoError error = fs.readAt(file, 0, buffer, count)) {
    failure = {error, steps.read};
  }
  const IoError closeError = fs.close(file);
  if (!failure && closeError != ioOk) {
    failure = {closeError, steps.close};
  }
  return failure;
}

std::uint16_t stepOf(std::uint16_t base, std::uint16_t step) { return static_cast<std::uint16_t>(base + step); }

// Fills an open file from offset 0; `size` is how many bytes it wrote.
using Fill = std::function<Failure(Handle file, std::uint64_t& size)>;

Fill recordFill(FileSystem& fs, const RecordBytes& bytes, std::uint16_t base) {
  return [&fs, &bytes, base](Handle file, std::uint64_t& size) -> Failure {
    size = bytes.size();
    if (const IoError error = writeAll(fs, file, 0, bytes)) {
      return {error, stepOf(base, writeStep)};
    }
    return {};
  };
}

// The whole of the old KAVLOR.DAT, a chunk at a time, so that memory stays
// small whatever its size.
Fill copyFill(DataFiles& files, const std::string& source, std::uint16_t base) {
  return [&files, &source, base](Handle target, std::uint64_t& size) -> Failure {
    FileSystem& fs = files.session.platform.files;
    size = 0;
    Handle file = -1;
    if (const IoError error = fs.openFile(files.directory, source, file)) {
      return {error, sourceRead.open};
    }
    std::vector<std::uint8_t> chunk(copyChunk);
    Failure failure;
    for (;;) {
      std::size_t count = 0;
      if (const IoError error = fs.readAt(file, size, chunk, count)) {
        failure = {error, sourceRead.read};
        break;
      }
      if (count == 0) {
        break;
      }
      if (const IoError error = writeAll(fs, target, size, std::span(chunk).first(count))) {
        failure = {error, stepOf(base, writeStep)};
        break;
      }
      size += count;
    }
    const IoError closeError = fs.close(file);
    if (!failure && closeError != ioOk) {
      failure = {closeError, sourceRead.close};
    }
    return failure;
  };
}

bool directoryWritable(DataFiles& files) {
  if (!files.directoryWritable) {
    files.directoryWritable = files.session.platform.files.writable(files.directory);
  }
  return *files.directoryWritable;
}

// Whether a file put under `entry`'s name by a rename would still be what
// the name stood for: not when the name is a symbolic link, the file has
// links elsewhere than `other`, the directory cannot be written, or (with
// `keepOwner`) the file's owner cannot be given to a new file.
bool renameKeepsIdentity(DataFiles& files, const Entry& entry, const Entry& other, bool keepOwner) {
  const FileStatus& status = entry.status;
  if (!status.exists) {
    return true;
  }
  const std::uint64_t linkOfOther =
      entry.name != other.name && !other.status.isSymlink && status.sameFileAs(other.status) ? 1 : 0;
  return !status.isSymlink && status.links <= 1 + linkOfOther && (!keepOwner || status.ownerKeepable) &&
         directoryWritable(files);
}

// The end of writing a file: synced unless something failed before,
// closed in any case.
Failure syncAndClose(FileSystem& fs, Handle file, Failure failure, std::uint16_t base) {
  if (!failure) {
    if (const IoError error = fs.sync(file)) {
      failure = {error, stepOf(base, syncStep)};
    }
  }
  const IoError closeError = fs.close(file);
  if (!failure && closeError != ioOk) {
    failure = {closeError, stepOf(base, closeStep)};
  }
  return failure;
}

// A fresh file under a temporary name, filled, given the identity of the
// file it replaces, synced and renamed over `target`; a failure takes the
// temporary file away again. The directory is not synced here.
Failure replaceByRename(DataFiles& files, const std::string& target, const FileStatus& replaced,
                        std::uint16_t base, const Fill& fill) {
  FileSystem& fs = files.session.platform.files;
  const auto at = [base](std::uint16_t step) { return stepOf(base, step); };
  const std::string temporary = temporaryFor(target);
  Handle file = -1;
  // Until it has the right owner, only this run may open the new file.
  if (const IoError error = fs.createFile(files.directory, temporary, replaced.exists ? 0600 : 0666, file)) {
    return {error, at(createStep)};
  }
  std::uint64_t size = 0;
  Failure failure = fill(file, size);
  if (!failure && replaced.exists) {
    if (const IoError error = fs.setIdentity(file, replaced)) {
      failure = {error, at(identityStep)};
    }
  }
  failure = syncAndClose(fs, file, failure, base);
  if (!failure) {
    if (const IoError error = fs.rename(files.directory, temporary, target)) {
      failure = {error, at(renameStep)};
    }
  }
  if (failure) {
    static_cast<void>(fs.remove(files.directory, temporary));
  }
  return failure;
}

// Writes into the existing file itself, through a symbolic link: the
// content from offset 0, cut to its length, synced.
Failure writeInPlace(DataFiles& files, const std::string& target, std::uint16_t base, const Fill& fill) {
  FileSystem& fs = files.session.platform.files;
  const auto at = [base](std::uint16_t step) { return stepOf(base, step); };
  Handle file = -1;
  if (const IoError error = fs.openFile(files.directory, target, file)) {
    return {error, at(openInPlaceStep)};
  }
  std::uint64_t size = 0;
  Failure failure = fill(file, size);
  // Cut after writing, so that a stop in between still leaves the new record first.
  if (!failure) {
    if (const IoError error = fs.truncate(file, size)) {
      failure = {error, at(truncateStep)};
    }
  }
  return syncAndClose(fs, file, failure, base);
}

// The record written over `data`: by a new file renamed over it where that
// keeps what the file is, else in place.
Failure writeRecord(DataFiles& files, const Entry& data, const Entry& other, const RecordBytes& bytes,
                    std::uint16_t base) {
  if (data.status.exists && (!data.status.isRegular || data.status.readOnly)) {
    return {ioerr::accessDenied, stepOf(base, createStep)};
  }
  const Fill fill = recordFill(files.session.platform.files, bytes, base);
  if (!renameKeepsIdentity(files, data, other, /*keepOwner=*/true)) {
    return writeInPlace(files, data.name, base, fill);
  }
  if (const Failure failure = replaceByRename(files, data.name, data.status, base, fill)) {
    // Refused as a sticky directory refuses others' files: in place, unless
    // that would change the backup through a link.
    const bool refused = failure.step == stepOf(base, renameStep) && failure.code == ioerr::accessDenied;
    if (!refused || !data.status.exists || data.status.sameFileAs(other.status)) {
      return failure;
    }
    return writeInPlace(files, data.name, base, fill);
  }
  // Durable before the run reports success; a switch-off is followed by
  // the power going.
  if (const IoError error = files.session.platform.files.sync(files.directory)) {
    return {error, stepOf(base, syncDirectoryStep)};
  }
  return {};
}

// Opens the directory; false when it cannot be opened.
bool openDirectory(DataFiles& files) {
  if (files.directory >= 0) {
    return true;
  }
  Handle directory = -1;
  if (files.session.platform.files.openDirectory(files.directoryPath, directory) != ioOk) {
    return false;
  }
  files.directory = directory;
  return true;
}

// Waits for the lock a slice at a time; a break ends the wait.
void takeLock(DataFiles& files, std::uint16_t operation) {
  if (files.locked) {
    return;
  }
  for (int slice = 1;; ++slice) {
    const IoError error = files.session.platform.files.lock(files.directory, lockSlice);
    if (error == ioOk) {
      files.locked = true;
      return;
    }
    if (error != ioerr::lockBusy || slice == lockSlices) {
      stop(files, operation, {error, lockStep});
    }
    files.session.terminal.write("");  // every write acts on a pending break
  }
}

// Temporary files that a killed run left behind. Only under the lock, as
// no other run can then be writing one; a file that will not go stays.
void removeLeftovers(DataFiles& files) {
  FileSystem& fs = files.session.platform.files;
  std::vector<std::string> names;
  if (fs.list(files.directory, names) != ioOk) {
    return;
  }
  for (const std::string& name : names) {
    if (isTemporaryOf(name, files.dataName) || isTemporaryOf(name, files.backupName)) {
      static_cast<void>(fs.remove(files.directory, name));
    }
  }
}

Entry findOrStop(DataFiles& files, const std::string& name, std::uint16_t operation, std::uint16_t step) {
  Entry entry;
  if (const IoError error = files.session.platform.files.find(files.directory, name, entry)) {
    stop(files, operation, {error, step});
  }
  return entry;
}

void prepareSave(DataFiles& files, std::uint16_t operation) {
  if (!openDirectory(files)) {
    stop(files, operation, {ioerr::pathNotFound, lockStep});
  }
  takeLock(files, operation);
}

}  // namespace

std::string formFileName(std::string_view dataPath, std::string_view fileName) {
  std::string name(dataPath);
  name += fileName;
  if (name.size() > maxFileNameLength) {
    name.resize(maxFileNameLength);
  }
  return name;
}

namespace {

// The directory part of a formed name, without its last slash.
std::string directoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    return "";
  }
  return slash == 0 ? "/" : name.substr(0, slash);
}

// The file part: both names share the directory part, as the cut to 79
// characters either leaves the directory whole or makes the names equal.
std::string fileOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

DataFiles::DataFiles(Session& runSession, std::string_view dataPath)
    : session(runSession),
      directoryPath(directoryOf(formFileName(dataPath, dataFileName))),
      dataName(fileOf(formFileName(dataPath, dataFileName))),
      backupName(fileOf(formFileName(dataPath, backupFileName))) {}

DataFiles::~DataFiles() { close(); }

void DataFiles::close() {
  if (directory >= 0) {
    // Closing releases the lock; nothing was written through the directory itself.
    static_cast<void>(session.platform.files.close(directory));
  }
  directory = -1;
  locked = false;
  directoryWritable.reset();
}

HoursRecord readRecord(DataFiles& files, Locking locking) {
  constexpr auto op = location::readRecord;
  Session& session = files.session;
  // No lock across the message's pause.
  const auto invalidPath = [&files, &session] {
    files.close();
    abortWithMessage(session.terminal, 1, text::invalidPathWithExample, ExitCode::dataFileMissing);
  };
  if (!openDirectory(files)) {
    invalidPath();
  }
  if (locking == Locking::untilSave) {
    takeLock(files, op);
  }
  Entry data;
  if (session.platform.files.find(files.directory, files.dataName, data) != ioOk || !data.status.exists) {
    invalidPath();
  }
  RecordBytes bytes{};
  std::size_t count = 0;
  Failure failure = readStart(session.platform.files, files.directory, data.name, bytes, count, recordRead);
  if (failure && failure.step == recordRead.open) {
    invalidPath();
  }
  if (!failure && count < recordSize) {
    failure = {ioerr::shortRead, recordRead.read};
  }
  if (failure) {
    stop(files, op, failure);
  }
  files.asRead = bytes;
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
  FileSystem& fs = files.session.platform.files;
  prepareSave(files, op);

  // Checks before the first change.
  const Entry backup = findOrStop(files, files.backupName, op, backupCheckStep);
  if (!backup.status.exists) {
    stop(files, op, {ioerr::fileNotFound, backupCheckStep});
  }
  if (!backup.status.isRegular || backup.status.readOnly) {
    stop(files, op, {ioerr::accessDenied, backupCheckStep});
  }
  const Entry data = findOrStop(files, files.dataName, op, sourceRead.open);
  if (!data.status.exists) {
    stop(files, op, {ioerr::fileNotFound, sourceRead.open});
  }
  const bool oneName = data.name == backup.name;
  const bool oneFile = !oneName && data.status.sameFileAs(backup.status);
  const bool dataByRename = renameKeepsIdentity(files, data, backup, /*keepOwner=*/true);
  const bool backupByRename = renameKeepsIdentity(files, backup, data, /*keepOwner=*/false);
  enum class Backup : std::uint8_t { none, link, copy, inPlace };
  Backup plan = Backup::inPlace;
  if (oneFile && backup.status.isSymlink) {
    // A backup that leads to KAVLOR.DAT itself cannot be kept apart from it.
    stop(files, op, {ioerr::accessDenied, backupCheckStep});
  } else if (oneName || (oneFile && dataByRename)) {
    // Nothing to keep apart: one name for both, or KAVLOR.BAK already is
    // the old KAVLOR.DAT (a save stopped after its link) and KAVLOR.DAT
    // gets a new file.
    plan = Backup::none;
  } else if (dataByRename && backupByRename) {
    plan = Backup::link;
  } else if (backupByRename && backup.status.ownerKeepable) {
    plan = Backup::copy;
  } else if (oneFile) {
    // Written in place, KAVLOR.DAT would change the backup through the link.
    stop(files, op, {ioerr::accessDenied, backupCheckStep});
  }

  removeLeftovers(files);
  const Fill copy = copyFill(files, data.name, backupSteps);
  Entry backupNow = backup;  // what KAVLOR.BAK is once the backup is made
  switch (plan) {
    case Backup::none:
      break;
    case Backup::link: {
      const std::string temporary = temporaryFor(backup.name);
      const IoError linked = fs.link(files.directory, data.name, temporary);
      if (linked == ioerr::accessDenied) {
        // No hard links here: a copy stands in for the old file, its
        // owner and permission bits included.
        if (const Failure failure = replaceByRename(files, backup.name, data.status, backupSteps, copy)) {
          stop(files, op, failure);
        }
      } else if (linked != ioOk) {
        stop(files, op, {linked, backupSteps + linkStep});
      } else if (const IoError error = fs.rename(files.directory, temporary, backup.name); error == ioOk) {
        backupNow.status = data.status;  // the old KAVLOR.DAT itself
      } else {
        static_cast<void>(fs.remove(files.directory, temporary));
        if (error != ioerr::accessDenied) {
          stop(files, op, {error, backupSteps + renameStep});
        }
        // A sticky directory keeps others' files from being replaced:
        // written in place, the backup is what it was.
        plan = Backup::inPlace;
        if (const Failure failure = writeInPlace(files, backup.name, backupSteps, copy)) {
          stop(files, op, failure);
        }
      }
      break;
    }
    case Backup::copy:
      if (const Failure failure = replaceByRename(files, backup.name, backup.status, backupSteps, copy)) {
        stop(files, op, failure);
      }
      break;
    case Backup::inPlace:
      if (const Failure failure = writeInPlace(files, backup.name, backupSteps, copy)) {
        stop(files, op, failure);
      }
      break;
  }
  if (plan == Backup::link || plan == Backup::copy) {
    if (const IoError error = fs.sync(files.directory)) {
      stop(files, op, {error, backupSteps + syncDirectoryStep});
    }
  }
  const RecordBytes bytes = encodeRecord(record);
  if (const Failure failure = writeRecord(files, data, backupNow, bytes, dataSteps)) {
    stop(files, op, failure);
  }
  files.close();
}

bool saveRecordIfUnchanged(DataFiles& files, const HoursRecord& record,
                           std::optional<RecordBytes>& expected) {
  constexpr auto op = location::saveRecord;
  FileSystem& fs = files.session.platform.files;
  prepareSave(files, op);

  const Entry data = findOrStop(files, files.dataName, op, sourceRead.open);
  std::optional<RecordBytes> current;
  if (data.status.exists && data.status.isRegular) {
    RecordBytes bytes{};
    std::size_t count = 0;
    const Failure failure = readStart(fs, files.directory, data.name, bytes, count, sourceRead);
    // A file that cannot be opened now is simply not what was read.
    if (failure && failure.step != sourceRead.open) {
      stop(files, op, failure);
    }
    if (!failure && count == recordSize) {
      current = bytes;
    }
  }
  if (current != expected) {
    expected = current;
    files.close();  // no lock across the question
    return false;
  }
  // Needed to tell a link of KAVLOR.BAK from any other.
  const Entry backup = findOrStop(files, files.backupName, op, backupLookupStep);
  // An in-place write would change the backup through the link; the backup
  // stays as it is.
  if (data.name != backup.name && data.status.sameFileAs(backup.status) &&
      !renameKeepsIdentity(files, data, backup, /*keepOwner=*/true)) {
    stop(files, op, {ioerr::accessDenied, dataSteps + openInPlaceStep});
  }
  removeLeftovers(files);
  const RecordBytes bytes = encodeRecord(record);
  if (const Failure failure = writeRecord(files, data, backup, bytes, dataSteps)) {
    stop(files, op, failure);
  }
  files.close();
  return true;
}

void createDataFiles(DataFiles& files, const HoursRecord& record) {
  constexpr auto op = location::createDataFiles;
  FileSystem& fs = files.session.platform.files;
  const auto invalidPath = [&files] {
    files.close();
    abortWithMessage(files.session.terminal, 1, text::invalidPath, ExitCode::dataFileMissing);
  };
  if (!openDirectory(files)) {
    invalidPath();
  }
  takeLock(files, op);
  removeLeftovers(files);
  Entry data;
  Entry backup;
  if (fs.find(files.directory, files.dataName, data) != ioOk ||
      fs.find(files.directory, files.backupName, backup) != ioOk) {
    invalidPath();
  }
  const RecordBytes bytes = encodeRecord(record);
  if (const Failure failure = writeRecord(files, data, backup, bytes, dataSteps)) {
    // Whatever keeps KAVLOR.DAT from being created is reported as a bad path.
    if (failure.step == dataSteps + createStep || failure.step == dataSteps + openInPlaceStep) {
      invalidPath();
    }
    stop(files, op, failure);
  }
  // KAVLOR.DAT may have a new file by now.
  data = findOrStop(files, files.dataName, op, backupSteps + createStep);
  backup = findOrStop(files, files.backupName, op, backupSteps + createStep);
  if (backup.name != data.name) {
    if (const Failure failure = writeRecord(files, backup, data, bytes, backupSteps)) {
      stop(files, op, failure);
    }
  }
  files.close();
}

}  // namespace kav
