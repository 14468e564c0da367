#pragma once

#include <map>
#include <string>

#include "platform/file_system.h"

namespace kav {

// The file system of the machine. Names are looked up as given first; a
// component that does not exist so is matched without regard to ASCII
// case, and of several matches the first in byte order is taken (so an
// all-capitals spelling wins). Handles are numbers of this object, never
// reused while it lives; the descriptors behind them are closed at the
// latest when it goes. A call that a signal interrupts is made again.
class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;
  ~PosixFileSystem() override;

  // As on a kernel without openat2: openDirectoryNoFollow goes a component
  // at a time.
  void withoutOpenat2() { openat2_ = false; }

  IoError openDirectory(const std::string& path, Handle& directory) override;
  IoError openDirectoryNoFollow(const std::string& path, Handle& directory) override;
  IoError find(Handle directory, const std::string& name, Entry& entry) override;
  IoError list(Handle directory, std::vector<std::string>& names) override;
  bool writable(Handle directory) override;
  IoError lock(Handle file, std::chrono::milliseconds patience) override;
  IoError openFile(Handle directory, const std::string& name, Handle& file) override;
  IoError openFileForReading(Handle directory, const std::string& name, Handle& file) override;
  IoError openFileNoFollow(Handle directory, const std::string& name, Handle& file) override;
  IoError createFile(Handle directory, const std::string& name, std::uint32_t mode,
                     Handle& file) override;
  IoError openForAppend(Handle directory, const std::string& name, std::uint32_t mode, Handle& file,
                        bool& created, std::uint64_t& size) override;
  IoError statusOf(Handle file, FileStatus& status) override;
  IoError setIdentity(Handle file, const FileStatus& like) override;
  IoError readAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                 std::size_t& count) override;
  IoError writeAt(Handle file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                  std::size_t& count) override;
  IoError truncate(Handle file, std::uint64_t size) override;
  IoError sync(Handle handle) override;
  IoError close(Handle handle) override;
  IoError link(Handle directory, const std::string& from, const std::string& to) override;
  IoError rename(Handle directory, const std::string& from, const std::string& to) override;
  IoError remove(Handle directory, const std::string& name) override;

 private:
  // `path`: for a directory as given, for a file its directory's path
  // plus its name, as failures name them.
  Handle adopt(int descriptor, std::string path);
  // A regular file opened with `flags` (O_RDWR or O_RDONLY, and more).
  IoError openRegular(Handle directory, const std::string& name, int flags, Handle& file);
  int descriptorOf(Handle handle) const;  // -1 for a handle not open here
  std::string nameOf(Handle handle) const;
  std::string nameIn(Handle directory, const std::string& name) const;
  // `use` of the descriptor behind `handle`; for one not open here, `call`
  // failed with EBADF.
  template <typename Use>
  IoError withDescriptor(Handle handle, std::string_view call, Use use) const;

  std::map<Handle, int> descriptors_;
  std::map<Handle, std::string> paths_;
  Handle lastHandle_ = 0;
  bool openat2_ = true;
};

}  // namespace kav
