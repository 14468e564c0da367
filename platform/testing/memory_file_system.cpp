/*
 * Holds a small file system in maps, so that tests can set up files, run code against them and see
 * what a power loss leaves. Names in entries_ lead to numbered inodes with the bytes; directories_
 * has the directory paths, each with a flag for being writable. Names and bytes exist twice, as
 * programs see them and as the disk has them: writes and renames change the first, sync copies it
 * to the second, and powerLoss goes back to it. An open handle refers to an inode, or with inode 0
 * to a directory, so an open file outlives its name.
 */
#include "platform/testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>

#include "platform/ascii.h"

namespace kav::test {

namespace {

// Gives "a" for "a/b", "/" for "/b" and "" for "b". Both "/" and "" are their own directories, so
// a loop that climbs upwards must stop at them.
std::string directoryOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// With an empty name this gives the prefix that children share: "a/" for "a", "/" for "/" and
// nothing for "".
std::string join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory == "/" ? "/" + name : directory + "/" + name;
}

bool isReadOnly(unsigned mode) { return (mode & 0222U) == 0; }

// What a umask of 022 leaves.
constexpr unsigned umask = 022;

}  // namespace

MemoryFileSystem::MemoryFileSystem() {
  // The empty path is the directory of names without a slash.
  directories_[""] = true;
  directories_["/"] = true;
}

// Parents are not added along with it. Calling it again for a known path only changes the flag.
// Directories have no durable copy, so a power loss does not undo them.
void MemoryFileSystem::addDirectory(const std::string& path, bool writable) {
  directories_[path] = writable;
}

// Both copies of the bytes and of the name are set, so the file counts as already on disk. A name
// in use gets a fresh inode, and handles open on the old one keep the old bytes.
void MemoryFileSystem::putFile(const std::string& name, const Bytes& bytes, bool readOnly) {
  const int inode = nextInode_++;
  inodes_[inode] = Inode{bytes, bytes, readOnly ? 0444U : 0644U};
  entries_[name] = Node{inode, {}};
  durableEntries_[name] = entries_[name];
}

// Changes the inode in place, unlike putFile, so open handles and other hard links see the new
// bytes. The name must lead to a file, or at() throws.
void MemoryFileSystem::rewriteFile(const std::string& name, const Bytes& bytes) {
  Inode& node = inodes_.at(inodeOf(name));
  node.data = bytes;
  node.durable = bytes;
}

// Copying the entry gives both names the same inode, which is all that a hard link is here.
void MemoryFileSystem::putLink(const std::string& name, const std::string& existing) {
  entries_[name] = entries_.at(existing);
  durableEntries_[name] = entries_[name];
}

// Inode 0 marks an entry without bytes of its own; the target need not exist.
void MemoryFileSystem::putSymlink(const std::string& name, const std::string& target) {
  entries_[name] = Node{0, target};
  durableEntries_[name] = entries_[name];
}

// Kept apart from entries_: walk meets these on the way to a directory, while find and list do not
// show them.
void MemoryFileSystem::putDirectorySymlink(const std::string& name, const std::string& target) {
  directoryLinks_[name] = target;
}

void MemoryFileSystem::putFifo(const std::string& name) {
  putFile(name, {});
  inodes_.at(entries_.at(name).inode).regular = false;
}

// With `attempts` 2, the first two lock calls on the file fail and the third can succeed. The
// count belongs to the inode, so it holds under another name of the file too; a missing file is
// made first to have one.
void MemoryFileSystem::holdLock(const std::string& name, int attempts) {
  if (inodeOf(name) == 0) {
    putFile(name, {});
    inodes_.at(inodeOf(name)).mode = 0600;
  }
  busyLocks_[inodeOf(name)] = attempts;
}

void MemoryFileSystem::setMode(const std::string& name, unsigned mode) {
  inodes_.at(inodeOf(name)).mode = mode;
}

void MemoryFileSystem::giveAway(const std::string& name) {
  inodes_.at(inodeOf(name)).owner = someoneElse;
}

const MemoryFileSystem::Node* MemoryFileSystem::nodeOf(const std::string& path) const {
  const auto found = entries_.find(path);
  return found == entries_.end() ? nullptr : &found->second;
}

