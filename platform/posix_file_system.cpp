/*
 * Carries out file operations through Linux system calls, mostly relative to an open directory,
 * and turns errno into IoError codes. Callers hold handle numbers: adopt enters a new descriptor
 * in descriptors_, withDescriptor looks it up for an operation, and close drops it. Only
 * openDirectory and find match names without regard to case; the other methods take a name exactly
 * as given, so one of uncertain spelling has to go through find first. Reads and writes carry
 * their own offset, so they neither use nor move a file position.
 */
#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// The failure code for an errno value on its own.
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
IoError ioErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ioerr::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ioerr::pathNotFound;
    case EMFILE:
    case ENFILE:
      return ioerr::noFreeHandle;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return ioerr::accessDenied;
    case EBADF:
      return ioerr::invalidHandle;
    case EXDEV:
      return ioerr::notSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ioerr::shortWrite;
    case EROFS:
      return ioerr::writeProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return ioerr::notReady;
    default:
      return ioerr::otherIo;
  }
}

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

// Reads errno, so the result must come straight from the system call, with nothing in between that
// could change errno.
IoError codeOf(long result) { return result >= 0 ? ioOk : ioErrorFromErrno(errno); }

int openAtRetrying(int directory, const char* name, int flags, mode_t mode = 0) {
  return robustly([&] { return ::openat(directory, name, flags | openFlags, mode); });
}

