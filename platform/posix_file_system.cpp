#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/ascii.h"

namespace kav {

namespace {

// Added to every open here: descriptors are not inherited across exec, and opening a terminal
// device does not make it the controlling terminal.
constexpr int openFlags = O_CLOEXEC | O_NOCTTY;

// Makes a system call again for as long as a signal interrupts it; its
// result otherwise.
template <typename Call>
auto robustly(Call call) {
  // The call must report failure as a negative value with errno set. Any failure but EINTR is
  // handed back with errno untouched, for the caller to translate.
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) {
      return result;
    }
  }
}

// A call's result and the errno it left, read at once, before anything
// else that could change it runs (a name being formed may allocate).
struct Outcome {
  long result;
  int error;
};

template <typename Call>
Outcome attempt(Call call) {
  const long result = robustly(call);
  const int error = errno;
  return {result, error};
}

// Success, or the failure of `call` on `name` with the errno it left.
IoError outcomeOf(const Outcome& outcome, const std::string& name, std::string_view call) {
  return outcome.result >= 0 ? IoError{} : callFailed(name, call, outcome.error);
}

Outcome openAt(int directory, const char* name, int flags, mode_t mode = 0) {
  return attempt([&] { return ::openat(directory, name, flags | openFlags, mode); });
}

// Every name in the directory open as `descriptor`, "." and ".." left
// out; 0 or errno.
int listDescriptor(int descriptor, std::vector<std::string>& names) {
  names.clear();
  if (::lseek(descriptor, 0, SEEK_SET) != 0) {
    return errno;
  }
  alignas(dirent64) std::array<char, 8192> buffer{};
  for (;;) {
    const ssize_t got =
        robustly([&] { return getdents64(descriptor, buffer.data(), buffer.size()); });
    if (got < 0) {
      return errno;
    }
    if (got == 0) {
      return 0;
    }
    for (ssize_t at = 0; at < got;) {
      const char* const record = buffer.data() + at;
      unsigned short length = 0;
      std::memcpy(&length, record + offsetof(dirent64, d_reclen), sizeof length);
      const std::string_view name(record + offsetof(dirent64, d_name));
      if (name != "." && name != "..") {
        names.emplace_back(name);
      }
      at += length;
    }
  }
}

// The first name in byte order that matches `wanted` ignoring case; empty
// when none does or `directory` cannot be listed.
std::string matchIgnoringCase(int directory, std::string_view wanted) {
  const int listing = static_cast<int>(openAt(directory, ".", O_RDONLY | O_DIRECTORY).result);
  if (listing < 0) {
    return {};
  }
  std::vector<std::string> names;
  const int listed = listDescriptor(listing, names);
  ::close(listing);
  std::string match;
  if (listed != 0) {
    return match;
  }
  for (const std::string& name : names) {
    if (equalIgnoringAsciiCase(name, wanted) && (match.empty() || name < match)) {
      match = name;
    }
  }
  return match;
}

// The effective group is tested by itself because getgroups need not include it. When getgroups
// fails, as it does with more than 256 groups, count is -1, the loop does not run and the answer
// is false.
bool inGroups(gid_t group) {
  if (group == getegid()) {
    return true;
  }
  std::array<gid_t, 256> groups{};
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) {
      return true;
    }
  }
  return false;
}

void describe(const struct stat& entry, FileStatus& status) {
  status.exists = true;
  status.isRegular = S_ISREG(entry.st_mode);
  status.readOnly = (entry.st_mode & 0222) == 0;
  status.owner = entry.st_uid;
  status.group = entry.st_gid;
  status.mode = entry.st_mode & 07777;
  status.links = entry.st_nlink;
  status.device = entry.st_dev;
  status.inode = entry.st_ino;
  status.size = entry.st_size > 0 ? static_cast<std::uint64_t>(entry.st_size) : 0;
  // Only root may give a file away; anyone may keep their own.
  const uid_t user = geteuid();
  status.ownerKeepable = user == 0 || (entry.st_uid == user && inGroups(entry.st_gid));
}

