#pragma once

#include <map>
#include <string>

#include "platform/file_system.h"

namespace kav {

// The failure code for an errno value on its own. ENOENT gives
// fileNotFound here; the operations on names turn it into pathNotFound
// when a directory on the way is missing.
//
//   ENOENT                                     2
//   ENOTDIR ENAMETOOLONG ELOOP                 3
//   EMFILE ENFILE                              4
//   EACCES EPERM EISDIR EEXIST ENOTEMPTY
//   EBUSY ETXTBSY                              5
//   EBADF                                      6
//   EXDEV                                      17
//   ENOSPC EDQUOT EFBIG                        101
//   EROFS                                      150
//   ENXIO ENODEV ENOMEDIUM                     152
//   EIO and every other value                  162
IoError ioErrorFromErrno(int error);

// The file system of the machine, with the name rules of the data files:
// '/' separates components, every component is looked up without regard
// to ASCII case, and a file without any write bit is read-only even for
// root. Handles are numbers of this object, never reused while it lives;
// the descriptors behind them are closed at the latest when it goes.
class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;
  ~PosixFileSystem() override;

  IoError openExisting(const std::string& name, Handle& handle) override;
  IoError createTemporary(const std::string& beside, Handle& handle,
                          std::string& temporaryName) override;
  IoError read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& count) override;
  IoError write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& count) override;
  IoError sync(Handle handle) override;
  IoError close(Handle handle) override;
  IoError remove(const std::string& name) override;
  IoError rename(const std::string& from, const std::string& to) override;
  IoError syncDirectoryOf(const std::string& name) override;
  IoError status(const std::string& name, FileStatus& status) override;

 private:
  Handle adopt(int descriptor);
  int descriptorOf(Handle handle) const;  // -1 for a handle not open here

  std::map<Handle, int> descriptors_;
  Handle lastHandle_ = 0;
};

}  // namespace kav
