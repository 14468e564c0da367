#include "platform/testing/memory_file_system.h"

#include <algorithm>

namespace kav::testing {

namespace {

std::string directoryOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : name.substr(0, slash);
}

bool isReadOnly(unsigned mode) { return (mode & 0222U) == 0; }

}  // namespace

MemoryFileSystem::MemoryFileSystem() {
  directories_.insert("");
  directories_.insert("/");
}

void MemoryFileSystem::addDirectory(const std::string& path) { directories_.insert(path); }

void MemoryFileSystem::putFile(const std::string& name, const Bytes& bytes, bool readOnly) {
  const int inode = nextInode_++;
  inodes_[inode] = Inode{bytes, bytes, readOnly ? 0444U : 0644U};
  entries_[name] = inode;
  durableEntries_[name] = inode;
}

std::optional<MemoryFileSystem::Bytes> MemoryFileSystem::contents(const std::string& name) const {
  const auto entry = entries_.find(name);
  if (entry == entries_.end()) return std::nullopt;
  return inodes_.at(entry->second).data;
}

std::vector<std::string> MemoryFileSystem::fileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

unsigned MemoryFileSystem::permissions(const std::string& name) const {
  return inodes_.at(entries_.at(name)).mode;
}

void MemoryFileSystem::powerLoss() {
  handles_.clear();
  entries_ = durableEntries_;
  for (auto& [number, inode] : inodes_) inode.data = inode.durable;
}

IoError MemoryFileSystem::lookUp(const std::string& name) const {
  if (directories_.count(directoryOf(name)) == 0) return ioerr::pathNotFound;
  if (directories_.count(name) != 0) return ioerr::accessDenied;
  if (entries_.count(name) == 0) return ioerr::fileNotFound;
  return ioOk;
}

FileSystem::Handle MemoryFileSystem::openInode(int inode) {
  const Handle handle = nextHandle_++;
  handles_[handle] = OpenFile{inode, 0};
  return handle;
}

IoError MemoryFileSystem::openExisting(const std::string& name, Handle& handle) {
  if (const IoError error = lookUp(name)) return error;
  const int inode = entries_.at(name);
  if (isReadOnly(inodes_.at(inode).mode)) return ioerr::accessDenied;
  handle = openInode(inode);
  return ioOk;
}

IoError MemoryFileSystem::createTemporary(const std::string& beside, Handle& handle,
                                          std::string& temporaryName) {
  if (directories_.count(directoryOf(beside)) == 0) return ioerr::pathNotFound;
  temporaryName = beside + ".tmp" + std::to_string(nextTemporary_++);
  const auto existing = entries_.find(beside);
  const unsigned mode = existing == entries_.end() ? 0644U : inodes_.at(existing->second).mode;
  const int inode = nextInode_++;
  inodes_[inode] = Inode{{}, {}, mode};
  entries_[temporaryName] = inode;
  handle = openInode(inode);
  return ioOk;
}

IoError MemoryFileSystem::read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& count) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return ioerr::invalidHandle;
  const Bytes& data = inodes_.at(open->second.inode).data;
  const std::size_t offset = std::min(open->second.offset, data.size());
  count = std::min(buffer.size(), data.size() - offset);
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
  open->second.offset = offset + count;
  return ioOk;
}

IoError MemoryFileSystem::write(Handle handle, std::span<const std::uint8_t> bytes,
                                std::size_t& count) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return ioerr::invalidHandle;
  Bytes& data = inodes_.at(open->second.inode).data;
  const std::size_t offset = open->second.offset;
  if (data.size() < offset + bytes.size()) data.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
  open->second.offset += bytes.size();
  count = bytes.size();
  return ioOk;
}

IoError MemoryFileSystem::sync(Handle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return ioerr::invalidHandle;
  Inode& inode = inodes_.at(open->second.inode);
  inode.durable = inode.data;
  return ioOk;
}

IoError MemoryFileSystem::close(Handle handle) {
  return handles_.erase(handle) == 1 ? ioOk : ioerr::invalidHandle;
}

IoError MemoryFileSystem::remove(const std::string& name) {
  if (const IoError error = lookUp(name)) return error;
  if (isReadOnly(inodes_.at(entries_.at(name)).mode)) return ioerr::accessDenied;
  entries_.erase(name);
  return ioOk;
}

IoError MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  if (const IoError error = lookUp(from)) return error;
  if (directories_.count(directoryOf(to)) == 0) return ioerr::pathNotFound;
  if (directories_.count(to) != 0) return ioerr::accessDenied;
  entries_[to] = entries_.at(from);
  entries_.erase(from);
  return ioOk;
}

IoError MemoryFileSystem::syncDirectoryOf(const std::string& name) {
  const std::string directory = directoryOf(name);
  if (directories_.count(directory) == 0) return ioerr::pathNotFound;
  std::erase_if(durableEntries_, [&](const auto& entry) { return directoryOf(entry.first) == directory; });
  for (const auto& entry : entries_) {
    if (directoryOf(entry.first) == directory) durableEntries_.insert(entry);
  }
  return ioOk;
}

IoError MemoryFileSystem::status(const std::string& name, FileStatus& status) {
  status = {};
  if (directories_.count(directoryOf(name)) == 0) return ioerr::pathNotFound;
  if (directories_.count(name) != 0) {
    status.exists = true;
    status.isDirectory = true;
    return ioOk;
  }
  const auto entry = entries_.find(name);
  if (entry == entries_.end()) return ioOk;
  status.exists = true;
  status.readOnly = isReadOnly(inodes_.at(entry->second).mode);
  return ioOk;
}

}  // namespace kav::testing