// Follows one symbolic link, its target taken relative to the link's own directory: "a/x" pointing
// to "y" leads to "a/y". A link to another link ends at that link's 0, the same answer as for a
// missing file.
int MemoryFileSystem::inodeOf(const std::string& path) const {
  const Node* node = nodeOf(path);
  if (node != nullptr && !node->symlinkTo.empty()) {
    node = nodeOf(join(directoryOf(path), node->symlinkTo));
  }
  return node == nullptr ? 0 : node->inode;
}

std::optional<MemoryFileSystem::Bytes> MemoryFileSystem::contents(const std::string& name) const {
  const int inode = inodeOf(name);
  if (inode == 0) return std::nullopt;
  return inodes_.at(inode).data;
}

std::vector<std::string> MemoryFileSystem::fileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

unsigned MemoryFileSystem::permissions(const std::string& name) const {
  return inodes_.at(inodeOf(name)).mode;
}

// Synced bytes under an unsynced name are lost, and a synced name over unsynced bytes comes back
// with the older ones: a new file that was written but not synced is then empty. Modes and owners
// have no durable copy and stay as last set. Old handles do not come back to life, as nextHandle_
// runs on.
void MemoryFileSystem::powerLoss() {
  handles_.clear();
  lockHolders_.clear();
  entries_ = durableEntries_;
  for (auto& [number, inode] : inodes_) inode.data = inode.durable;
}

const MemoryFileSystem::Open* MemoryFileSystem::openOf(Handle handle) const {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : &found->second;
}

// Null for a handle not open and for a directory's alike, so file operations answer either with
// EBADF.
MemoryFileSystem::Inode* MemoryFileSystem::fileOf(Handle handle) {
  const Open* open = openOf(handle);
  return open == nullptr || open->inode == 0 ? nullptr : &inodes_.at(open->inode);
}

// Joins the name as given, without matching case; find is the call that gives the stored spelling.
std::optional<std::string> MemoryFileSystem::pathIn(Handle directory,
                                                    const std::string& name) const {
  const Open* open = openOf(directory);
  if (open == nullptr || open->inode != 0) return std::nullopt;
  return join(open->directory, name);
}

FileSystem::Handle MemoryFileSystem::openHandle(Open open) {
  const Handle handle = nextHandle_++;
  handles_[handle] = std::move(open);
  return handle;
}

std::string MemoryFileSystem::nameOf(Handle handle) const {
  const Open* open = openOf(handle);
  // `named` keeps the spelling used at opening, which can differ from the path found. The kav:: is
  // needed because the member pathIn would otherwise hide the free function.
  return open == nullptr ? std::string() : kav::pathIn(open->named, "");
}

std::string MemoryFileSystem::nameIn(Handle directory, const std::string& name) const {
  const Open* open = openOf(directory);
  return kav::pathIn(open == nullptr ? std::string() : open->named, name);
}

// An exact name wins, then the first in byte order of those equal but for ASCII case: "readme"
// finds "README" before "Readme". An empty result means no match.
std::string MemoryFileSystem::lookUp(const std::string& directory, const std::string& name) const {
  const std::string given = join(directory, name);
  if (entries_.contains(given) || directories_.contains(given)) return given;
  const std::size_t prefix = join(directory, "").size();
  std::string match;
  const auto consider = [&](const std::string& path) {
    // The length test leaves out the directory itself and keeps substr in range; the directoryOf
    // test leaves out what lies deeper, such as "a/b/c" when looking in "a".
    if (path.size() > prefix && directoryOf(path) == directory &&
        equalIgnoringAsciiCase(path.substr(prefix), name) && (match.empty() || path < match)) {
      match = path;
    }
  };
  for (const auto& entry : entries_) consider(entry.first);
  // Directories and the parents they imply.
  for (const auto& entry : directories_) {
    // From "a/b/c" this climbs to "a/b" and "a", so parents that were not added can be matched
    // too.
    for (std::string path = entry.first; !path.empty() && path != "/"; path = directoryOf(path))
      consider(path);
  }
  return match;
}

