/*
 * Builds the IoError values that file operations report and turns them back into text. Each maker
 * pairs a failure code, mapped from errno or fixed by the case, with the file's name and a cause,
 * which describe later prints. The call and reason are kept as views, so the text passed for them
 * must outlive the error, as the literals here do.
 */
#include "platform/file_system.h"

#include <cerrno>
#include <cstring>

namespace kav {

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
int failureCodeOf(int systemError) {
  switch (systemError) {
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
    // Zero lands here too, so the result is never ioOk.
    default:
      return ioerr::otherIo;
  }
}

IoError callFailed(std::string name, std::string_view call, int systemError) {
  return {failureCodeOf(systemError), std::move(name), call, systemError};
}

IoError lockHeldElsewhere(std::string name) {
  // The code is given outright, as failureCodeOf has no case for EWOULDBLOCK and would give
  // otherIo.
  return {ioerr::lockBusy, std::move(name), systemCall::lock, EWOULDBLOCK, "held by another run"};
}

IoError notRegularFile(std::string name) {
  return {ioerr::accessDenied, std::move(name), systemCall::open, 0, "not a regular file"};
}

IoError symlinkOnTheWay(std::string name) {
  // failureCodeOf would make pathNotFound of ELOOP; a refused link counts as accessDenied.
  return {ioerr::accessDenied, std::move(name), systemCall::open, ELOOP,
          "a symbolic link on the way, not followed"};
}

IoError refused(std::string name, std::string_view why) {
  // With no call and no errno, describe gives just the name and `why`.
  return {ioerr::accessDenied, std::move(name), {}, 0, why};
}

IoError partlyWritten(std::string name) {
  return {ioerr::shortWrite, std::move(name), systemCall::write, 0,
          "fewer bytes written than given"};
}

std::string pathIn(const std::string& directory, const std::string& file) {
  // Two empty names give "."; "data" and "a" give "data/a", while "/" and "a" give "/a" without a
  // doubled slash.
  if (file.empty()) {
    return directory.empty() ? "." : directory;
  }
  if (directory.empty()) {
    return file;
  }
  return directory.back() == '/' ? directory + file : directory + "/" + file;
}

std::string describe(const IoError& error) {
  if (error.call.empty() && error.reason.empty() && error.systemError == 0) {
    return {};
  }
  // A reason, where there is one, replaces errno's text below: a busy lock reads "NAME: flock:
  // held by another run".
  std::string text = error.name.empty() ? "" : error.name + ": ";
  if (!error.call.empty()) {
    text += error.call;
    text += ": ";
  }
  // The programs never set a locale: the C locale's English texts.
  text += error.reason.empty() ? std::string(std::strerror(error.systemError))
                               : std::string(error.reason);
  return text;
}

}  // namespace kav
