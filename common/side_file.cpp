#include "common/side_file.h"

#include "common/data_file_names.h"
#include "common/error_locations.h"
#include "platform/ascii.h"

namespace kav {

namespace {

using Handle = FileSystem::Handle;

bool isDataFileName(const DataFiles& files, const std::string& name) {
  return equalIgnoringAsciiCase(name, files.dataName()) ||
         equalIgnoringAsciiCase(name, files.backupName());
}

// The one place a side file is looked up: never a data file's name, never
// through a link, never anything but a regular file.
IoError findSideFile(DataFiles& files, const std::string& name, Entry& entry) {
  if (name.empty() || isDataFileName(files, name)) return ioerr::accessDenied;
  if (const IoError error = files.fileSystem().find(files.directory(), name, entry)) return error;
  if (entry.status.exists && (entry.status.isSymlink || !entry.status.isRegular)) {
    return ioerr::accessDenied;
  }
  return ioOk;
}

}  // namespace

std::string sideFileName(std::string_view dataPath, std::string_view fileName) {
  const std::string formed = fileOf(formFileName(dataPath, fileName));
  const std::string data = fileOf(formFileName(dataPath, dataFileName));
  const std::string backup = fileOf(formFileName(dataPath, backupFileName));
  if (equalIgnoringAsciiCase(formed, data) || equalIgnoringAsciiCase(formed, backup)) return "";
  return formed;
}

SideFileFailure writeSideFile(DataFiles& files, const std::string& name,
                              std::span<const std::uint8_t> bytes, Durability durability) {
  const bool synced = durability == Durability::synced;
  FileSystem& fs = files.fileSystem();
  const Handle directory = files.directory();
  Entry entry;
  if (const IoError error = findSideFile(files, name, entry)) {
    return {error, signStep::find};
  }
  Handle file = -1;
  const IoError opened = entry.status.exists ? fs.openFile(directory, entry.name, file)
                                             : fs.createFile(directory, entry.name, 0666, file);
  if (opened != ioOk) {
    return {opened, signStep::open};
  }
  // Written over the old line in place: at no moment is the file empty.
  std::size_t written = 0;
  IoError error = fs.writeAt(file, 0, bytes, written);
  std::uint16_t step = signStep::write;
  if (error == ioOk && written != bytes.size()) {
    error = ioerr::shortWrite;
  }
  // A longer file, written by anything else, is cut to the one line.
  if (error == ioOk && entry.status.exists) {
    error = fs.truncate(file, bytes.size());
    step = signStep::truncate;
  }
  // Synced: after a power cut the file holds this line, not one from
  // seconds earlier that the page cache had not yet written back.
  if (error == ioOk && synced) {
    error = fs.sync(file);
    step = signStep::sync;
  }
  const IoError closed = fs.close(file);
  if (error == ioOk && closed != ioOk) {
    error = closed;
    step = signStep::close;
  }
  // A new name is durable only with its directory: the first time only.
  if (error == ioOk && synced && !entry.status.exists) {
    error = fs.sync(directory);
    step = signStep::sync;
  }
  return {error, error == ioOk ? std::uint16_t{0} : step};
}

bool readSideFile(DataFiles& files, const std::string& name, std::span<std::uint8_t> buffer,
                  std::size_t& count) {
  FileSystem& fs = files.fileSystem();
  Entry entry;
  if (findSideFile(files, name, entry) != ioOk || !entry.status.exists) {
    return false;
  }
  Handle file = -1;
  if (fs.openFile(files.directory(), entry.name, file) != ioOk) {
    return false;
  }
  const IoError error = fs.readAt(file, 0, buffer, count);
  static_cast<void>(fs.close(file));
  return error == ioOk;
}

}  // namespace kav
