#include "platform/testing/faulty_file_system.h"

namespace kav::test {

IoError FaultyFileSystem::begin(const std::string& what) {
  ++count_;
  log_.push_back(what);
  if (count_ == beforeAt_) before_();
  if (count_ == stopAt_) throw PowerLoss{};
  return count_ == failAt_ ? failCode_ : ioOk;
}

IoError FaultyFileSystem::openDirectory(const std::string& path, Handle& directory) {
  if (const IoError error = begin("openDirectory " + path)) return error;
  const IoError error = inner_.openDirectory(path, directory);
  if (error == ioOk) directories_.insert(directory);
  return error;
}

IoError FaultyFileSystem::find(Handle directory, const std::string& name, Entry& entry) {
  if (const IoError error = begin("find " + name)) return error;
  return inner_.find(directory, name, entry);
}

IoError FaultyFileSystem::list(Handle directory, std::vector<std::string>& names) {
  if (const IoError error = begin("list")) return error;
  return inner_.list(directory, names);
}

bool FaultyFileSystem::writable(Handle directory) { return inner_.writable(directory); }

IoError FaultyFileSystem::lock(Handle directory, std::chrono::milliseconds patience) {
  if (const IoError error = begin("lock")) return error;
  return inner_.lock(directory, patience);
}

IoError FaultyFileSystem::openFile(Handle directory, const std::string& name, Handle& file) {
  if (const IoError error = begin("openFile " + name)) return error;
  return inner_.openFile(directory, name, file);
}

IoError FaultyFileSystem::openFileNoFollow(Handle directory, const std::string& name,
                                           Handle& file) {
  if (const IoError error = begin("openFileNoFollow " + name)) return error;
  return inner_.openFileNoFollow(directory, name, file);
}

IoError FaultyFileSystem::createFile(Handle directory, const std::string& name, std::uint32_t mode,
                                     Handle& file) {
  if (const IoError error = begin("createFile " + name)) return error;
  return inner_.createFile(directory, name, mode, file);
}

IoError FaultyFileSystem::statusOf(Handle file, FileStatus& status) {
  if (const IoError error = begin("statusOf")) return error;
  return inner_.statusOf(file, status);
}

IoError FaultyFileSystem::setIdentity(Handle file, const FileStatus& like) {
  if (const IoError error = begin("setIdentity")) return error;
  return inner_.setIdentity(file, like);
}

IoError FaultyFileSystem::readAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                                 std::size_t& count) {
  if (const IoError error = begin("read")) return error;
  return inner_.readAt(file, offset, shortened() ? buffer.first(buffer.size() / 2) : buffer, count);
}

IoError FaultyFileSystem::writeAt(Handle file, std::uint64_t offset,
                                  std::span<const std::uint8_t> bytes, std::size_t& count) {
  if (const IoError error = begin("write")) return error;
  return inner_.writeAt(file, offset, shortened() ? bytes.first(bytes.size() / 2) : bytes, count);
}

IoError FaultyFileSystem::truncate(Handle file, std::uint64_t size) {
  if (const IoError error = begin("truncate")) return error;
  return inner_.truncate(file, size);
}

IoError FaultyFileSystem::sync(Handle handle) {
  if (const IoError error = begin(directories_.contains(handle) ? "sync directory" : "sync"))
    return error;
  return inner_.sync(handle);
}

IoError FaultyFileSystem::close(Handle handle) {
  // A failed close still releases the handle, as close(2) does.
  const IoError error = begin(directories_.erase(handle) != 0 ? "close directory" : "close");
  const IoError closed = inner_.close(handle);
  return error != ioOk ? error : closed;
}

IoError FaultyFileSystem::link(Handle directory, const std::string& from, const std::string& to) {
  if (const IoError error = begin("link " + from + " " + to)) return error;
  return inner_.link(directory, from, to);
}

IoError FaultyFileSystem::rename(Handle directory, const std::string& from, const std::string& to) {
  if (const IoError error = begin("rename " + from + " " + to)) return error;
  return inner_.rename(directory, from, to);
}

IoError FaultyFileSystem::remove(Handle directory, const std::string& name) {
  if (const IoError error = begin("remove " + name)) return error;
  return inner_.remove(directory, name);
}

}  // namespace kav::test
