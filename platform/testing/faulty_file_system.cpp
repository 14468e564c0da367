#include "platform/testing/faulty_file_system.h"

namespace kav::testing {

IoError FaultyFileSystem::begin(const std::string& what) {
  ++count_;
  log_.push_back(what);
  if (count_ == stopAt_) throw PowerLoss{};
  return count_ == failAt_ ? failCode_ : ioOk;
}

IoError FaultyFileSystem::openExisting(const std::string& name, Handle& handle) {
  if (const IoError error = begin("openExisting " + name)) return error;
  return inner_.openExisting(name, handle);
}

IoError FaultyFileSystem::createTemporary(const std::string& beside, Handle& handle,
                                          std::string& temporaryName) {
  if (const IoError error = begin("createTemporary " + beside)) return error;
  return inner_.createTemporary(beside, handle, temporaryName);
}

IoError FaultyFileSystem::read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& count) {
  if (const IoError error = begin("read")) return error;
  return inner_.read(handle, shortened() ? buffer.first(buffer.size() / 2) : buffer, count);
}

IoError FaultyFileSystem::write(Handle handle, std::span<const std::uint8_t> bytes,
                                std::size_t& count) {
  if (const IoError error = begin("write")) return error;
  return inner_.write(handle, shortened() ? bytes.first(bytes.size() / 2) : bytes, count);
}

IoError FaultyFileSystem::sync(Handle handle) {
  if (const IoError error = begin("sync")) return error;
  return inner_.sync(handle);
}

IoError FaultyFileSystem::close(Handle handle) {
  // A failed close still releases the handle, as close(2) does.
  const IoError error = begin("close");
  const IoError closed = inner_.close(handle);
  return error != ioOk ? error : closed;
}

IoError FaultyFileSystem::remove(const std::string& name) {
  if (const IoError error = begin("remove " + name)) return error;
  return inner_.remove(name);
}

IoError FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  if (const IoError error = begin("rename " + from + " " + to)) return error;
  return inner_.rename(from, to);
}

IoError FaultyFileSystem::syncDirectoryOf(const std::string& name) {
  if (const IoError error = begin("syncDirectoryOf " + name)) return error;
  return inner_.syncDirectoryOf(name);
}

IoError FaultyFileSystem::status(const std::string& name, FileStatus& status) {
  if (const IoError error = begin("status " + name)) return error;
  return inner_.status(name, status);
}

}  // namespace kav::testing