// An empty result means failure, and `error` tells why. As "" is also a directory, openDirectory
// must look in directories_ itself before it comes here.
std::string MemoryFileSystem::walk(const std::string& path, bool followLinks, int& error) const {
  // Component by component, each as given or else, following links, in
  // another case.
  std::string found = !path.empty() && path.front() == '/' ? "/" : "";
  std::size_t start = 0;
  error = ENOENT;
  while (start < path.size()) {
    // For the last component find gives npos, which min turns into the end of the path.
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string component = path.substr(start, slash - start);
    start = slash + 1;
    if (component.empty() || component == ".") continue;
    const std::string link = join(found, component);
    if (const auto target = directoryLinks_.find(link); target != directoryLinks_.end()) {
      error = ELOOP;
      if (!followLinks) return "";
      // The target replaces all that was walked so far, so it is a full path: with "/opt" linked
      // to "/mnt", "/opt/x" goes on as "/mnt/x".
      found = target->second;
      continue;
    }
    found = lookUp(found, component);
    // Without links, names are taken exactly as given.
    if (!followLinks && found != link) found.clear();
    // Set ahead of the return below: what was found may be a file standing where a directory is
    // needed.
    error = found.empty() ? ENOENT : ENOTDIR;
    if (!followLinks && !found.empty() && entries_.contains(found) &&
        !entries_.at(found).symlinkTo.empty()) {
      error = ELOOP;
    }
    if (found.empty() || entries_.contains(found)) return "";
  }
  error = ENOENT;
  // A parent that is only implied by longer paths can be passed through but not opened.
  return directories_.contains(found) ? found : "";
}

IoError MemoryFileSystem::openDirectory(const std::string& path, Handle& directory) {
  if (directories_.contains(path)) {
    directory = openHandle(Open{0, path, path});
    return ioOk;
  }
  int error = 0;
  const std::string found = walk(path, true, error);
  if (found.empty()) {
    IoError failure = callFailed(kav::pathIn(path, ""), systemCall::open, error);
    // Callers get one code whatever kept the directory from opening; walk's errno goes into the
    // failure beside it.
    failure.code = ioerr::pathNotFound;
    return failure;
  }
  directory = openHandle(Open{0, found, path});
  return ioOk;
}

IoError MemoryFileSystem::openDirectoryNoFollow(const std::string& path, Handle& directory) {
  int error = 0;
  const std::string found = walk(path, false, error);
  if (found.empty()) {
    if (error == ELOOP) return symlinkOnTheWay(kav::pathIn(path, ""));
    IoError failure = callFailed(kav::pathIn(path, ""), systemCall::open, error);
    failure.code = ioerr::pathNotFound;
    return failure;
  }
  directory = openHandle(Open{0, found, path});
  return ioOk;
}

// A missing name is no error: the call succeeds and `entry` keeps the name asked for with an
// untouched status. A match in another case puts the stored spelling into `entry.name`.
IoError MemoryFileSystem::find(Handle directory, const std::string& name, Entry& entry) {
  entry = Entry{name, {}};
  const Open* open = openOf(directory);
  if (open == nullptr || open->inode != 0) return callFailed({}, systemCall::stat, EBADF);
  const std::string path = lookUp(open->directory, name);
  if (path.empty()) return ioOk;
  entry.name = path.substr(join(open->directory, "").size());
  FileStatus& status = entry.status;
  if (directories_.contains(path)) {
    status.exists = true;
    status.ownerKeepable = true;
    return ioOk;
  }
  const Node* node = nodeOf(path);
  status.exists = true;
  status.isSymlink = !node->symlinkTo.empty();
  const int inode = inodeOf(path);
  if (inode != 0) describe(inode, status);  // else a dangling link
  return ioOk;
}

void MemoryFileSystem::describe(int inode, FileStatus& status) const {
  const Inode& file = inodes_.at(inode);
  status.exists = true;
  status.isRegular = file.regular;
  status.readOnly = isReadOnly(file.mode);
  status.owner = status.group = file.owner;
  status.ownerKeepable = file.owner == us;
  status.mode = file.mode;
  // Symbolic links have inode 0 and so do not count. A file still open after its last name was
  // removed has 0 links.
  status.links = static_cast<std::uint64_t>(
      std::count_if(entries_.begin(), entries_.end(),
                    [inode](const auto& e) { return e.second.inode == inode; }));
  status.device = 1;
  status.inode = static_cast<std::uint64_t>(inode);
  status.size = file.data.size();
}

