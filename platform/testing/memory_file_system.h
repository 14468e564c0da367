#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kav::test {

// Files in memory, as seen by a user who is not root: a file given away to
// another owner cannot be given back, and a file without write permission
// cannot be opened for writing. Names are found as the real file system
// finds them: as given, else the first in byte order that matches them
// without regard to ASCII case. It
// remembers what has been made durable: file contents by sync, creations,
// links and renames by a sync of their directory. powerLoss() throws away
// everything else, as a crash of a strict file system would.
class MemoryFileSystem final : public FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  MemoryFileSystem();

  void addDirectory(const std::string& path, bool writable = true);
  // Durable files; a read-only file has no write permission bits.
  void putFile(const std::string& name, const Bytes& bytes, bool readOnly = false);
  // New durable contents of the file `name` already has, as a writer
  // leaves them in place.
  void rewriteFile(const std::string& name, const Bytes& bytes);
  void putLink(const std::string& name, const std::string& existing);
  // `target` is a name in the same directory.
  void putSymlink(const std::string& name, const std::string& target);
  // A symbolic link `name` to the directory `target`, a full name.
  void putDirectorySymlink(const std::string& name, const std::string& target);
  void putFifo(const std::string& name);
  void giveAway(const std::string& name);                        // to another owner
  void setMode(const std::string& name, unsigned mode);          // as its owner would
  void erase(const std::string& name) { entries_.erase(name); }  // as another program would
  void refuseLinks() { linksAllowed_ = false; }
  // Another run holds the lock on the file `name` for this many attempts;
  // a missing one is made as the writers make it.
  void holdLock(const std::string& name, int attempts);

  // Through a symbolic link.
  std::optional<Bytes> contents(const std::string& name) const;
  std::vector<std::string> fileNames() const;
  unsigned permissions(const std::string& name) const;
  std::size_t openHandles() const { return handles_.size(); }
  // By a handle of this object.
  bool lockHeld(const std::string& name) const { return lockHolders_.contains(inodeOf(name)); }
  void powerLoss();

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
  static constexpr std::uint32_t us = 0;
  static constexpr std::uint32_t someoneElse = 1000;

  struct Inode {
    Bytes data;
    Bytes durable;
    unsigned mode = 0644;
    std::uint32_t owner = us;
    bool regular = true;
  };
  struct Node {
    int inode = 0;
    std::string symlinkTo;  // a name in the same directory
  };
  struct Open {
    int inode = 0;          // 0 for a directory
    std::string directory;  // for a directory
    std::string named;      // as failures name it: the directory as given, plus the file's name
    bool readOnly = false;
  };

  const Node* nodeOf(const std::string& path) const;
  // The inode a name leads to, through a symbolic link; 0 for none.
  int inodeOf(const std::string& path) const;
  const Open* openOf(Handle handle) const;
  // What the file `inode` is, as a name leading to it tells.
  void describe(int inode, FileStatus& status) const;
  Inode* fileOf(Handle handle);
  // The full name of `name` in the directory open as `directory`, or empty.
  std::optional<std::string> pathIn(Handle directory, const std::string& name) const;
  // The full name of the entry `name` of `directory` as given, else the
  // first in byte order that matches it ignoring case; empty for none.
  std::string lookUp(const std::string& directory, const std::string& name) const;
  Handle openHandle(Open open);
  std::string nameOf(Handle handle) const;
  std::string nameIn(Handle directory, const std::string& name) const;
  // A regular file, for reading only or for reading and writing.
  IoError openRegular(Handle directory, const std::string& name, bool forReading, Handle& file);

  // The directory a path leads to: following links, with names found as
  // lookUp finds them; or else refusing links, with names exactly as given.
  // "" when a component is missing, no directory or a refused link, and
  // errno's value for it in `error`.
  std::string walk(const std::string& path, bool followLinks, int& error) const;

  std::map<std::string, bool> directories_;  // writable or not
  std::map<std::string, std::string> directoryLinks_;
  std::map<int, Inode> inodes_;
  std::map<std::string, Node> entries_;
  std::map<std::string, Node> durableEntries_;
  std::map<Handle, Open> handles_;
  std::map<int, int> busyLocks_;       // by inode
  std::map<int, Handle> lockHolders_;  // by inode
  bool linksAllowed_ = true;
  int nextInode_ = 1;
  Handle nextHandle_ = 3;
};

}  // namespace kav::test
