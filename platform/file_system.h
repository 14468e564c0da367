#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kav {

// The one error of the programs, for refusals and warnings alike: success
// (code 0), or the failure code from 1 to 255 that the programs report and
// what failed, taken at the failing call before anything else runs: the
// file as named, the system call and its errno, or, for a refusal that is
// no system call's, our own reason. `step` is the step of the error
// location where a program met it, once it says so (at()).
struct IoError {
  int code = 0;
  std::string name;  // the directory as it was given plus the file's name
  std::string_view call;
  int systemError = 0;  // errno
  std::string_view reason;
  std::uint16_t step = 0;

  IoError() = default;
  // A bare code, which says no more than the code does.
  IoError(int failureCode) : code(failureCode) {}  // NOLINT(google-explicit-constructor)
  IoError(int failureCode, std::string file, std::string_view failedCall, int error,
          std::string_view why = {})
      : code(failureCode),
        name(std::move(file)),
        call(failedCall),
        systemError(error),
        reason(why) {}

  explicit operator bool() const { return code != 0; }
  friend bool operator==(const IoError& error, int failureCode) {
    return error.code == failureCode;
  }
  // The same failure, met at the step `where`.
  IoError at(std::uint16_t where) && {
    step = where;
    return std::move(*this);
  }
  IoError at(std::uint16_t where) const& {
    IoError error = *this;
    error.step = where;
    return error;
  }
};

inline constexpr int ioOk = 0;

// Failure codes with a fixed meaning.
namespace ioerr {
inline constexpr int fileNotFound = 2;
inline constexpr int pathNotFound = 3;
inline constexpr int noFreeHandle = 4;
inline constexpr int accessDenied = 5;
inline constexpr int invalidHandle = 6;
inline constexpr int notSameDevice = 17;
inline constexpr int lockBusy = 33;  // another run holds the lock
inline constexpr int shortRead = 100;
inline constexpr int shortWrite = 101;  // also disk full
inline constexpr int writeProtected = 150;
inline constexpr int notReady = 152;
inline constexpr int otherIo = 162;
// The file system has no locks; never the code of a runtime error.
inline constexpr int noLocking = 254;
}  // namespace ioerr

// The system calls as the causes name them, one per operation where the
// test doubles stand in for the calls.
namespace systemCall {
inline constexpr std::string_view open = "open";
inline constexpr std::string_view stat = "stat";
inline constexpr std::string_view list = "getdents64";
inline constexpr std::string_view lock = "flock";
inline constexpr std::string_view chown = "fchown";
inline constexpr std::string_view chmod = "fchmod";
inline constexpr std::string_view read = "read";
inline constexpr std::string_view write = "write";
inline constexpr std::string_view truncate = "ftruncate";
inline constexpr std::string_view sync = "fsync";
inline constexpr std::string_view close = "close";
inline constexpr std::string_view link = "link";
inline constexpr std::string_view rename = "rename";
inline constexpr std::string_view remove = "unlink";
}  // namespace systemCall

// The failure code for an errno value on its own.
int failureCodeOf(int systemError);
// A call that failed with errno `systemError`, its code from that.
IoError callFailed(std::string name, std::string_view call, int systemError);
// Another run holds the lock on the file `name`.
IoError lockHeldElsewhere(std::string name);
// Opened, `name` proved to be no regular file.
IoError notRegularFile(std::string name);
// The path `name` leads through a symbolic link, which was not followed.
IoError symlinkOnTheWay(std::string name);
// `name` left alone by a rule of ours, no system call's: `why` says which.
IoError refused(std::string name, std::string_view why);
// A write to `name` that took fewer bytes than it was given.
IoError partlyWritten(std::string name);
// The name of `file` in the directory given as `directory` ("" is the
// current one); the directory itself for an empty `file`.
std::string pathIn(const std::string& directory, const std::string& file);
// "NAME: CALL: what", errno's text or the reason; empty for a bare code.
std::string describe(const IoError& error);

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
  std::uint64_t size = 0;  // of a regular file, in bytes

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

  // A failure names the file as the path of its directory, as given to
  // openDirectory, plus its name; a rename names its target, a link its
  // source: the data file, not the temporary one.
  //
  // Opens the directory `path` ("" is the current one). A component that
  // does not exist as given may be found under another ASCII case (see
  // the implementation for which when several match).
  virtual IoError openDirectory(const std::string& path, Handle& directory) = 0;
  // Opens the directory `path` exactly as given, following no symbolic
  // link in any of its components: a path that leads through one is
  // refused with accessDenied, so a user who may write a directory on the
  // way cannot send the caller elsewhere by swapping a component for a
  // link. For a path that the user gives and these programs write into.
  virtual IoError openDirectoryNoFollow(const std::string& path, Handle& directory) = 0;
  // The entry `name` of `directory`, as given or else in another case;
  // a name found nowhere keeps the given spelling and does not exist.
  virtual IoError find(Handle directory, const std::string& name, Entry& entry) = 0;
  virtual IoError list(Handle directory, std::vector<std::string>& names) = 0;
  // True when this process may create and remove names in `directory`.
  virtual bool writable(Handle directory) = 0;
  // Exclusive advisory lock on the open file `file`, held until it is
  // closed. Whoever can open a file can lock it, so the caller chooses a
  // file that only those it waits for can open. When another holds it,
  // waits at most `patience` (less if a signal comes) and gives lockBusy;
  // how long to wait in all is the caller's choice. noLocking where the
  // file system has no locks.
  virtual IoError lock(Handle file, std::chrono::milliseconds patience) = 0;

  // Opens an existing regular file for reading and writing, through a
  // symbolic link, where the permissions allow. Anything else is refused
  // without waiting.
  virtual IoError openFile(Handle directory, const std::string& name, Handle& file) = 0;
  // The same for reading only: a file without write permission opens too.
  virtual IoError openFileForReading(Handle directory, const std::string& name, Handle& file) = 0;
  // As openFile, but never through a symbolic link: a name that is one is
  // refused (accessDenied). For the files the programs keep for themselves.
  virtual IoError openFileNoFollow(Handle directory, const std::string& name, Handle& file) = 0;
  // A new empty file with the permission bits `mode` less the umask; never
  // through a symbolic link, which exists as a name.
  virtual IoError createFile(Handle directory, const std::string& name, std::uint32_t mode,
                             Handle& file) = 0;
  // Opens `name` for appending, not through a symbolic link, reading
  // allowed; a missing one is created with `mode` less the umask
  // (`created` says so). Only a regular file with one name is kept, anything
  // else refused with accessDenied. `size` is the file's length at the open.
  virtual IoError openForAppend(Handle directory, const std::string& name, std::uint32_t mode,
                                Handle& file, bool& created, std::uint64_t& size) = 0;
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
