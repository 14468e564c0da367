#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace kav {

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

namespace {

// A name with every component that exists spelled as on disk.
struct ResolvedName {
  std::string full;
  std::string directory;  // holds, or would hold, the last component
};

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldAscii(a[i]) != foldAscii(b[i])) {
      return false;
    }
  }
  return true;
}

// Components the system handles itself.
bool isLiteral(std::string_view component) {
  return component.empty() || component == "." || component == "..";
}

bool isReadOnly(mode_t mode) { return (mode & 0222) == 0; }

// The entry of `directory` that matches `component` ignoring case, the
// first in byte order; empty when there is none or the directory cannot
// be listed (the system call that follows reports why).
IoError findIgnoringCase(const std::string& directory, std::string_view component,
                         std::string& match) {
  match.clear();
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR || error == EACCES) {
      return ioOk;
    }
    return ioErrorFromErrno(error);
  }
  IoError result = ioOk;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) {
        result = ioErrorFromErrno(errno);
        match.clear();
      }
      break;
    }
    const std::string_view entryName = entry->d_name;
    if (equalIgnoringAsciiCase(entryName, component) && (match.empty() || entryName < match)) {
      match = entryName;
    }
  }
  closedir(listing);
  return result;
}

// Walks the name component by component. Once a component is missing the
// rest stays as given: nothing below it can exist.
IoError resolve(const std::string& name, ResolvedName& resolved) {
  resolved = ResolvedName{};
  std::string path;
  bool searching = true;
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t slash = name.find('/', start);
    const std::string_view component =
        std::string_view(name).substr(start, slash == std::string::npos ? std::string::npos
                                                                        : slash - start);
    resolved.directory = first ? "." : (path.empty() ? "/" : path);
    if (!first) {
      path += '/';
    }
    if (searching && !isLiteral(component)) {
      const std::string exact = path + std::string(component);
      struct stat entry {};
      if (lstat(exact.c_str(), &entry) == 0) {
        path = exact;
      } else if (errno != ENOENT) {
        searching = false;
        path = exact;
      } else {
        std::string match;
        if (const IoError error = findIgnoringCase(resolved.directory, component, match);
            error != ioOk) {
          return error;
        }
        searching = !match.empty();
        path += searching ? match : std::string(component);
      }
    } else {
      path += component;
    }
    if (slash == std::string::npos) {
      break;
    }
    start = slash + 1;
  }
  resolved.full = std::move(path);
  return ioOk;
}

bool isDirectory(const std::string& name) {
  struct stat entry {};
  return ::stat(name.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

// A missing entry is a missing file only when its directory is there.
IoError failureFor(int error, const ResolvedName& name) {
  if (error == ENOENT) {
    return isDirectory(name.directory) ? ioerr::fileNotFound : ioerr::pathNotFound;
  }
  return ioErrorFromErrno(error);
}

int openRetrying(const std::string& name, int flags, mode_t mode) {
  for (;;) {
    const int descriptor = ::open(name.c_str(), flags, mode);
    if (descriptor >= 0 || errno != EINTR) {
      return descriptor;
    }
  }
}

int syncRetrying(int descriptor) {
  for (;;) {
    const int result = ::fsync(descriptor);
    if (result == 0 || errno != EINTR) {
      return result;
    }
  }
}

// Lower-case letters and digits only, so that no two temporaries differ
// in case alone.
std::string randomSuffix(unsigned attempt) {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) ^
           (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(getpid()) << 40) ^ (std::uint64_t{attempt} << 20);
  }
  constexpr std::string_view alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    suffix += alphabet[bits % alphabet.size()];
    bits /= alphabet.size();
  }
  return suffix;
}

constexpr unsigned temporaryAttempts = 100;
constexpr int openFlags = O_CLOEXEC | O_NOCTTY;

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  for (const auto& [handle, descriptor] : descriptors_) {
    ::close(descriptor);
  }
}