// 0 and the status of `name`, a missing name giving ENOENT.
int statusAt(int directory, const std::string& name, FileStatus& status) {
  // Returns the plain errno rather than an IoError so that find can tell a missing name from other
  // failures. An empty name asks about the directory itself.
  status = FileStatus{};
  const char* const asked = name.empty() ? "." : name.c_str();
  struct stat entry {};
  if (::fstatat(directory, asked, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  if (S_ISLNK(entry.st_mode)) {
    // A dangling link exists as a name but leads to nothing that can be used.
    struct stat target {};
    // This second call follows the link, so size of access and identity come from the target. When
    // it fails, the fields other than the two set below keep their defaults.
    const bool leads = ::fstatat(directory, asked, &target, 0) == 0;
    if (leads) {
      describe(target, status);
    }
    status.exists = true;
    status.isSymlink = true;
    return 0;
  }
  describe(entry, status);
  return 0;
}

// An exclusive flock with a time limit; `name` is the file as failures
// name it.
IoError flockWaiting(int descriptor, std::chrono::milliseconds patience, const std::string& name) {
  // flock has no time limit, so the wait polls; how long is the caller's.
  constexpr long pollNanoseconds = 10'000'000;
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(patience).count();
  for (;;) {
    if (robustly([=] { return ::flock(descriptor, LOCK_EX | LOCK_NB); }) == 0) {
      return ioOk;
    }
    const int error = errno;
    switch (error) {
      case EWOULDBLOCK:
        break;
      case ENOLCK:
      case EINVAL:
      case EOPNOTSUPP:
        return {ioerr::noLocking, name, systemCall::lock, error};
      default:
        return callFailed(name, systemCall::lock, error);
    }
    if (left <= 0) {
      return lockHeldElsewhere(name);
    }
    const long step = static_cast<long>(std::min<long long>(left, pollNanoseconds));
    const timespec slice{0, step};
    left -= step;
    // Unlike most calls, a sleep is cut short by any signal, SA_RESTART
    // or not, so a break is seen at once.
    if (::nanosleep(&slice, nullptr) != 0) {
      return lockHeldElsewhere(name);
    }
  }
}

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  for (const auto& [handle, descriptor] : descriptors_) {
    ::close(descriptor);
  }
}

FileSystem::Handle PosixFileSystem::adopt(int descriptor, std::string path) {
  try {
    do {
      lastHandle_ = lastHandle_ == INT_MAX ? 1 : lastHandle_ + 1;
    } while (descriptors_.contains(lastHandle_));
    paths_[lastHandle_] = std::move(path);
    descriptors_.emplace(lastHandle_, descriptor);
  } catch (...) {
    paths_.erase(lastHandle_);
    ::close(descriptor);
    throw;
  }
  return lastHandle_;
}

int PosixFileSystem::descriptorOf(Handle handle) const {
  const auto found = descriptors_.find(handle);
  return found == descriptors_.end() ? -1 : found->second;
}

std::string PosixFileSystem::nameOf(Handle handle) const {
  const auto found = paths_.find(handle);
  return found == paths_.end() ? std::string() : pathIn(found->second, "");
}

std::string PosixFileSystem::nameIn(Handle directory, const std::string& name) const {
  const auto found = paths_.find(directory);
  return pathIn(found == paths_.end() ? std::string() : found->second, name);
}

template <typename Use>
IoError PosixFileSystem::withDescriptor(Handle handle, std::string_view call, Use use) const {
  const int descriptor = descriptorOf(handle);
  return descriptor < 0 ? callFailed({}, call, EBADF) : use(descriptor);
}

namespace {

// The directory `asked` component by component, where a component does
// not exist as given; the components on the way need only be searchable,
// so they are opened as paths. A descriptor, or -1 and `failure` its errno.
int openByComponents(const std::string& asked, int& failure) {
  Outcome opened = openAt(AT_FDCWD, asked.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY);
  int descriptor = static_cast<int>(opened.result);
  failure = opened.error;
  std::size_t start = 0;
  while (descriptor >= 0 && start < asked.size()) {
    const std::size_t slash = std::min(asked.find('/', start), asked.size());
    std::string component = asked.substr(start, slash - start);
    start = slash + 1;
    if (component.empty() || component == ".") {
      continue;
    }
    const auto openComponent = [&] {
      return openAt(descriptor, component.c_str(), O_PATH | O_DIRECTORY);
    };
    Outcome next = openComponent();
    if (next.result < 0 && next.error == ENOENT && component != "..") {
      component = matchIgnoringCase(descriptor, component);
      next = component.empty() ? Outcome{-1, ENOENT} : openComponent();
    }
    ::close(descriptor);
    descriptor = static_cast<int>(next.result);
    failure = next.error;
  }
  if (descriptor < 0) {
    return -1;
  }
  // Listing, locking and syncing need the directory open for reading.
  const Outcome readable = openAt(descriptor, ".", O_RDONLY | O_DIRECTORY);
  ::close(descriptor);
  failure = readable.error;
  return static_cast<int>(readable.result);
}

}  // namespace

IoError PosixFileSystem::openDirectory(const std::string& path, Handle& directory) {
  directory = -1;
  const std::string asked = path.empty() ? "." : path;
  // Usually every component exists as given: one call.
  const Outcome opened = openAt(AT_FDCWD, asked.c_str(), O_RDONLY | O_DIRECTORY);
  int descriptor = static_cast<int>(opened.result);
  int failure = opened.error;
  if (descriptor < 0 && failure == ENOENT) {
    descriptor = openByComponents(asked, failure);
  }
  if (descriptor < 0) {
    IoError error = callFailed(pathIn(path, ""), systemCall::open, failure);
    // A directory that is not there is a path not found.
    if (failure == ENOENT) {
      error.code = ioerr::pathNotFound;
    }
    return error;
  }
  directory = adopt(descriptor, path);
  return ioOk;
}

IoError PosixFileSystem::find(Handle directory, const std::string& name, Entry& entry) {
  entry = Entry{name, {}};
  return withDescriptor(directory, systemCall::stat, [&](int descriptor) -> IoError {
    int error = statusAt(descriptor, name, entry.status);
    if (error == ENOENT) {
      const std::string match = matchIgnoringCase(descriptor, name);
      if (match.empty()) {
        return ioOk;
      }
      entry.name = match;
      error = statusAt(descriptor, match, entry.status);
      if (error == ENOENT) {
        entry.name = name;
        return ioOk;
      }
    }
    return error == 0 ? IoError{}
                      : callFailed(nameIn(directory, entry.name), systemCall::stat, error);
  });
}

IoError PosixFileSystem::list(Handle directory, std::vector<std::string>& names) {
  names.clear();
  return withDescriptor(directory, systemCall::list, [&](int descriptor) {
    const int error = listDescriptor(descriptor, names);
    return error == 0 ? IoError{} : callFailed(nameOf(directory), systemCall::list, error);
  });
}

bool PosixFileSystem::writable(Handle directory) {
  const int descriptor = descriptorOf(directory);
  // AT_EACCESS makes the check use the effective ids, as real file operations do; by default
  // faccessat uses the real ones.
  return descriptor >= 0 && ::faccessat(descriptor, ".", W_OK, AT_EACCESS) == 0;
}

IoError PosixFileSystem::lock(Handle file, std::chrono::milliseconds patience) {
  return withDescriptor(file, systemCall::lock, [this, file, patience](int descriptor) {
    return flockWaiting(descriptor, patience, nameOf(file));
  });
}

IoError PosixFileSystem::openFile(Handle directory, const std::string& name, Handle& file) {
  return openRegular(directory, name, O_RDWR, file);
}

IoError PosixFileSystem::openFileForReading(Handle directory, const std::string& name,
                                            Handle& file) {
  return openRegular(directory, name, O_RDONLY, file);
}

IoError PosixFileSystem::openRegular(Handle directory, const std::string& name, int flags,
                                     Handle& file) {
  file = -1;
  return withDescriptor(directory, systemCall::open, [&](int base) -> IoError {
    std::string path = nameIn(directory, name);
    // Non-blocking, so that a FIFO, a serial line or a file under another's
    // lease never holds up the open; only a regular file is then kept, and
    // reads and writes on it wait as usual.
    const Outcome opened = openAt(base, name.empty() ? "." : name.c_str(), flags | O_NONBLOCK);
    const int descriptor = static_cast<int>(opened.result);
    if (descriptor < 0) {
      // ELOOP from O_NOFOLLOW: the name is a symbolic link, refused as such.
      return opened.error == ELOOP && (flags & O_NOFOLLOW) != 0
                 ? IoError(ioerr::accessDenied, path, systemCall::open, ELOOP)
                 : callFailed(path, systemCall::open, opened.error);
    }
    struct stat entry {};
    IoError error;
    if (const Outcome stated = attempt([&] { return ::fstat(descriptor, &entry); });
        stated.result != 0) {
      error = callFailed(path, systemCall::stat, stated.error);
    } else if (!S_ISREG(entry.st_mode)) {
      error = notRegularFile(path);
    } else if (const Outcome blocking = attempt([&] {
                 const int status = ::fcntl(descriptor, F_GETFL);
                 return status < 0 ? status : ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
               });
               blocking.result != 0) {
      error = callFailed(path, systemCall::open, blocking.error);
    }
    if (error) {
      ::close(descriptor);
      return error;
    }
    file = adopt(descriptor, std::move(path));
    return ioOk;
  });
}

IoError PosixFileSystem::openFileNoFollow(Handle directory, const std::string& name, Handle& file) {
  return openRegular(directory, name, O_RDWR | O_NOFOLLOW, file);
}

IoError PosixFileSystem::createFile(Handle directory, const std::string& name, std::uint32_t mode,
                                    Handle& file) {
  file = -1;
  return withDescriptor(directory, systemCall::open, [&](int base) -> IoError {
    std::string path = nameIn(directory, name);
    const Outcome created = openAt(base, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW,
                                   static_cast<mode_t>(mode));
    const int descriptor = static_cast<int>(created.result);
    if (descriptor < 0) {
      return callFailed(path, systemCall::open, created.error);
    }
    file = adopt(descriptor, std::move(path));
    return ioOk;
  });
}

IoError PosixFileSystem::openForAppend(Handle directory, const std::string& name,
                                       std::uint32_t mode, Handle& file, bool& created,
                                       std::uint64_t& size) {
  file = -1;
  created = false;
  size = 0;
  return withDescriptor(directory, systemCall::open, [&](int base) -> IoError {
    std::string path = nameIn(directory, name);
    // Non-blocking, so that a FIFO or a device never holds up the open.
    constexpr int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK;
    Outcome opened = openAt(base, name.c_str(), flags);
    if (opened.result < 0 && opened.error == ENOENT) {
      opened = openAt(base, name.c_str(), flags | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
      created = opened.result >= 0;
    }
    const int descriptor = static_cast<int>(opened.result);
    if (descriptor < 0) {
      // ELOOP: the name is a symbolic link.
      return opened.error == ELOOP ? IoError(ioerr::accessDenied, path, systemCall::open, ELOOP)
                                   : callFailed(path, systemCall::open, opened.error);
    }
    struct stat entry {};
    IoError error;
    if (const Outcome stated = attempt([&] { return ::fstat(descriptor, &entry); });
        stated.result != 0) {
      error = callFailed(path, systemCall::stat, stated.error);
    } else if (!S_ISREG(entry.st_mode) || entry.st_nlink != 1) {
      error = notRegularFile(path);
    }
    if (error) {
      ::close(descriptor);
      created = false;
      return error;
    }
    size = static_cast<std::uint64_t>(entry.st_size);
    file = adopt(descriptor, std::move(path));
    return ioOk;
  });
}

IoError PosixFileSystem::statusOf(Handle file, FileStatus& status) {
  status = FileStatus{};
  return withDescriptor(file, systemCall::stat, [this, file, &status](int descriptor) -> IoError {
    struct stat entry {};
    if (const Outcome stated = attempt([&] { return ::fstat(descriptor, &entry); });
        stated.result != 0) {
      return callFailed(nameOf(file), systemCall::stat, stated.error);
    }
    describe(entry, status);
    return ioOk;
  });
}

IoError PosixFileSystem::setIdentity(Handle file, const FileStatus& like) {
  return withDescriptor(file, systemCall::chown, [this, file, &like](int descriptor) {
    if (like.owner != geteuid() || like.group != getegid()) {
      const Outcome owned = attempt([&] { return ::fchown(descriptor, like.owner, like.group); });
      if (owned.result != 0) {
        return callFailed(nameOf(file), systemCall::chown, owned.error);
      }
    }
    // After the owner: a change of owner clears the set-id bits.
    return outcomeOf(attempt([&] { return ::fchmod(descriptor, like.mode & 07777); }), nameOf(file),
                     systemCall::chmod);
  });
}

IoError PosixFileSystem::readAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                                std::size_t& count) {
  count = 0;
  return withDescriptor(file, systemCall::read, [&](int descriptor) -> IoError {
    while (count < buffer.size()) {
      const Outcome done = attempt([&] {
        return ::pread(descriptor, buffer.data() + count, buffer.size() - count,
                       static_cast<off_t>(offset + count));
      });
      if (done.result < 0) {
        return callFailed(nameOf(file), systemCall::read, done.error);
      }
      if (done.result == 0) {
        break;
      }
      count += static_cast<std::size_t>(done.result);
    }
    return ioOk;
  });
}

IoError PosixFileSystem::writeAt(Handle file, std::uint64_t offset,
                                 std::span<const std::uint8_t> bytes, std::size_t& count) {
  count = 0;
  return withDescriptor(file, systemCall::write, [&](int descriptor) -> IoError {
    while (count < bytes.size()) {
      const Outcome done = attempt([&] {
        return ::pwrite(descriptor, bytes.data() + count, bytes.size() - count,
                        static_cast<off_t>(offset + count));
      });
      if (done.result < 0) {
        return callFailed(nameOf(file), systemCall::write, done.error);
      }
      if (done.result == 0) {
        return partlyWritten(nameOf(file));
      }
      count += static_cast<std::size_t>(done.result);
    }
    return ioOk;
  });
}

IoError PosixFileSystem::truncate(Handle file, std::uint64_t size) {
  return withDescriptor(file, systemCall::truncate, [this, file, size](int descriptor) {
    return outcomeOf(attempt([&] { return ::ftruncate(descriptor, static_cast<off_t>(size)); }),
                     nameOf(file), systemCall::truncate);
  });
}

IoError PosixFileSystem::sync(Handle handle) {
  return withDescriptor(handle, systemCall::sync, [this, handle](int descriptor) -> IoError {
    const Outcome synced = attempt([descriptor] { return ::fsync(descriptor); });
    // EINVAL: a file system that cannot sync this; nothing more to do.
    if (synced.result == 0 || synced.error == EINVAL) {
      return ioOk;
    }
    return callFailed(nameOf(handle), systemCall::sync, synced.error);
  });
}

IoError PosixFileSystem::close(Handle handle) {
  const auto found = descriptors_.find(handle);
  if (found == descriptors_.end()) {
    return callFailed({}, systemCall::close, EBADF);
  }
  const int descriptor = found->second;
  const std::string name = nameOf(handle);
  descriptors_.erase(found);
  paths_.erase(handle);
  // Linux releases the descriptor even when close is interrupted, and
  // durability is the business of sync.
  const int closed = ::close(descriptor);
  const int error = errno;
  if (closed != 0 && error != EINTR) {
    return callFailed(name, systemCall::close, error);
  }
  return ioOk;
}

IoError PosixFileSystem::link(Handle directory, const std::string& from, const std::string& to) {
  return withDescriptor(directory, systemCall::link, [&](int descriptor) {
    const Outcome linked =
        attempt([&] { return ::linkat(descriptor, from.c_str(), descriptor, to.c_str(), 0); });
    if (linked.result == 0) {
      return IoError{};
    }
    IoError error = callFailed(nameIn(directory, from), systemCall::link, linked.error);
    if (linked.error == EMLINK || linked.error == EOPNOTSUPP) {
      error.code = ioerr::accessDenied;  // refused, as EPERM is: no link here
    }
    return error;
  });
}

IoError PosixFileSystem::rename(Handle directory, const std::string& from, const std::string& to) {
  return withDescriptor(directory, systemCall::rename, [&](int descriptor) {
    return outcomeOf(
        attempt([&] { return ::renameat(descriptor, from.c_str(), descriptor, to.c_str()); }),
        nameIn(directory, to), systemCall::rename);
  });
}

IoError PosixFileSystem::remove(Handle directory, const std::string& name) {
  return withDescriptor(directory, systemCall::remove, [&](int descriptor) {
    return outcomeOf(attempt([&] { return ::unlinkat(descriptor, name.c_str(), 0); }),
                     nameIn(directory, name), systemCall::remove);
  });
}

// Directories opened through no symbolic link, for a path that a user
// gives and the programs write into.

namespace {

// openat2 with RESOLVE_NO_SYMLINKS: the descriptor, or -1 and errno; ELOOP
// for a link on the way, ENOSYS or EPERM where the kernel or a filter of
// system calls does not have the call.
int openThroughNoLink(const std::string& path) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | openFlags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(
      robustly([&] { return ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how); }));
}