IoError MemoryFileSystem::list(Handle directory, std::vector<std::string>& names) {
  names.clear();
  const Open* open = openOf(directory);
  if (open == nullptr || open->inode != 0) return callFailed({}, systemCall::list, EBADF);
  const std::size_t prefix = open->directory.empty() ? 0 : join(open->directory, "").size();
  for (const auto& entry : entries_) {
    if (directoryOf(entry.first) == open->directory) names.push_back(entry.first.substr(prefix));
  }
  for (const auto& entry : directories_) {
    // By directoryOf, "/" and "" lie in themselves, and without these tests either would be listed
    // as its own child under an empty name.
    if (entry.first != open->directory && !entry.first.empty() && entry.first != "/" &&
        directoryOf(entry.first) == open->directory) {
      names.push_back(entry.first.substr(prefix));
    }
  }
  return ioOk;
}

bool MemoryFileSystem::writable(Handle directory) {
  const Open* open = openOf(directory);
  return open != nullptr && open->inode == 0 && directories_.at(open->directory);
}

// The patience is ignored: a busy file fails at once, and each such call uses up one attempt of
// holdLock. The handle that holds the lock may take it again, while another handle on the same
// file is refused until the first is closed.
IoError MemoryFileSystem::lock(Handle file, std::chrono::milliseconds) {
  const Open* open = openOf(file);
  if (open == nullptr || open->inode == 0) return callFailed({}, systemCall::lock, EBADF);
  int& busy = busyLocks_[open->inode];
  if (busy > 0) {
    --busy;
    return lockHeldElsewhere(nameOf(file));
  }
  const auto holder = lockHolders_.find(open->inode);
  if (holder != lockHolders_.end() && holder->second != file) {
    return lockHeldElsewhere(nameOf(file));
  }
  lockHolders_[open->inode] = file;
  return ioOk;
}

IoError MemoryFileSystem::openFile(Handle directory, const std::string& name, Handle& file) {
  return openRegular(directory, name, false, file);
}

IoError MemoryFileSystem::openFileForReading(Handle directory, const std::string& name,
                                             Handle& file) {
  return openRegular(directory, name, true, file);
}

// The kind of file is judged before its permissions, so a read-only FIFO is refused as not
// regular. Read bits are not looked at.
IoError MemoryFileSystem::openRegular(Handle directory, const std::string& name, bool forReading,
                                      Handle& file) {
  const auto path = pathIn(directory, name);
  if (!path) return callFailed({}, systemCall::open, EBADF);
  std::string named = nameIn(directory, name);
  if (directories_.count(*path) != 0) return callFailed(named, systemCall::open, EISDIR);
  const int inode = inodeOf(*path);
  if (inode == 0) return callFailed(named, systemCall::open, ENOENT);
  const Inode& found = inodes_.at(inode);
  if (!found.regular) return notRegularFile(named);
  // Not root: without a write bit, not even its owner may write.
  if (!forReading && isReadOnly(found.mode)) return callFailed(named, systemCall::open, EACCES);
  file = openHandle(Open{inode, {}, std::move(named), forReading});
  return ioOk;
}

IoError MemoryFileSystem::openFileNoFollow(Handle directory, const std::string& name,
                                           Handle& file) {
  const auto path = pathIn(directory, name);
  if (!path) return callFailed({}, systemCall::open, EBADF);
  // Only the last component is judged here; links on the way to the directory are the concern of
  // openDirectoryNoFollow.
  const Node* node = nodeOf(*path);
  if (node != nullptr && !node->symlinkTo.empty()) {
    return {ioerr::accessDenied, nameIn(directory, name), systemCall::open, ELOOP};
  }
  return openFile(directory, name, file);
}

IoError MemoryFileSystem::createFile(Handle directory, const std::string& name, std::uint32_t mode,
                                     Handle& file) {
  const auto path = pathIn(directory, name);
  if (!path) return callFailed({}, systemCall::open, EBADF);
  std::string named = nameIn(directory, name);
  if (!writable(directory)) return callFailed(named, systemCall::open, EACCES);
  // A symbolic link counts as a name in use even when it dangles, since nodeOf does not follow it.
  if (nodeOf(*path) != nullptr || directories_.count(*path) != 0) {
    return callFailed(named, systemCall::open, EEXIST);
  }
  const int inode = nextInode_++;
  // A `mode` of 0666 becomes 0644. The name goes into entries_ alone, so until the directory is
  // synced a power loss takes the file away.
  inodes_[inode] = Inode{{}, {}, mode & ~umask & 0777U};
  entries_[*path] = Node{inode, {}};
  file = openHandle(Open{inode, {}, std::move(named)});
  return ioOk;
}