FileSystem::Handle PosixFileSystem::adopt(int descriptor) {
  try {
    do {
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

IoError PosixFileSystem::openExisting(const std::string& name, Handle& handle) {
  handle = -1;
  ResolvedName resolved;
  if (const IoError error = resolve(name, resolved); error != ioOk) {
    return error;
  }
  const int descriptor = openRetrying(resolved.full, O_RDWR | openFlags, 0);
  if (descriptor < 0) {
    return failureFor(errno, resolved);
  }
  struct stat entry {};
  if (fstat(descriptor, &entry) != 0) {
    const int error = errno;
    ::close(descriptor);
    return ioErrorFromErrno(error);
  }
  // Root gets past the permission bits; the read-only rule holds anyway.
  if (isReadOnly(entry.st_mode)) {
    ::close(descriptor);
    return ioerr::accessDenied;
  }
  handle = adopt(descriptor);
  return ioOk;
}

IoError PosixFileSystem::createTemporary(const std::string& beside, Handle& handle,
                                         std::string& temporaryName) {
  handle = -1;
  temporaryName.clear();
  ResolvedName resolved;
  if (const IoError error = resolve(beside, resolved); error != ioOk) {
    return error;
  }
  struct stat original {};
  const bool keepBits = ::stat(resolved.full.c_str(), &original) == 0 && S_ISREG(original.st_mode);
  for (unsigned attempt = 0; attempt < temporaryAttempts; ++attempt) {
    std::string candidate = resolved.full + ".tmp" + randomSuffix(attempt);
    const int descriptor = openRetrying(candidate, O_RDWR | O_CREAT | O_EXCL | openFlags,
                                        keepBits ? 0600 : 0666);
    if (descriptor < 0) {
      const int error = errno;
      if (error == EEXIST) {
        continue;
      }
      return failureFor(error, resolved);
    }
    // Set after creation so that the umask cannot narrow them.
    if (keepBits && fchmod(descriptor, original.st_mode & 0777) != 0) {
      const int error = errno;
      ::close(descriptor);
      ::unlink(candidate.c_str());
      return ioErrorFromErrno(error);
    }
    handle = adopt(descriptor);
    temporaryName = std::move(candidate);
    return ioOk;
  }
  return ioerr::accessDenied;
}

IoError PosixFileSystem::read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& count) {
  count = 0;
  const int descriptor = descriptorOf(handle);
  if (descriptor < 0) {
    return ioerr::invalidHandle;
  }
  while (count < buffer.size()) {
    const ssize_t done = ::read(descriptor, buffer.data() + count, buffer.size() - count);
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return ioErrorFromErrno(errno);
    }
    if (done == 0) {
      break;
    }
    count += static_cast<std::size_t>(done);
  }
  return ioOk;
}

IoError PosixFileSystem::write(Handle handle, std::span<const std::uint8_t> bytes,
                               std::size_t& count) {
  count = 0;
  const int descriptor = descriptorOf(handle);
  if (descriptor < 0) {
    return ioerr::invalidHandle;
  }
  while (count < bytes.size()) {
    const ssize_t done = ::write(descriptor, bytes.data() + count, bytes.size() - count);
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return ioErrorFromErrno(errno);
    }
    if (done == 0) {
      return ioerr::shortWrite;
    }
    count += static_cast<std::size_t>(done);
  }
  return ioOk;
}

IoError PosixFileSystem::sync(Handle handle) {
  const int descriptor = descriptorOf(handle);
  if (descriptor < 0) {
    return ioerr::invalidHandle;
  }
  return syncRetrying(descriptor) == 0 ? ioOk : ioErrorFromErrno(errno);
}

IoError PosixFileSystem::close(Handle handle) {
  const auto found = descriptors_.find(handle);
  if (found == descriptors_.end()) {
    return ioerr::invalidHandle;
  }
  const int descriptor = found->second;
  descriptors_.erase(found);
  // Linux releases the descriptor even when close is interrupted, and
  // durability is the business of sync.
  if (::close(descriptor) != 0 && errno != EINTR) {
    return ioErrorFromErrno(errno);
  }
  return ioOk;
}

IoError PosixFileSystem::remove(const std::string& name) {
  ResolvedName resolved;
  if (const IoError error = resolve(name, resolved); error != ioOk) {
    return error;
  }
  struct stat entry {};
  if (lstat(resolved.full.c_str(), &entry) != 0) {
    return failureFor(errno, resolved);
  }
  if (S_ISDIR(entry.st_mode) || isReadOnly(entry.st_mode)) {
    return ioerr::accessDenied;
  }
  return ::unlink(resolved.full.c_str()) == 0 ? ioOk : failureFor(errno, resolved);
}

IoError PosixFileSystem::rename(const std::string& from, const std::string& to) {
  ResolvedName source;
  ResolvedName target;
  if (const IoError error = resolve(from, source); error != ioOk) {
    return error;
  }
  if (const IoError error = resolve(to, target); error != ioOk) {
    return error;
  }
  struct stat entry {};
  if (lstat(source.full.c_str(), &entry) != 0) {
    return failureFor(errno, source);
  }
  // Replacing a read-only file would delete it, which remove refuses too.
  if (lstat(target.full.c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode) &&
      isReadOnly(entry.st_mode)) {
    return ioerr::accessDenied;
  }
  return ::rename(source.full.c_str(), target.full.c_str()) == 0 ? ioOk
                                                                 : failureFor(errno, target);
}

IoError PosixFileSystem::syncDirectoryOf(const std::string& name) {
  ResolvedName resolved;
  if (const IoError error = resolve(name, resolved); error != ioOk) {
    return error;
  }
  const int descriptor = openRetrying(resolved.directory, O_RDONLY | O_DIRECTORY | openFlags, 0);
  if (descriptor < 0) {
    const int error = errno;
    return error == ENOENT ? ioerr::pathNotFound : ioErrorFromErrno(error);
  }
  IoError result = ioOk;
  // EINVAL: a file system that cannot sync a directory; nothing more to do.
  if (syncRetrying(descriptor) != 0 && errno != EINVAL) {
    result = ioErrorFromErrno(errno);
  }
  ::close(descriptor);
  return result;
}

IoError PosixFileSystem::status(const std::string& name, FileStatus& status) {
  status = FileStatus{};
  ResolvedName resolved;
  if (const IoError error = resolve(name, resolved); error != ioOk) {
    return error;
  }
  struct stat entry {};
  if (::stat(resolved.full.c_str(), &entry) != 0) {
    const IoError error = failureFor(errno, resolved);
    return error == ioerr::fileNotFound ? ioOk : error;
  }
  status.exists = true;
  status.isDirectory = S_ISDIR(entry.st_mode);
  status.readOnly = isReadOnly(entry.st_mode);
  return ioOk;
}

}  // namespace kav
