#include "common/own_file.h"

#include "common/error_locations.h"

namespace kav {

namespace {

using Handle = FileSystem::Handle;

// Why the open `file` must not be written, or nothing.
Failure refusalOf(DataFiles& files, Handle file) {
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
    return {error, signStep::identity};
  }
  // A hard link of a data file, or of a file someone else cares about.
  if (opened.links != 1) {
    return {ioerr::accessDenied, signStep::furtherName};
  }
  // A data file that is a symbolic link to this one.
  if (opened.sameFileAs(data.status) || opened.sameFileAs(backup.status)) {
    return {ioerr::accessDenied, signStep::dataFile};
  }
  return {};
}

}  // namespace

Failure openOwnFile(DataFiles& files, const std::string& name,
                    std::optional<std::uint32_t> createMode, Handle& file, bool& created) {
  FileSystem& fs = files.fileSystem();
  file = -1;
  created = false;
  Entry entry;
  if (const IoError error = fs.find(files.directory(), name, entry)) {
    return {error, signStep::find};
  }
  if (entry.status.isSymlink) {
    return {ioerr::accessDenied, signStep::symbolicLink};
  }
  if (!entry.status.exists && !createMode) {
    return {ioerr::fileNotFound, signStep::find};
  }
  created = !entry.status.exists;
  // Without following a link: one planted after the look is refused here.
  const IoError opened = created ? fs.createFile(files.directory(), entry.name, *createMode, file)
                                 : fs.openFileNoFollow(files.directory(), entry.name, file);
  if (opened != ioOk) {
    file = -1;
    return {opened, signStep::open};
  }
  if (const Failure refused = refusalOf(files, file)) {
    static_cast<void>(fs.close(file));
    file = -1;
    return refused;
  }
  return {};
}

}  // namespace kav
