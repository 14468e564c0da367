/*
 * Lets a test make one numbered operation fail, fall short or be cut off by a power loss, while
 * another file system does the real work. Counted operations pass through `begin` first, which
 * logs the call, runs a waiting action, and then throws, returns the chosen error or lets the call
 * go on to `inner_`. Handles are those of `inner_`; two maps remember the path behind each, so
 * that an injected failure can name its file. Entries are added after a successful open and
 * dropped on close.
 */
#include "platform/testing/faulty_file_system.h"

namespace kav::test {

// Raising the count first makes the first operation number 1, so a chosen number left at 0 matches
// nothing. The log line comes before the throw, and the operation that the power cut off is
// therefore the last one logged. With beforeAt_ and failAt_ both 3, the action runs and the third
// call then fails. An action that calls back into this object raises count_ further, and the two
// later checks see the higher number.
IoError FaultyFileSystem::begin(const std::string& what, std::string_view call, std::string name) {
  ++count_;
  log_.push_back(what);
  if (count_ == beforeAt_) before_();
  if (count_ == stopAt_) throw PowerLoss{};
  if (count_ != failAt_) return ioOk;
  return {failCode_, std::move(name), call, failErrno_};
}

// A file's stored path is complete already, while a directory's is kept as the caller gave it and
// is put into the form for failures here. A handle in neither map gives an empty name.
std::string FaultyFileSystem::nameOf(Handle handle) const {
  const auto file = files_.find(handle);
  if (file != files_.end()) return file->second;
  const auto directory = directories_.find(handle);
  return directory == directories_.end() ? std::string() : pathIn(directory->second, "");
}

// An unknown directory counts as an empty path, so a call on a stale handle is still logged and
// passed on to `inner_`, which then judges the handle.
std::string FaultyFileSystem::nameIn(Handle directory, const std::string& name) const {
  const auto found = directories_.find(directory);
  return pathIn(found == directories_.end() ? std::string() : found->second, name);
}

IoError FaultyFileSystem::openDirectory(const std::string& path, Handle& directory) {
  if (IoError error = begin("openDirectory " + path, systemCall::open, pathIn(path, ""))) {
    return error;
  }
  IoError error = inner_.openDirectory(path, directory);
  // Recorded only on success, so that no failed open leaves an entry which a later sync or close
  // would take for a directory.
  if (!error) directories_[directory] = path;
  return error;
}

IoError FaultyFileSystem::openDirectoryNoFollow(const std::string& path, Handle& directory) {
  if (IoError error = begin("openDirectoryNoFollow " + path, systemCall::open, pathIn(path, ""))) {
    return error;
  }
  IoError error = inner_.openDirectoryNoFollow(path, directory);
  if (!error) directories_[directory] = path;
  return error;
}

IoError FaultyFileSystem::find(Handle directory, const std::string& name, Entry& entry) {
  if (IoError error = begin("find " + name, systemCall::stat, nameIn(directory, name)))
    return error;
  return inner_.find(directory, name, entry);
}

IoError FaultyFileSystem::list(Handle directory, std::vector<std::string>& names) {
  if (IoError error = begin("list", systemCall::list, nameOf(directory))) return error;
  return inner_.list(directory, names);
}

bool FaultyFileSystem::writable(Handle directory) { return inner_.writable(directory); }

IoError FaultyFileSystem::lock(Handle file, std::chrono::milliseconds patience) {
  if (IoError error = begin("lock", systemCall::lock, nameOf(file))) return error;
  return inner_.lock(file, patience);
}

IoError FaultyFileSystem::openFileForReading(Handle directory, const std::string& name,
                                             Handle& file) {
  if (IoError error =
          begin("openFileForReading " + name, systemCall::open, nameIn(directory, name))) {
    return error;
  }
  IoError error = inner_.openFileForReading(directory, name, file);
  if (!error) files_[file] = nameIn(directory, name);
  return error;
}

IoError FaultyFileSystem::openFile(Handle directory, const std::string& name, Handle& file) {
  if (IoError error = begin("openFile " + name, systemCall::open, nameIn(directory, name))) {
    return error;
  }
  IoError error = inner_.openFile(directory, name, file);
  if (!error) files_[file] = nameIn(directory, name);
  return error;
}

IoError FaultyFileSystem::openFileNoFollow(Handle directory, const std::string& name,
                                           Handle& file) {
  if (IoError error =
          begin("openFileNoFollow " + name, systemCall::open, nameIn(directory, name))) {
    return error;
  }
  IoError error = inner_.openFileNoFollow(directory, name, file);
  if (!error) files_[file] = nameIn(directory, name);
  return error;
}

IoError FaultyFileSystem::createFile(Handle directory, const std::string& name, std::uint32_t mode,
                                     Handle& file) {
  if (IoError error = begin("createFile " + name, systemCall::open, nameIn(directory, name))) {
    return error;
  }
  IoError error = inner_.createFile(directory, name, mode, file);
  if (!error) files_[file] = nameIn(directory, name);
  return error;
}

IoError FaultyFileSystem::openForAppend(Handle directory, const std::string& name,
                                        std::uint32_t mode, Handle& file, bool& created,
                                        std::uint64_t& size) {
  // Both results are set before `begin`, so they are defined even when an injected failure returns
  // early.
  created = false;
  size = 0;
  if (IoError error = begin("openForAppend " + name, systemCall::open, nameIn(directory, name))) {
    return error;
  }
  IoError error = inner_.openForAppend(directory, name, mode, file, created, size);
  if (!error) files_[file] = nameIn(directory, name);
  return error;
}

IoError FaultyFileSystem::statusOf(Handle file, FileStatus& status) {
  if (IoError error = begin("statusOf", systemCall::stat, nameOf(file))) return error;
  return inner_.statusOf(file, status);
}

IoError FaultyFileSystem::setIdentity(Handle file, const FileStatus& like) {
  if (IoError error = begin("setIdentity", systemCall::chown, nameOf(file))) return error;
  return inner_.setIdentity(file, like);
}

IoError FaultyFileSystem::readAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                                 std::size_t& count) {
  if (IoError error = begin("read", systemCall::read, nameOf(file))) return error;
  // `begin` has already raised count_, so `shortened` asks about this very read. Half is rounded
  // down: a buffer of 5 bytes becomes 2, and one of 1 byte becomes empty. The call is no failure
  // for that; only `count` tells the caller how much is missing.
  return inner_.readAt(file, offset, shortened() ? buffer.first(buffer.size() / 2) : buffer, count);
}