IoError MemoryFileSystem::openForAppend(Handle directory, const std::string& name,
                                        std::uint32_t mode, Handle& file, bool& created,
                                        std::uint64_t& size) {
  created = false;
  size = 0;
  const auto path = pathIn(directory, name);
  if (!path) return callFailed({}, systemCall::open, EBADF);
  std::string named = nameIn(directory, name);
  if (directories_.count(*path) != 0) return callFailed(named, systemCall::open, EISDIR);
  const Node* node = nodeOf(*path);
  if (node == nullptr) {
    const IoError error = createFile(directory, name, mode, file);
    created = error == ioOk;
    return error;
  }
  // As the real one refuses them: O_NOFOLLOW, then the look at the open file.
  if (!node->symlinkTo.empty()) return {ioerr::accessDenied, named, systemCall::open, ELOOP};
  const int inode = node->inode;
  const Inode& found = inodes_.at(inode);
  // Counts the hard links: a file with a second name is refused below, as appending would change
  // it under that name too.
  const auto names = std::count_if(entries_.begin(), entries_.end(),
                                   [inode](const auto& e) { return e.second.inode == inode; });
  if (isReadOnly(found.mode)) return callFailed(named, systemCall::open, EACCES);
  if (!found.regular || names != 1) return notRegularFile(named);
  size = found.data.size();
  file = openHandle(Open{inode, {}, std::move(named)});
  return ioOk;
}

// Goes by the inode, so it still answers after the file was renamed or removed.
IoError MemoryFileSystem::statusOf(Handle file, FileStatus& status) {
  status = FileStatus{};
  const Open* open = openOf(file);
  if (open == nullptr || open->inode == 0) return callFailed({}, systemCall::stat, EBADF);
  describe(open->inode, status);
  return ioOk;
}

IoError MemoryFileSystem::setIdentity(Handle file, const FileStatus& like) {
  Inode* inode = fileOf(file);
  if (inode == nullptr) return callFailed({}, systemCall::chown, EBADF);
  // Not root: a file cannot be given away.
  if (like.owner != inode->owner) return callFailed(nameOf(file), systemCall::chown, EPERM);
  // Of `like` only the mode is taken over; the owner has just been found equal.
  inode->mode = like.mode;
  return ioOk;
}

IoError MemoryFileSystem::readAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                                 std::size_t& count) {
  count = 0;
  const Inode* inode = fileOf(file);
  if (inode == nullptr) return callFailed({}, systemCall::read, EBADF);
  const Bytes& data = inode->data;
  // Reading at or past the end succeeds with a count of 0. With 10 bytes of data, offset 8 and a
  // buffer of 4, the count is 2.
  if (offset >= data.size()) return ioOk;
  count = std::min<std::size_t>(buffer.size(), data.size() - offset);
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
  return ioOk;
}

IoError MemoryFileSystem::writeAt(Handle file, std::uint64_t offset,
                                  std::span<const std::uint8_t> bytes, std::size_t& count) {
  count = 0;
  if (const Open* open = openOf(file); open != nullptr && open->readOnly) {
    // As for a descriptor opened for reading.
    return callFailed(nameOf(file), systemCall::write, EBADF);
  }
  Inode* inode = fileOf(file);
  if (inode == nullptr) return callFailed({}, systemCall::write, EBADF);
  Bytes& data = inode->data;
  const std::size_t at = static_cast<std::size_t>(offset);
  // Grows the file but does not shrink it, and fills a gap with zeros: 2 bytes written at offset 6
  // of a 4-byte file make it 8 long, with bytes 4 and 5 zero.
  if (data.size() < at + bytes.size()) data.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
  count = bytes.size();
  return ioOk;
}

