#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kav::testing {

// Thrown when the power goes: the operation in progress never happens.
struct PowerLoss {};

// Passes every operation on to another file system, counting them; one
// chosen operation can fail, transfer only half its bytes, or never happen
// because the power went.
class FaultyFileSystem final : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // Operations count from 1.
  void failOperation(int number, IoError code) {
    failAt_ = number;
    failCode_ = code;
  }
  void shortenOperation(int number) { shortAt_ = number; }
  void stopAtOperation(int number) { stopAt_ = number; }
  int operations() const { return count_; }
  // One line per operation seen, such as "rename A B".
  const std::vector<std::string>& log() const { return log_; }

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
  // The injected failure for this operation, or ioOk.
  IoError begin(const std::string& what);
  bool shortened() const { return count_ == shortAt_; }

  FileSystem& inner_;
  int count_ = 0;
  int failAt_ = 0;
  IoError failCode_ = ioOk;
  int shortAt_ = 0;
  int stopAt_ = 0;
  std::vector<std::string> log_;
};

}  // namespace kav::testing