// Every name in the directory open as `descriptor`, "." and ".." left out.
IoError listDescriptor(int descriptor, std::vector<std::string>& names) {
  names.clear();
  // The read position belongs to the open directory and stays at the end after a listing; without
  // this rewind a second listing through the same handle would come back empty.
  if (::lseek(descriptor, 0, SEEK_SET) != 0) {
    return ioErrorFromErrno(errno);
  }
  alignas(dirent64) std::array<char, 8192> buffer{};
  for (;;) {
    const ssize_t got =
        robustly([&] { return getdents64(descriptor, buffer.data(), buffer.size()); });
    // Names from earlier rounds stay in the list on failure, so it is complete only when ioOk is
    // returned.
    if (got < 0) {
      return ioErrorFromErrno(errno);
    }
    if (got == 0) {
      return ioOk;
    }
    // Records vary in length and each tells its own: with lengths of 24 and 32, the second starts
    // at byte 24 and the third at 56. The length is copied out because the buffer holds plain
    // characters, not dirent64 objects.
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
  // Opening "." anew gives a descriptor that can be listed even when `directory` was opened with
  // O_PATH, and leaves the read position of the caller's descriptor alone.
  const int listing = openAtRetrying(directory, ".", O_RDONLY | O_DIRECTORY);
  if (listing < 0) {
    return {};
  }
  std::vector<std::string> names;
  const IoError listed = listDescriptor(listing, names);
  ::close(listing);
  std::string match;
  if (listed != ioOk) {
    return match;
  }
  for (const std::string& name : names) {
    // The kernel returns names in no useful order, so the smallest is kept along the way: with
    // "ReadMe" and "README" present, "readme" finds "README", as 'E' sorts before 'e'.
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
  // Tells whether nobody has a write bit, not whether this process may write: 0444 is read-only,
  // 0644 is not, whoever owns the file.
  status.readOnly = (entry.st_mode & 0222) == 0;
  status.owner = entry.st_uid;
  status.group = entry.st_gid;
  status.mode = entry.st_mode & 07777;
  status.links = entry.st_nlink;
  status.device = entry.st_dev;
  status.inode = entry.st_ino;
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

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  for (const auto& [handle, descriptor] : descriptors_) {
    ::close(descriptor);
  }
}

// Owns the descriptor from the moment of the call: if the map cannot take it, it is closed before
// the exception goes on, so callers have nothing to release.
FileSystem::Handle PosixFileSystem::adopt(int descriptor) {
  try {
    do {
      // Counting starts at 1 and returns there after INT_MAX, skipping numbers still open, so 0
      // and -1 never name an open handle.
      lastHandle_ = lastHandle_ == INT_MAX ? 1 : lastHandle_ + 1;
    } while (descriptors_.contains(lastHandle_));
    descriptors_.emplace(lastHandle_, descriptor);
  } catch (...) {
    ::close(descriptor);
    throw;
  }
  return lastHandle_;
}

int PosixFileSystem::descriptorOf(Handle handle) const {
  const auto found = descriptors_.find(handle);
  return found == descriptors_.end() ? -1 : found->second;
}

// `use` runs only with a descriptor that is open here and supplies the result; an unknown handle
// ends in invalidHandle without a system call.
template <typename Use>
IoError PosixFileSystem::withDescriptor(Handle handle, Use use) const {
  const int descriptor = descriptorOf(handle);
  return descriptor < 0 ? ioerr::invalidHandle : use(descriptor);
}

IoError PosixFileSystem::openDirectory(const std::string& path, Handle& directory) {
  directory = -1;
  const std::string asked = path.empty() ? "." : path;
  // Usually every component exists as given: one call.
  int descriptor = openAtRetrying(AT_FDCWD, asked.c_str(), O_RDONLY | O_DIRECTORY);
  // Only a missing component is worth the slow walk; other failures, such as a refused permission,
  // are reported as they are.
  if (descriptor < 0 && errno == ENOENT) {
    // Component by component; the components on the way need only be
    // searchable, so they are opened as paths.
    descriptor = openAtRetrying(AT_FDCWD, asked.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY);
    std::size_t start = 0;
    while (descriptor >= 0 && start < asked.size()) {
      // For "Data/logs", start goes from 0 to 5 to 10, past the size of 9, which ends the loop.
      // Leading, doubled and trailing slashes give empty components, skipped below.
      const std::size_t slash = std::min(asked.find('/', start), asked.size());
      std::string component = asked.substr(start, slash - start);
      start = slash + 1;
      if (component.empty() || component == ".") {
        continue;
      }
      int next = openAtRetrying(descriptor, component.c_str(), O_PATH | O_DIRECTORY);
      if (next < 0 && errno == ENOENT && component != "..") {
        component = matchIgnoringCase(descriptor, component);
        next = component.empty()
                   ? -1
                   : openAtRetrying(descriptor, component.c_str(), O_PATH | O_DIRECTORY);
        // No open was tried in this case, and the listing may have left another value in errno,
        // which is read after the loop.
        if (component.empty()) {
          errno = ENOENT;
        }
      }
      // Closing the parent may change errno, so the outcome of opening `next` is kept across it.
      const int error = errno;
      ::close(descriptor);
      descriptor = next;
      errno = error;
    }
    if (descriptor >= 0) {
      // Listing, locking and syncing need the directory open for reading.
      const int readable = openAtRetrying(descriptor, ".", O_RDONLY | O_DIRECTORY);
      const int error = errno;
      ::close(descriptor);
      descriptor = readable;
      errno = error;
    }
  }
  if (descriptor < 0) {
    // What is missing here is a directory on the path, hence code 3 instead of the 2 that ENOENT
    // gives elsewhere.
    return errno == ENOENT ? ioerr::pathNotFound : ioErrorFromErrno(errno);
  }
  directory = adopt(descriptor);
  return ioOk;
}

// A missing name is no failure: the result is ioOk with status.exists false and the name as asked.
// Otherwise entry.name holds the spelling found on disk, to be used in later calls.
IoError PosixFileSystem::find(Handle directory, const std::string& name, Entry& entry) {
  entry = Entry{name, {}};
  return withDescriptor(directory, [&](int descriptor) {
    int error = statusAt(descriptor, name, entry.status);
    if (error == ENOENT) {
      const std::string match = matchIgnoringCase(descriptor, name);
      if (match.empty()) {
        return ioOk;
      }
      entry.name = match;
      error = statusAt(descriptor, match, entry.status);
      // The match can vanish between the listing and this look; the entry then goes back to the
      // name asked for.
      if (error == ENOENT) {
        entry.name = name;
        return ioOk;
      }
    }
    return error == 0 ? ioOk : ioErrorFromErrno(error);
  });
}

IoError PosixFileSystem::list(Handle directory, std::vector<std::string>& names) {
  names.clear();
  return withDescriptor(directory,
                        [&](int descriptor) { return listDescriptor(descriptor, names); });
}

bool PosixFileSystem::writable(Handle directory) {
  const int descriptor = descriptorOf(directory);
  // AT_EACCESS makes the check use the effective ids, as real file operations do; by default
  // faccessat uses the real ones.
  return descriptor >= 0 && ::faccessat(descriptor, ".", W_OK, AT_EACCESS) == 0;
}

IoError PosixFileSystem::lock(Handle directory, std::chrono::milliseconds patience) {
  return withDescriptor(directory, [patience](int descriptor) {
    // flock has no time limit, so the wait polls; how long is the caller's.
    constexpr long pollNanoseconds = 10'000'000;
    // A patience of 25 ms sleeps 10, 10 and 5 ms and tries four times, the last after the final
    // sleep; zero or less tries once. A lock obtained lasts until the handle is closed, as there
    // is no separate unlock.
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(patience).count();
    for (;;) {
      if (robustly([descriptor] { return ::flock(descriptor, LOCK_EX | LOCK_NB); }) == 0) {
        return ioOk;
      }
      switch (errno) {
        case EWOULDBLOCK:
          break;
        case ENOLCK:
        case EINVAL:
        case EOPNOTSUPP:
          return ioerr::noLocking;
        default:
          return ioErrorFromErrno(errno);
      }
      if (left <= 0) {
        return ioerr::lockBusy;
      }
      const long step = static_cast<long>(std::min<long long>(left, pollNanoseconds));
      const timespec slice{0, step};
      left -= step;
      // Unlike most calls, a sleep is cut short by any signal, SA_RESTART
      // or not, so a break is seen at once.
      if (::nanosleep(&slice, nullptr) != 0) {
        return ioerr::lockBusy;
      }
    }
  });
}

IoError PosixFileSystem::openFile(Handle directory, const std::string& name, Handle& file) {
  file = -1;
  return withDescriptor(directory, [&](int base) {
    // Non-blocking, so that a FIFO or a device never holds up the open;
    // only a regular file is then kept.
    const int descriptor =
        openAtRetrying(base, name.empty() ? "." : name.c_str(), O_RDWR | O_NONBLOCK);
    if (descriptor < 0) {
      return ioErrorFromErrno(errno);
    }
    struct stat entry {};
    IoError error = ioOk;
    // Examines the file already open, not the name, so the check holds for the very file that is
    // kept even if the name changes meanwhile.
    if (::fstat(descriptor, &entry) != 0) {
      error = ioErrorFromErrno(errno);
    } else if (!S_ISREG(entry.st_mode)) {
      error = ioerr::accessDenied;
    }
    // The descriptor has not been adopted yet, so nothing else would close it.
    if (error != ioOk) {
      ::close(descriptor);
      return error;
    }
    file = adopt(descriptor);
    return ioOk;
  });
}

IoError PosixFileSystem::createFile(Handle directory, const std::string& name, std::uint32_t mode,
                                    Handle& file) {
  file = -1;
  return withDescriptor(directory, [&](int base) {
    // O_EXCL makes an existing name, even a dangling link, fail with accessDenied instead of
    // opening it. The umask still reduces `mode`; setIdentity can set the exact bits afterwards.
    const int descriptor =
        openAtRetrying(base, name.c_str(), O_RDWR | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
    if (descriptor < 0) {
      return ioErrorFromErrno(errno);
    }
    file = adopt(descriptor);
    return ioOk;
  });
}

IoError PosixFileSystem::setIdentity(Handle file, const FileStatus& like) {
  return withDescriptor(file, [&like](int descriptor) {
    if ((like.owner != geteuid() || like.group != getegid()) &&
        ::fchown(descriptor, like.owner, like.group) != 0) {
      return ioErrorFromErrno(errno);
    }
    // After the owner: a change of owner clears the set-id bits.
    return codeOf(::fchmod(descriptor, like.mode & 07777));
  });
}

IoError PosixFileSystem::readAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                                std::size_t& count) {
  count = 0;
  return withDescriptor(file, [&](int descriptor) {
    // pread may deliver less than asked, so it is repeated until the buffer is full or the file
    // ends. Reading 100 bytes at offset 4050 of a 4096-byte file gives ioOk with a count of 46.
    while (count < buffer.size()) {
      const ssize_t done = robustly([&] {
        return ::pread(descriptor, buffer.data() + count, buffer.size() - count,
                       static_cast<off_t>(offset + count));
      });
      if (done < 0) {
        return ioErrorFromErrno(errno);
      }
      if (done == 0) {
        break;
      }
      count += static_cast<std::size_t>(done);
    }
    return ioOk;
  });
}

IoError PosixFileSystem::writeAt(Handle file, std::uint64_t offset,
                                 std::span<const std::uint8_t> bytes, std::size_t& count) {
  count = 0;
  return withDescriptor(file, [&](int descriptor) {
    // After a failure, count tells how much was written: if 600 of 1000 bytes fit and the disk is
    // then full, the next round returns shortWrite with count 600. A write of 0 bytes also ends
    // the loop, which would otherwise never advance.
    while (count < bytes.size()) {
      const ssize_t done = robustly([&] {
        return ::pwrite(descriptor, bytes.data() + count, bytes.size() - count,
                        static_cast<off_t>(offset + count));
      });
      if (done < 0) {
        return ioErrorFromErrno(errno);
      }
      if (done == 0) {
        return ioerr::shortWrite;
      }
      count += static_cast<std::size_t>(done);
    }
    return ioOk;
  });
}

IoError PosixFileSystem::truncate(Handle file, std::uint64_t size) {
  return withDescriptor(file, [size](int descriptor) {
    // Works both ways: a smaller size cuts the file, a larger one extends it with zero bytes.
    return codeOf(robustly([&] { return ::ftruncate(descriptor, static_cast<off_t>(size)); }));
  });
}

IoError PosixFileSystem::sync(Handle handle) {
  return withDescriptor(handle, [](int descriptor) {
    // Directory handles are accepted too; syncing the directory is what makes a new, renamed or
    // removed name durable.
    if (robustly([descriptor] { return ::fsync(descriptor); }) == 0) {
      return ioOk;
    }
    // EINVAL: a file system that cannot sync this; nothing more to do.
    return errno == EINVAL ? ioOk : ioErrorFromErrno(errno);
  });
}

IoError PosixFileSystem::close(Handle handle) {
  const auto found = descriptors_.find(handle);
  if (found == descriptors_.end()) {
    return ioerr::invalidHandle;
  }
  const int descriptor = found->second;
  // Forgotten before the close, so a failed close cannot be repeated on a descriptor number that
  // may by then belong to another file.
  descriptors_.erase(found);
  // Linux releases the descriptor even when close is interrupted, and
  // durability is the business of sync.
  if (::close(descriptor) != 0 && errno != EINTR) {
    return ioErrorFromErrno(errno);
  }
  return ioOk;
}

IoError PosixFileSystem::link(Handle directory, const std::string& from, const std::string& to) {
  return withDescriptor(directory, [&](int descriptor) {
    // An existing `to` is never replaced: it gives EEXIST and so accessDenied, unlike rename.
    if (::linkat(descriptor, from.c_str(), descriptor, to.c_str(), 0) == 0) {
      return ioOk;
    }
    switch (errno) {
      case EMLINK:
      case EOPNOTSUPP:
        return ioerr::accessDenied;  // refused, as EPERM is: no link here
      default:
        return ioErrorFromErrno(errno);
    }
  });
}

IoError PosixFileSystem::rename(Handle directory, const std::string& from, const std::string& to) {
  return withDescriptor(directory, [&](int descriptor) {
    // An existing file at `to` is replaced in one step, so other processes see either the old file
    // or the new one under that name.
    return codeOf(::renameat(descriptor, from.c_str(), descriptor, to.c_str()));
  });
}

IoError PosixFileSystem::remove(Handle directory, const std::string& name) {
  // Without AT_REMOVEDIR a directory is refused, and for a symbolic link the link itself goes, not
  // its target.
  return withDescriptor(
      directory, [&](int descriptor) { return codeOf(::unlinkat(descriptor, name.c_str(), 0)); });
}

}  // namespace kav