IoError MemoryFileSystem::truncate(Handle file, std::uint64_t size) {
  if (const Open* open = openOf(file); open != nullptr && open->readOnly) {
    // As for a descriptor opened for reading.
    return callFailed(nameOf(file), systemCall::truncate, EBADF);
  }
  Inode* inode = fileOf(file);
  if (inode == nullptr) return callFailed({}, systemCall::truncate, EBADF);
  // A larger size adds zeros at the end. As after a write, the disk's copy is unchanged until
  // sync.
  inode->data.resize(static_cast<std::size_t>(size));
  return ioOk;
}

IoError MemoryFileSystem::sync(Handle handle) {
  const Open* open = openOf(handle);
  if (open == nullptr) return callFailed({}, systemCall::sync, EBADF);
  if (open->inode != 0) {
    Inode& inode = inodes_.at(open->inode);
    // Saves the bytes only; a new name needs a sync of its directory as well.
    inode.durable = inode.data;
    return ioOk;
  }
  const std::string& directory = open->directory;
  // Dropping the old names first makes removals durable, not just additions. After A is renamed to
  // B, a power loss before this sync brings A back; after it, B is there and A is not. Names in
  // other directories, subdirectories included, are left alone.
  std::erase_if(durableEntries_,
                [&](const auto& entry) { return directoryOf(entry.first) == directory; });
  for (const auto& entry : entries_) {
    if (directoryOf(entry.first) == directory) durableEntries_.insert(entry);
  }
  return ioOk;
}

IoError MemoryFileSystem::close(Handle handle) {
  // Closing gives up the lock held through this handle; attempts still pending from holdLock stay.
  std::erase_if(lockHolders_, [handle](const auto& holder) { return holder.second == handle; });
  return handles_.erase(handle) == 1 ? IoError{} : callFailed({}, systemCall::close, EBADF);
}

IoError MemoryFileSystem::link(Handle directory, const std::string& from, const std::string& to) {
  const auto source = pathIn(directory, from);
  const auto target = pathIn(directory, to);
  if (!source || !target) return callFailed({}, systemCall::link, EBADF);
  const auto failed = [&](int error) {
    return callFailed(nameIn(directory, from), systemCall::link, error);
  };
  const Node* node = nodeOf(*source);
  if (node == nullptr) return failed(directories_.count(*source) != 0 ? EPERM : ENOENT);
  // EPERM is also what link(2) gives on a file system without hard links.
  if (!linksAllowed_) return failed(EPERM);
  if (!writable(directory)) return failed(EACCES);
  // Unlike rename, link does not replace an existing name.
  if (nodeOf(*target) != nullptr || directories_.count(*target) != 0) return failed(EEXIST);
  entries_[*target] = *node;
  return ioOk;
}

IoError MemoryFileSystem::rename(Handle directory, const std::string& from, const std::string& to) {
  const auto source = pathIn(directory, from);
  const auto target = pathIn(directory, to);
  if (!source || !target) return callFailed({}, systemCall::rename, EBADF);
  const auto failed = [&](int error) {
    return callFailed(nameIn(directory, to), systemCall::rename, error);
  };
  const Node* node = nodeOf(*source);
  if (node == nullptr) return failed(directories_.count(*source) != 0 ? EISDIR : ENOENT);
  if (!writable(directory)) return failed(EACCES);
  if (directories_.count(*target) != 0) return failed(EISDIR);
  // A copy, because `node` points into the entry erased next. Erasing before storing lets a file
  // be renamed to its own name; the other way round it would vanish. An existing target is
  // replaced, and its inode remains for handles open on it.
  const Node moved = *node;
  entries_.erase(*source);
  entries_[*target] = moved;
  return ioOk;
}

IoError MemoryFileSystem::remove(Handle directory, const std::string& name) {
  const auto path = pathIn(directory, name);
  if (!path) return callFailed({}, systemCall::remove, EBADF);
  const auto failed = [&](int error) {
    return callFailed(nameIn(directory, name), systemCall::remove, error);
  };
  if (directories_.count(*path) != 0) return failed(EISDIR);
  if (nodeOf(*path) == nullptr) return failed(ENOENT);
  if (!writable(directory)) return failed(EACCES);
  // Only the name goes: open handles keep working on the inode, and a name that was on disk
  // returns after a power loss unless the directory is synced.
  entries_.erase(*path);
  return ioOk;
}

}  // namespace kav::test
