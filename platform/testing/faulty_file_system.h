#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kav::test {

// Thrown when the power goes: the operation in progress never happens.
struct PowerLoss {};

// Passes every operation on to another file system, counting them; one
// chosen operation can fail, transfer only half its bytes, or never happen
// because the power went. `writable` is a question, not an operation: it
// is passed on without counting, and a failure never reaches it.
class FaultyFileSystem final : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // Operations count from 1. The failure names the call and the file as
  // the real file system would, with errno `systemError`.
  void failOperation(int number, int code, int systemError = EIO) {
    failAt_ = number;
    failCode_ = code;
    failErrno_ = systemError;
  }
  void shortenOperation(int number) { shortAt_ = number; }
  void stopAtOperation(int number) { stopAt_ = number; }
  // Runs `action` just before the operation, as another program would.
  void beforeOperation(int number, std::function<void()> action) {
    beforeAt_ = number;
    before_ = std::move(action);
  }
  int operations() const { return count_; }
  // One line per operation seen, such as "rename A B" (names in the directory).
  const std::vector<std::string>& log() const { return log_; }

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
  // The injected failure for this operation, of `call` on `name`, or ioOk.
  IoError begin(const std::string& what, std::string_view call, std::string name);
  std::string nameOf(Handle handle) const;
  std::string nameIn(Handle directory, const std::string& name) const;
  bool shortened() const { return count_ == shortAt_; }

  FileSystem& inner_;
  int count_ = 0;
  int failAt_ = 0;
  int failCode_ = ioOk;
  int failErrno_ = 0;
  int shortAt_ = 0;
  int stopAt_ = 0;
  int beforeAt_ = 0;
  std::function<void()> before_;
  std::vector<std::string> log_;
  // The path of each open handle as failures name it; directories apart,
  // to tell their sync and close apart.
  std::map<Handle, std::string> files_;
  std::map<Handle, std::string> directories_;
};

}  // namespace kav::test