IoError FaultyFileSystem::writeAt(Handle file, std::uint64_t offset,
                                  std::span<const std::uint8_t> bytes, std::size_t& count) {
  if (IoError error = begin("write", systemCall::write, nameOf(file))) return error;
  // The bytes are cut before `inner_` sees them: of 7 it gets the first 3, and the other 4 are not
  // written at all.
  return inner_.writeAt(file, offset, shortened() ? bytes.first(bytes.size() / 2) : bytes, count);
}

IoError FaultyFileSystem::truncate(Handle file, std::uint64_t size) {
  if (IoError error = begin("truncate", systemCall::truncate, nameOf(file))) return error;
  return inner_.truncate(file, size);
}

IoError FaultyFileSystem::sync(Handle handle) {
  // Asked before `begin`, since the log line depends on it: a test can tell the sync of a
  // directory from that of a file.
  const bool directory = directories_.contains(handle);
  if (IoError error =
          begin(directory ? "sync directory" : "sync", systemCall::sync, nameOf(handle))) {
    return error;
  }
  return inner_.sync(handle);
}

IoError FaultyFileSystem::close(Handle handle) {
  // A failed close still releases the handle, as close(2) does.
  const bool directory = directories_.contains(handle);
  // The name is looked up before the entries go, or the failure would have an empty one. An
  // injected error wins over what `inner_` returns. A power loss thrown here leaves the maps and
  // the inner handle as they were.
  IoError error = begin(directory ? "close directory" : "close", systemCall::close, nameOf(handle));
  directories_.erase(handle);
  files_.erase(handle);
  IoError closed = inner_.close(handle);
  return error ? error : closed;
}

IoError FaultyFileSystem::link(Handle directory, const std::string& from, const std::string& to) {
  // A failed link is reported under the existing name, a failed rename under the new one.
  if (IoError error = begin("link " + from + " " + to, systemCall::link, nameIn(directory, from))) {
    return error;
  }
  return inner_.link(directory, from, to);
}

IoError FaultyFileSystem::rename(Handle directory, const std::string& from, const std::string& to) {
  if (IoError error =
          begin("rename " + from + " " + to, systemCall::rename, nameIn(directory, to))) {
    return error;
  }
  return inner_.rename(directory, from, to);
}

IoError FaultyFileSystem::remove(Handle directory, const std::string& name) {
  if (IoError error = begin("remove " + name, systemCall::remove, nameIn(directory, name))) {
    return error;
  }
  return inner_.remove(directory, name);
}

}  // namespace kav::test
