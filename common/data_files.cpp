#include "common/data_files.h"

#include <cstdio>
#include <ostream>
#include <vector>

#include "common/console_text.h"
#include "common/program_end.h"
#include "common/texts.h"

namespace kav {

namespace {

// Steps of one whole-file replacement; the location adds a base per file.
enum ReplaceStep : std::uint16_t {
  createStep = 1,
  writeStep = 2,
  syncStep = 3,
  closeStep = 4,
  renameStep = 5,
  syncDirectoryStep = 6,
};
constexpr std::uint16_t backupSteps = 0x10;
constexpr std::uint16_t dataSteps = 0x20;

struct Failure {
  IoError code = ioOk;
  std::uint16_t step = 0;
  explicit operator bool() const { return code != ioOk; }
};

IoError writeAll(FileSystem& files, FileSystem::Handle handle, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  if (const IoError error = files.write(handle, bytes, written)) {
    return error;
  }
  return written == bytes.size() ? ioOk : ioerr::shortWrite;
}

// Writes `bytes` to a fresh file beside `name`, makes it durable and renames
// it over `name`, so `name` is always either the old or the new content. On
// failure the temporary file is gone again.
Failure replaceFile(FileSystem& files, const std::string& name, std::span<const std::uint8_t> bytes) {
  // Creating over a read-only file or a directory is refused, as it would be in place.
  FileStatus status;
  if (const IoError error = files.status(name, status)) {
    return {error, createStep};
  }
  if (status.exists && (status.isDirectory || status.readOnly)) {
    return {ioerr::accessDenied, createStep};
  }
  FileSystem::Handle handle = -1;
  std::string temporary;
  if (const IoError error = files.createTemporary(name, handle, temporary)) {
    return {error, createStep};
  }
  Failure failure;
  if (const IoError error = writeAll(files, handle, bytes)) {
    failure = {error, writeStep};
  } else if (const IoError syncError = files.sync(handle)) {
    failure = {syncError, syncStep};
  }
  const IoError closeError = files.close(handle);
  if (!failure && closeError != ioOk) {
    failure = {closeError, closeStep};
  }
  if (!failure) {
    if (const IoError error = files.rename(temporary, name)) {
      failure = {error, renameStep};
    }
  }
  if (failure) {
    static_cast<void>(files.remove(temporary));
    return failure;
  }
  if (const IoError error = files.syncDirectoryOf(name)) {
    return {error, syncDirectoryStep};
  }
  return {};
}

// The whole file, extra bytes included.
IoError readWholeFile(FileSystem& files, const std::string& name, std::vector<std::uint8_t>& content,
                      std::uint16_t& step) {
  FileSystem::Handle handle = -1;
  step = 2;
  if (const IoError error = files.openExisting(name, handle)) {
    return error;
  }
  step = 3;
  std::array<std::uint8_t, 512> chunk{};
  IoError error = ioOk;
  for (;;) {
    std::size_t count = 0;
    error = files.read(handle, chunk, count);
    if (error != ioOk || count == 0) break;
    content.insert(content.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
  }
  const IoError closeError = files.close(handle);
  if (error == ioOk && closeError != ioOk) {
    step = 4;
    error = closeError;
  }
  return error;
}

// The delete step of the backup rotation would refuse a missing or
// read-only backup; refuse before anything changes.
IoError checkBackupReplaceable(FileSystem& files, const std::string& name) {
  FileStatus status;
  if (const IoError error = files.status(name, status)) {
    return error;
  }
  if (!status.exists) {
    return ioerr::fileNotFound;
  }
  if (status.isDirectory || status.readOnly) {
    return ioerr::accessDenied;
  }
  return ioOk;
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

void stopWithRuntimeError(Session& session, int code, ErrorLocation where) {
  session.terminal.flush();
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", code, where.operation,
                where.step);
  if (session.standardOutputTarget == OutputTarget::journal) {
    session.standardOutput << journalErrorPriority;
  }
  session.standardOutput << line << std::flush;
  throw ProgramEnd{code};
}

HoursRecord readRecord(Session& session, std::string_view dataPath) {
  FileSystem& files = session.files;
  const std::string name = formFileName(dataPath, dataFileName);
  FileSystem::Handle handle = -1;
  if (files.openExisting(name, handle) != ioOk) {
    abortWithMessage(session.terminal, 1, text::invalidPathWithExample, 2);
  }
  RecordBytes bytes{};
  std::size_t count = 0;
  IoError error = files.read(handle, bytes, count);
  if (error == ioOk && count < recordSize) {
    error = ioerr::shortRead;
  }
  const IoError closeError = files.close(handle);
  if (error != ioOk) {
    stopWithRuntimeError(session, error, {location::readRecord, 2});
  }
  if (closeError != ioOk) {
    stopWithRuntimeError(session, closeError, {location::readRecord, 3});
  }
  return decodeRecord(bytes);
}

void saveRecordWithBackup(Session& session, std::string_view dataPath, const HoursRecord& record) {
  FileSystem& files = session.files;
  const std::string dataName = formFileName(dataPath, dataFileName);
  const std::string backupName = formFileName(dataPath, backupFileName);
  constexpr auto op = location::saveRecordWithBackup;

  if (const IoError error = checkBackupReplaceable(files, backupName)) {
    stopWithRuntimeError(session, error, {op, 1});
  }
  std::vector<std::uint8_t> previous;
  std::uint16_t step = 0;
  if (const IoError error = readWholeFile(files, dataName, previous, step)) {
    stopWithRuntimeError(session, error, {op, step});
  }
  if (const Failure failure = replaceFile(files, backupName, previous)) {
    stopWithRuntimeError(session, failure.code,
                         {op, static_cast<std::uint16_t>(backupSteps + failure.step)});
  }
  const RecordBytes bytes = encodeRecord(record);
  if (const Failure failure = replaceFile(files, dataName, bytes)) {
    stopWithRuntimeError(session, failure.code,
                         {op, static_cast<std::uint16_t>(dataSteps + failure.step)});
  }
}

void saveRecord(Session& session, std::string_view dataPath, const HoursRecord& record) {
  const RecordBytes bytes = encodeRecord(record);
  if (const Failure failure = replaceFile(session.files, formFileName(dataPath, dataFileName), bytes)) {
    stopWithRuntimeError(session, failure.code,
                         {location::saveRecord, static_cast<std::uint16_t>(dataSteps + failure.step)});
  }
}

void createDataFiles(Session& session, std::string_view dataPath, const HoursRecord& record) {
  FileSystem& files = session.files;
  const std::string dataName = formFileName(dataPath, dataFileName);
  const std::string backupName = formFileName(dataPath, backupFileName);
  constexpr auto op = location::createDataFiles;
  const RecordBytes bytes = encodeRecord(record);

  if (const Failure failure = replaceFile(files, dataName, bytes)) {
    // Whatever keeps KAVLOR.DAT from being created is reported as a bad path.
    if (failure.step == createStep) {
      abortWithMessage(session.terminal, 1, text::invalidPath, 2);
    }
    stopWithRuntimeError(session, failure.code,
                         {op, static_cast<std::uint16_t>(dataSteps + failure.step)});
  }
  if (const Failure failure = replaceFile(files, backupName, bytes)) {
    stopWithRuntimeError(session, failure.code,
                         {op, static_cast<std::uint16_t>(backupSteps + failure.step)});
  }
}

}  // namespace kav