// The same a component at a time: each opened as a path with O_NOFOLLOW,
// under which a link is no directory.
int openStepsThroughNoLink(const std::string& path) {
  Outcome step = openAt(AT_FDCWD, path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY);
  int descriptor = static_cast<int>(step.result);
  int error = step.error;
  std::size_t start = 0;
  while (descriptor >= 0 && start < path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string component = path.substr(start, slash - start);
    start = slash + 1;
    if (component.empty() || component == ".") {
      continue;
    }
    step = openAt(descriptor, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
    error = step.error;
    struct stat entry {};
    if (step.result < 0 && error == ENOTDIR &&
        ::fstatat(descriptor, component.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(entry.st_mode)) {
      error = ELOOP;
    }
    ::close(descriptor);
    descriptor = static_cast<int>(step.result);
  }
  if (descriptor >= 0) {
    step = openAt(descriptor, ".", O_RDONLY | O_DIRECTORY);
    error = step.error;
    ::close(descriptor);
    descriptor = static_cast<int>(step.result);
  }
  errno = error;
  return descriptor;
}

}  // namespace

IoError PosixFileSystem::openDirectoryNoFollow(const std::string& path, Handle& directory) {
  directory = -1;
  const std::string asked = path.empty() ? "." : path;
  int descriptor = -1;
  errno = ENOSYS;
  if (openat2_) {
    descriptor = openThroughNoLink(asked);
  }
  if (descriptor < 0 && (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG)) {
    descriptor = openStepsThroughNoLink(asked);
  }
  if (descriptor < 0) {
    if (errno == ELOOP) {
      return symlinkOnTheWay(pathIn(path, ""));
    }
    IoError error = callFailed(pathIn(path, ""), systemCall::open, errno);
    if (errno == ENOENT) {
      error.code = ioerr::pathNotFound;
    }
    return error;
  }
  directory = adopt(descriptor, path);
  return ioOk;
}

}  // namespace kav
