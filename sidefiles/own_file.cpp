#include "sidefiles/own_file.h"

#include <cerrno>

#include "runtime/error_locations.h"

namespace kav {

namespace {

using Handle = FileSystem::Handle;

// Why the open `file` must not be written, or nothing.
IoError refusalOf(DataFiles& files, const std::string& name, Handle file) {
  FileSystem& fs = files.fileSystem();
  FileStatus opened;
  Entry data;
  Entry backup;
  IoError error = fs.statusOf(file, opened);
  if (error == ioOk) {
    error = fs.find(files.directory(), files.dataName(), data);
  }
  if (error == ioOk) {
    error = fs.find(files.directory(), files.backupName(), backup);
  }
  if (error != ioOk) {
    return error.at(signStep::identity);
  }
  // A hard link of a data file, or of a file someone else cares about.
  if (opened.links != 1) {
    return refused(files.pathOf(name), "more than one name").at(signStep::furtherName);
  }
  // A data file that is a symbolic link to this one.
  if (opened.sameFileAs(data.status) || opened.sameFileAs(backup.status)) {
    return refused(files.pathOf(name), "the same file as a data file").at(signStep::dataFile);
  }
  return {};
}

// The opened `file` where it may be used; closed again where it may not.
IoError keptUnlessRefused(DataFiles& files, const std::string& name, const IoError& opened,
                          Handle& file) {
  FileSystem& fs = files.fileSystem();
  if (opened != ioOk) {
    file = -1;
    return opened.at(signStep::open);
  }
  if (IoError refusal = refusalOf(files, name, file)) {
    static_cast<void>(fs.close(file));
    file = -1;
    return refusal;
  }
  return {};
}

// Read-only, which follows a link: the file opened must be the one the
// look found, so a link planted in between is refused as a link.
IoError openForReading(DataFiles& files, const Entry& entry, Handle& file) {
  FileSystem& fs = files.fileSystem();
  const IoError opened = fs.openFileForReading(files.directory(), entry.name, file);
  FileStatus status;
  if (opened == ioOk && (fs.statusOf(file, status) != ioOk || !status.sameFileAs(entry.status))) {
    static_cast<void>(fs.close(file));
    file = -1;
    return refused(files.pathOf(entry.name), "a symbolic link").at(signStep::symbolicLink);
  }
  return keptUnlessRefused(files, entry.name, opened, file);
}

}  // namespace

IoError openOwnFile(DataFiles& files, const std::string& name,
                    std::optional<std::uint32_t> createMode, Handle& file, bool& created,
                    SideFileUse use) {
  FileSystem& fs = files.fileSystem();
  file = -1;
  created = false;
  Entry entry;
  if (const IoError error = fs.find(files.directory(), name, entry)) {
    return error.at(signStep::find);
  }
  if (entry.status.isSymlink) {
    return refused(files.pathOf(entry.name), "a symbolic link").at(signStep::symbolicLink);
  }
  const bool reading = use == SideFileUse::reader;
  if (!entry.status.exists && (!createMode || reading)) {
    return IoError(ioerr::fileNotFound, files.pathOf(entry.name), {}, ENOENT).at(signStep::find);
  }
  created = !entry.status.exists;
  if (reading) {
    return openForReading(files, entry, file);
  }
  // Without following a link: one planted after the look is refused here.
  const IoError opened = created ? fs.createFile(files.directory(), entry.name, *createMode, file)
                                 : fs.openFileNoFollow(files.directory(), entry.name, file);
  return keptUnlessRefused(files, entry.name, opened, file);
}

}  // namespace kav
