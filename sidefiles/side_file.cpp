#include "sidefiles/side_file.h"

#include <utility>

#include "datafiles/data_file_names.h"
#include "platform/ascii.h"
#include "runtime/error_locations.h"
#include "sidefiles/own_file.h"

namespace kav {

namespace {

using Handle = FileSystem::Handle;

// Only the programs write them; others may read them, whatever more the
// umask allows.
constexpr std::uint32_t sideFileMode = 0644;

}  // namespace

std::string sideFileName(std::string_view dataPath, std::string_view fileName) {
  const std::string formed = fileOf(formFileName(dataPath, fileName));
  const std::string data = fileOf(formFileName(dataPath, dataFileName));
  const std::string backup = fileOf(formFileName(dataPath, backupFileName));
  if (equalIgnoringAsciiCase(formed, data) || equalIgnoringAsciiCase(formed, backup)) return "";
  return formed;
}

IoError writeSideFile(DataFiles& files, const std::string& name,
                      std::span<const std::uint8_t> bytes, Durability durability) {
  if (name.empty()) {
    return refused(files.pathOf(name), "the name, cut to 79 characters, is a data file's")
        .at(signStep::dataFile);
  }
  const bool synced = durability == Durability::synced;
  FileSystem& fs = files.fileSystem();
  Handle file = -1;
  bool created = false;
  if (IoError failure = openOwnFile(files, name, sideFileMode, file, created)) {
    return failure;
  }
  // Written over the old line in place: at no moment is the file empty.
  std::size_t written = 0;
  IoError error = fs.writeAt(file, 0, bytes, written);
  std::uint16_t step = signStep::write;
  if (error == ioOk && written != bytes.size()) {
    error = partlyWritten(files.pathOf(name));
  }
  // A longer file, written by anything else, is cut to the one line.
  if (error == ioOk && !created) {
    error = fs.truncate(file, bytes.size());
    step = signStep::truncate;
  }
  // Synced: after a power cut the file holds this line, not one from
  // seconds earlier that the page cache had not yet written back.
  if (error == ioOk && synced) {
    error = fs.sync(file);
    step = signStep::sync;
  }
  IoError closed = fs.close(file);
  if (error == ioOk && closed) {
    error = std::move(closed);
    step = signStep::close;
  }
  // A new name is durable only with its directory: the first time only.
  if (error == ioOk && synced && created) {
    error = fs.sync(files.directory());
    step = signStep::syncDirectory;
  }
  if (error == ioOk) {
    return {};
  }
  return std::move(error).at(step);
}

bool readSideFile(DataFiles& files, const std::string& name, std::span<std::uint8_t> buffer,
                  std::size_t& count, SideFileUse use) {
  Handle file = -1;
  bool created = false;
  // Refused as for writing: a link or a data file is no side file.
  if (name.empty() || openOwnFile(files, name, std::nullopt, file, created, use)) {
    return false;
  }
  FileSystem& fs = files.fileSystem();
  const IoError error = fs.readAt(file, 0, buffer, count);
  static_cast<void>(fs.close(file));
  return error == ioOk;
}

}  // namespace kav
