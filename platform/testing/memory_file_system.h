#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kav::testing {

// Files in memory, with names compared exactly. It remembers what has been
// made durable: file contents by sync, creations and renames by a sync of
// their directory. powerLoss() throws away everything else, as a crash of
// a strict file system would.
class MemoryFileSystem final : public FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  MemoryFileSystem();

  void addDirectory(const std::string& path);
  // A durable file; a read-only file has no write permission bits.
  void putFile(const std::string& name, const Bytes& bytes, bool readOnly = false);
  std::optional<Bytes> contents(const std::string& name) const;
  std::vector<std::string> fileNames() const;
  unsigned permissions(const std::string& name) const;
  std::size_t openHandles() const { return handles_.size(); }
  void powerLoss();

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
  struct Inode {
    Bytes data;
    Bytes durable;
    unsigned mode = 0644;
  };
  struct OpenFile {
    int inode;
    std::size_t offset;
  };

  // 0 when the file exists, else why not.
  IoError lookUp(const std::string& name) const;
  Handle openInode(int inode);

  std::set<std::string> directories_;
  std::map<int, Inode> inodes_;
  std::map<std::string, int> entries_;
  std::map<std::string, int> durableEntries_;
  std::map<Handle, OpenFile> handles_;
  int nextInode_ = 1;
  Handle nextHandle_ = 3;
  int nextTemporary_ = 1;
};

}  // namespace kav::testing
