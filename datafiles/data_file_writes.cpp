/*
 * Writes a data file in one of two ways: as a new file renamed over the old one, or into the old
 * file itself. Both take a Fill, which supplies the content, either a record or a copy of another
 * file, and reports its length. The first failure is the one returned, marked with the step where
 * it happened; later steps are skipped, but open files are still closed.
 */
#include "datafiles/data_file_writes.h"

#include <span>
#include <utility>
#include <vector>

#include "datafiles/data_file_names.h"
#include "runtime/error_locations.h"

namespace kav {

namespace {

using Handle = FileSystem::Handle;
using data_step::of;

constexpr std::size_t copyChunk = 64 * 1024;

IoError writeAll(FileSystem& fs, Handle file, const std::string& name, std::uint64_t offset,
                 std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  if (IoError error = fs.writeAt(file, offset, bytes, written)) {
    return error;
  }
  // A short write without an error code still counts as a failure, or a cut-off record would be
  // synced and renamed into place.
  return written == bytes.size() ? IoError{} : partlyWritten(name);
}

// The end of writing a file: synced unless something failed before,
// closed in any case.
IoError syncAndClose(FileSystem& fs, Handle file, IoError failure, std::uint16_t base) {
  if (!failure) {
    if (IoError error = fs.sync(file)) {
      failure = std::move(error).at(of(base, data_step::sync));
    }
  }
  // Closed even after a failure, but a close error is reported only if nothing failed earlier.
  IoError closeError = fs.close(file);
  if (!failure && closeError) {
    failure = std::move(closeError).at(of(base, data_step::close));
  }
  return failure;
}

}  // namespace

IoError openExisting(DataFiles& files, const Entry& entry, Handle& file) {
  file = -1;
  if (entry.status.readOnly) {
    return refusedFile(files, entry);
  }
  return files.fileSystem().openFile(files.directory(), entry.name, file);
}

// The reason depends on isRegular alone, so something that is both read-only and not a regular
// file is reported as the latter.
IoError refusedFile(DataFiles& files, const Entry& entry) {
  return {ioerr::accessDenied,
          files.pathOf(entry.name),
          {},
          0,
          entry.status.isRegular ? "read-only file, left alone" : "not a regular file"};
}

Fill recordFill(FileSystem& fs, const RecordBytes& bytes, std::uint16_t base) {
  // Holds fs and bytes by reference, so both must outlive the Fill.
  return [&fs, &bytes, base](Handle file, const std::string& name, std::uint64_t& size) -> IoError {
    size = bytes.size();
    if (IoError error = writeAll(fs, file, name, 0, bytes)) {
      return std::move(error).at(of(base, data_step::write));
    }
    return {};
  };
}

Fill copyFill(DataFiles& files, const Entry& source, std::uint16_t base) {
  // The source entry is held by reference too and must stay alive until the Fill has run.
  return [&files, &source, base](Handle target, const std::string& name,
                                 std::uint64_t& size) -> IoError {
    FileSystem& fs = files.fileSystem();
    size = 0;
    Handle file = -1;
    if (IoError error = openExisting(files, source, file)) {
      return std::move(error).at(data_step::sourceOpen);
    }
    std::vector<std::uint8_t> chunk(copyChunk);
    IoError failure;
    for (;;) {
      // size is the offset in both files as well as the result. With full reads, 100,000 bytes
      // arrive as 65,536 and 34,464, and the next read gives 0 and ends the loop.
      std::size_t count = 0;
      if (IoError error = fs.readAt(file, size, chunk, count)) {
        failure = std::move(error).at(data_step::sourceRead);
        break;
      }
      if (count == 0) {
        break;
      }
      if (IoError error = writeAll(fs, target, name, size, std::span(chunk).first(count))) {
        failure = std::move(error).at(of(base, data_step::write));
        break;
      }
      size += count;
    }
    IoError closeError = fs.close(file);
    if (!failure && closeError) {
      failure = std::move(closeError).at(data_step::sourceClose);
    }
    return failure;
  };
}

IoError replaceByRename(DataFiles& files, const std::string& target, const FileStatus& replaced,
                        std::uint16_t base, const Fill& fill) {
  FileSystem& fs = files.fileSystem();
  const std::string temporary = temporaryFor(target);
  Handle file = -1;
  // Until it has the right owner, only this run may open the new file.
  if (IoError error =
          fs.createFile(files.directory(), temporary, replaced.exists ? 0600 : 0666, file)) {
    // Returns before the removal at the end, which is meant for a temporary file this call has
    // created.
    return std::move(error).at(of(base, data_step::create));
  }
  std::uint64_t size = 0;
  IoError failure = fill(file, files.pathOf(temporary), size);
  if (!failure && replaced.exists) {
    // Done before the sync and the rename, so the target's name never leads to a file that still
    // has the narrow 0600 mode of its creation.
    if (IoError error = fs.setIdentity(file, replaced)) {
      failure = std::move(error).at(of(base, data_step::identity));
    }
  }
  failure = syncAndClose(fs, file, std::move(failure), base);
  if (!failure) {
    if (IoError error = fs.rename(files.directory(), temporary, target)) {
      // writeRecord compares this step number to recognise a refused rename and then writes in
      // place, so the two must stay alike.
      failure = std::move(error).at(of(base, data_step::rename));
    }
  }
  if (failure) {
    // The result is dropped so that the caller gets the failure that led here.
    static_cast<void>(fs.remove(files.directory(), temporary));
  }
  return failure;
}

IoError writeInPlace(DataFiles& files, const Entry& target, std::uint16_t base, const Fill& fill) {
  FileSystem& fs = files.fileSystem();
  Handle file = -1;
  if (IoError error = openExisting(files, target, file)) {
    return std::move(error).at(of(base, data_step::openInPlace));
  }
  std::uint64_t size = 0;
  IoError failure = fill(file, files.pathOf(target.name), size);
  // Cut after writing, so that a stop in between still leaves the new record first.
  if (!failure) {
    // A 60-byte file given a 20-byte record ends up 20 bytes long. After a failed fill the old
    // length is kept.
    if (IoError error = fs.truncate(file, size)) {
      failure = std::move(error).at(of(base, data_step::truncate));
    }
  }
  return syncAndClose(fs, file, std::move(failure), base);
}

}  // namespace kav
