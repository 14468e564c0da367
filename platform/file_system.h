#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kav {

// 0 on success, otherwise a failure code from 1 to 255.
using IoError = int;
inline constexpr IoError ioOk = 0;

// Failure codes with a fixed meaning.
namespace ioerr {
inline constexpr IoError fileNotFound = 2;
inline constexpr IoError pathNotFound = 3;
inline constexpr IoError noFreeHandle = 4;
inline constexpr IoError accessDenied = 5;
inline constexpr IoError invalidHandle = 6;
inline constexpr IoError notSameDevice = 17;
inline constexpr IoError shortRead = 100;
inline constexpr IoError shortWrite = 101;  // also disk full
inline constexpr IoError writeProtected = 150;
inline constexpr IoError notReady = 152;
inline constexpr IoError otherIo = 162;
}  // namespace ioerr

struct FileStatus {
  bool exists = false;
  bool isDirectory = false;
  bool readOnly = false;  // no write permission bit set at all
};

// The few file operations the data files need. Names are resolved without
// regard to ASCII letter case, component by component; a name that does
// not exist yet is created under the spelling given. A file without any
// write permission bit is read-only, for every user.
class FileSystem {
 public:
  using Handle = int;

  virtual ~FileSystem() = default;

  // Opens an existing file for reading and writing.
  virtual IoError openExisting(const std::string& name, Handle& handle) = 0;
  // Creates a new empty file in the directory of `beside`, under a fresh
  // name, with the permission bits of `beside` when that file exists.
  virtual IoError createTemporary(const std::string& beside, Handle& handle,
                                  std::string& temporaryName) = 0;
  virtual IoError read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& count) = 0;
  virtual IoError write(Handle handle, std::span<const std::uint8_t> bytes,
                        std::size_t& count) = 0;
  virtual IoError sync(Handle handle) = 0;
  virtual IoError close(Handle handle) = 0;
  virtual IoError remove(const std::string& name) = 0;
  // Replaces `to` if it exists.
  virtual IoError rename(const std::string& from, const std::string& to) = 0;
  // Makes creations and renames in the directory of `name` durable.
  virtual IoError syncDirectoryOf(const std::string& name) = 0;
  virtual IoError status(const std::string& name, FileStatus& status) = 0;
};

}  // namespace kav
