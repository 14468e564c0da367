#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
inline constexpr IoError lockBusy = 33;  // another run holds the data directory
inline constexpr IoError shortRead = 100;
inline constexpr IoError shortWrite = 101;  // also disk full
inline constexpr IoError writeProtected = 150;
inline constexpr IoError notReady = 152;
inline constexpr IoError otherIo = 162;
// The file system has no locks; never the code of a runtime error.
inline constexpr IoError noLocking = 254;
}  // namespace ioerr

// What a name in a directory stands for.
struct FileStatus {
  bool exists = false;
  bool isSymlink = false;  // the name itself; the rest is about what it leads to
  bool isRegular = false;
  bool readOnly = false;       // no write permission bit set at all
  bool ownerKeepable = false;  // a file this run creates can be given its owner and group
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // permission bits
  std::uint64_t links = 0;
  std::uint64_t device = 0;  // with `inode`: the same file under two names
  std::uint64_t inode = 0;

  bool sameFileAs(const FileStatus& other) const {
    return exists && other.exists && device == other.device && inode == other.inode;
  }
};

// A name found in a directory: its spelling there, and what it is.
struct Entry {
  std::string name;
  FileStatus status;
};

// The file operations the data files need, on one open directory and the
// names in it, as the system does them: its permissions, not the rules of
// the data files (such as a read-only file that even root leaves alone).
// Files and directories alike are handles of this object.
class FileSystem {
 public:
  using Handle = int;

  virtual ~FileSystem() = default;

  // Opens the directory `path` ("" is the current one). A component that
  // does not exist as given may be found under another ASCII case (see
  // the implementation for which when several match).
  virtual IoError openDirectory(const std::string& path, Handle& directory) = 0;
  // The entry `name` of `directory`, as given or else in another case;
  // a name found nowhere keeps the given spelling and does not exist.
  virtual IoError find(Handle directory, const std::string& name, Entry& entry) = 0;
  virtual IoError list(Handle directory, std::vector<std::string>& names) = 0;
  // True when this process may create and remove names in `directory`.
  virtual bool writable(Handle directory) = 0;
  // Exclusive advisory lock on `directory`, held until it is closed. When
  // another holds it, waits at most `patience` (less if a signal comes)
  // and gives lockBusy; how long to wait in all is the caller's choice.
  // noLocking where the file system has no locks.
  virtual IoError lock(Handle directory, std::chrono::milliseconds patience) = 0;

  // Opens an existing regular file for reading and writing, through a
  // symbolic link, where the permissions allow. Anything else is refused
  // without waiting.
  virtual IoError openFile(Handle directory, const std::string& name, Handle& file) = 0;
  // As openFile, but never through a symbolic link: a name that is one is
  // refused (accessDenied). For the files the programs keep for themselves.
  virtual IoError openFileNoFollow(Handle directory, const std::string& name, Handle& file) = 0;
  // A new empty file with the permission bits `mode` less the umask; never
  // through a symbolic link, which exists as a name.
  virtual IoError createFile(Handle directory, const std::string& name, std::uint32_t mode,
                             Handle& file) = 0;
  // What the open `file` is now, whatever became of its names: checked
  // after opening, it leaves no time between the check and the use.
  virtual IoError statusOf(Handle file, FileStatus& status) = 0;
  // Owner, group and permission bits as in `like`; the permission bits
  // are not narrowed by the umask.
  virtual IoError setIdentity(Handle file, const FileStatus& like) = 0;
  virtual IoError readAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                         std::size_t& count) = 0;
  virtual IoError writeAt(Handle file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                          std::size_t& count) = 0;
  virtual IoError truncate(Handle file, std::uint64_t size) = 0;
  // A file's content, or a directory's entries, made durable.
  virtual IoError sync(Handle handle) = 0;
  virtual IoError close(Handle handle) = 0;

  // A second name `to` for the file `from`; the link itself, not its target.
  virtual IoError link(Handle directory, const std::string& from, const std::string& to) = 0;
  // Replaces `to` if it exists.
  virtual IoError rename(Handle directory, const std::string& from, const std::string& to) = 0;
  virtual IoError remove(Handle directory, const std::string& name) = 0;
};

}  // namespace kav
