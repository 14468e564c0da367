// What the in-memory double and the real file system must agree on, so
// that the unit tests on the double say something about the real thing.
// Permissions are left out: the double is a user who is not root, and the
// tests may run as root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/posix_file_system.h"
#include "platform/testing/memory_file_system.h"

namespace kav {
namespace {

using Handle = FileSystem::Handle;
using Bytes = std::vector<std::uint8_t>;

// A directory "root" with a few entries, on the real file system.
class PosixWorld {
 public:
  // mkdtemp writes the final name over the X's in place, so the pattern must be a writable string
  // and is copied to base_ afterwards. EXPECT is used because ASSERT returns from the function,
  // which a constructor does not allow.
  PosixWorld() {
    std::string pattern = "/tmp/kav-contract-XXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
  }
  // A copy would share base_, and the first of the two to be destroyed would delete the directory
  // under the other.
  PosixWorld(const PosixWorld&) = delete;
  PosixWorld& operator=(const PosixWorld&) = delete;
  // remove_all deletes symbolic links themselves and does not follow them.
  ~PosixWorld() { std::filesystem::remove_all(base_); }

  std::string root() const { return base_; }
  void file(const std::string& name, const std::string& content, bool readOnly = false) const {
    const std::string path = base_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the content is written
    // before the mode may become read-only. The chmod after it also makes the mode independent of
    // the umask.
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), readOnly ? 0444 : 0644);
  }
  void directory(const std::string& name) const {
    std::filesystem::create_directory(base_ + "/" + name);
  }
  // The target is stored as given. A relative one is resolved from the link's own directory, so
  // "file.dat" means the file beside the link, and a target that does not exist is allowed.
  void symlink(const std::string& name, const std::string& target) const {
    std::filesystem::create_symlink(target, base_ + "/" + name);
  }
  void directorySymlink(const std::string& name, const std::string& target) const {
    std::filesystem::create_directory_symlink(target, base_ + "/" + name);
  }
  std::string content(const std::string& name) const {
    std::ifstream in(base_ + "/" + name, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
  }
  FileSystem& files() { return files_; }

 protected:
  // Protected so that the variant below can switch off openat2 on the same object that files()
  // hands out.
  PosixFileSystem files_;

 private:
  std::string base_;
};

// The same on a kernel without openat2.
class PosixWorldByComponents : public PosixWorld {
 public:
  // The base class has made the directory by now, and the switch comes before the fixture's first
  // call on files_.
  PosixWorldByComponents() { files_.withoutOpenat2(); }
};

// Offers the same member names as PosixWorld with no common base class: the typed tests are
// compiled against each world, so a helper added to one for their use must be added to the others.
class MemoryWorld {
 public:
  MemoryWorld() { memory_.addDirectory(root()); }
  std::string root() const { return "/root"; }
  void file(const std::string& name, const std::string& content, bool readOnly = false) {
    memory_.putFile(root() + "/" + name, Bytes(content.begin(), content.end()), readOnly);
  }
  void directory(const std::string& name) { memory_.addDirectory(root() + "/" + name); }
  void symlink(const std::string& name, const std::string& target) {
    memory_.putSymlink(root() + "/" + name, target);
  }
  // The double is given the full target path here, unlike symlink() above, which passes its target
  // on unchanged. Callers use the same short name for either world.
  void directorySymlink(const std::string& name, const std::string& target) {
    memory_.putDirectorySymlink(root() + "/" + name, root() + "/" + target);
  }
  std::string content(const std::string& name) const {
    const auto bytes = memory_.contents(root() + "/" + name);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }
  FileSystem& files() { return memory_; }

 private:
  test::MemoryFileSystem memory_;
};

// Each test gets a new world and an open handle on its root. Since this base class depends on a
// template parameter, the test bodies must reach its members through this->.
template <typename World>
class FileSystemContract : public ::testing::Test {
 protected:
  // These five names are the starting state that the tests build on; the refusal test lists them
  // exactly, so a name added here must be added there. A failed ASSERT in SetUp keeps the test
  // body from running.
  void SetUp() override {
    world.file("file.dat", "file");
    world.file("readonly.dat", "readonly", true);
    world.directory("sub");
    world.symlink("link.dat", "file.dat");
    world.symlink("dangling.dat", "missing.dat");
    ASSERT_EQ(fs().openDirectory(world.root(), root), ioOk);
  }
  void TearDown() override { fs().close(root); }
  FileSystem& fs() { return world.files(); }

  std::string contentOf(const std::string& name) { return world.content(name); }

  World world;
  Handle root = -1;
};

using Worlds = ::testing::Types<PosixWorld, PosixWorldByComponents, MemoryWorld>;
// Runs each test body below three times: on the real file system, on the same without openat2, and
// on the double.
TYPED_TEST_SUITE(FileSystemContract, Worlds);

TYPED_TEST(FileSystemContract, RefusalsGiveTheSameCodesAndChangeNothing) {
  FileSystem& f = this->fs();
  const Handle r = this->root;
  const std::string base = this->world.root();
  // The lambdas in the table capture this by reference, so they see the value the loop sets just
  // before the call, not the one from when the table was built.
  Handle handle = -1;
  // The code, and what failed as the line on standard error says it.
  struct Case {
    const char* what;
    std::function<IoError()> call;
    int code;
    std::string cause;
  };
  // Building the table calls nothing; the calls run in the loop, in this order and on the same
  // directory. They can share it because a refusal must leave it as it was.
  const std::vector<Case> cases = {
      {"open directory: missing", [&] { return f.openDirectory(base + "/missing", handle); },
       ioerr::pathNotFound, base + "/missing: open: No such file or directory"},
      {"open directory: a file", [&] { return f.openDirectory(base + "/file.dat", handle); },
       ioerr::pathNotFound, base + "/file.dat: open: Not a directory"},
      {"open file: missing", [&] { return f.openFile(r, "missing.dat", handle); },
       ioerr::fileNotFound, base + "/missing.dat: open: No such file or directory"},
      {"open file: a directory", [&] { return f.openFile(r, "sub", handle); }, ioerr::accessDenied,
       base + "/sub: open: Is a directory"},
      {"create: the name exists", [&] { return f.createFile(r, "file.dat", 0600, handle); },
       ioerr::accessDenied, base + "/file.dat: open: File exists"},
      {"create: a directory's name", [&] { return f.createFile(r, "sub", 0600, handle); },
       ioerr::accessDenied, base + "/sub: open: File exists"},
      {"create: a dangling link's name",
       [&] { return f.createFile(r, "dangling.dat", 0600, handle); }, ioerr::accessDenied,
       base + "/dangling.dat: open: File exists"},
      {"open file, no link: a link", [&] { return f.openFileNoFollow(r, "link.dat", handle); },
       ioerr::accessDenied, base + "/link.dat: open: Too many levels of symbolic links"},
      {"open file, no link: a dangling link",
       [&] { return f.openFileNoFollow(r, "dangling.dat", handle); }, ioerr::accessDenied,
       base + "/dangling.dat: open: Too many levels of symbolic links"},
      {"open file, no link: a directory", [&] { return f.openFileNoFollow(r, "sub", handle); },
       ioerr::accessDenied, base + "/sub: open: Is a directory"},
      {"remove: missing", [&] { return f.remove(r, "missing.dat"); }, ioerr::fileNotFound,
       base + "/missing.dat: unlink: No such file or directory"},
      {"remove: a directory", [&] { return f.remove(r, "sub"); }, ioerr::accessDenied,
       base + "/sub: unlink: Is a directory"},
      // A rename names its target, a link its source.
      {"rename: missing source", [&] { return f.rename(r, "missing.dat", "new.dat"); },
       ioerr::fileNotFound, base + "/new.dat: rename: No such file or directory"},
      {"rename: onto a directory", [&] { return f.rename(r, "file.dat", "sub"); },
       ioerr::accessDenied, base + "/sub: rename: Is a directory"},
      {"link: missing source", [&] { return f.link(r, "missing.dat", "new.dat"); },
       ioerr::fileNotFound, base + "/missing.dat: link: No such file or directory"},
      {"link: onto an existing name", [&] { return f.link(r, "file.dat", "readonly.dat"); },
       ioerr::accessDenied, base + "/file.dat: link: File exists"},
      {"handle: closed", [&] { return f.sync(handle + 1000); }, ioerr::invalidHandle,
       "fsync: Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what an earlier row may have left. The closed handle row relies on it too: -1 + 1000
    // asks for handle 999, which this test never opened.
    handle = -1;
    const IoError error = c.call();
    EXPECT_EQ(error.code, c.code);
    // The cause names the full path although most calls pass a directory handle and a short name.
    // The sync row has no name to give, so its text starts with the call.
    EXPECT_EQ(describe(error), c.cause);
  }
  std::vector<std::string> names;
  ASSERT_EQ(f.list(r, names), ioOk);
  // The order of a listing is not part of the contract, so the names are sorted before they are
  // compared. The five from SetUp and no "new.dat" show that no refused call made or removed
  // anything.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dangling.dat", "file.dat", "link.dat", "readonly.dat",
                                             "sub"}));
  // The refused create, rename and link that named this file must not have emptied or replaced it.
  EXPECT_EQ(this->contentOf("file.dat"), "file");
}

// A missing name is an answer and not an error: find returns ioOk with exists false. Callers must
// look at the status as well as the code.
TYPED_TEST(FileSystemContract, FindTellsWhatANameIs) {
  FileSystem& f = this->fs();
  Entry entry;
  ASSERT_EQ(f.find(this->root, "missing.dat", entry), ioOk);
  EXPECT_FALSE(entry.status.exists);
  EXPECT_EQ(entry.name, "missing.dat");
  ASSERT_EQ(f.find(this->root, "readonly.dat", entry), ioOk);
  EXPECT_TRUE(entry.status.exists && entry.status.isRegular && entry.status.readOnly);
  EXPECT_EQ(entry.status.links, 1U);
  ASSERT_EQ(f.find(this->root, "sub", entry), ioOk);
  EXPECT_TRUE(entry.status.exists && !entry.status.isRegular);
}

// A name spelled exactly as asked wins, even when others differ from it in case alone. Otherwise
// the first match in byte order is taken: "KAVLOR.DAT" could be "Kavlor.dat" or "kavlor.DAT", and
// 'K' (0x4B) sorts before 'k' (0x6B), so "Kavlor.dat" is found.
TYPED_TEST(FileSystemContract, NamesAreFoundAsGivenElseFirstInByteOrderIgnoringCase) {
  FileSystem& f = this->fs();
  for (const char* name : {"kavlor.DAT", "Kavlor.dat", "KAVLOR.BAK", "kavlor.bak"}) {
    this->world.file(name, name);
  }
  this->world.directory("Daten");
  // A longer neighbour of "Daten", there to show that whole names are compared. The "KAVLOR.DA"
  // row does the same for files.
  this->world.directory("DATEN2");
  struct Case {
    std::string asked, found;
    bool exists = true;
  };
  const Case cases[] = {
      {"kavlor.bak", "kavlor.bak"}, {"KAVLOR.BAK", "KAVLOR.BAK"}, {"KAVLOR.DAT", "Kavlor.dat"},
      {"kavlor.dat", "Kavlor.dat"}, {"daten", "Daten"},           {"KAVLOR.DA", "KAVLOR.DA", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    Entry entry;
    ASSERT_EQ(f.find(this->root, c.asked, entry), ioOk);
    // For a name that is not found, the entry carries the name as it was asked.
    EXPECT_EQ(entry.name, c.found);
    EXPECT_EQ(entry.status.exists, c.exists);
  }
  Handle directory = -1;
  // openDirectory ignores case as well: "DATEN" leads to "Daten", while "DATE" matches neither
  // directory.
  ASSERT_EQ(f.openDirectory(this->world.root() + "/DATEN", directory), ioOk);
  ASSERT_EQ(f.close(directory), ioOk);
  EXPECT_EQ(f.openDirectory(this->world.root() + "/DATE", directory), ioerr::pathNotFound);
}

// A link is refused both as the last part of the path and in the middle. "link.dat" leads to a
// plain file, yet the answer is accessDenied for the link and not pathNotFound, as it is for
// "file.dat". Doubled slashes and "." are accepted.
TYPED_TEST(FileSystemContract, ADirectoryOpenedWithoutLinksRefusesEveryLinkOnTheWay) {
  FileSystem& f = this->fs();
  this->world.directory("sub/inner");
  this->world.directorySymlink("dirlink", "sub");
  const std::string base = this->world.root();
  struct Case {
    std::string path;
    int code;
    std::string cause;
  };
  const Case cases[] = {
      {base + "/sub/", ioOk, ""},
      {base + "/sub/inner/", ioOk, ""},
      {base + "/./sub//inner", ioOk, ""},
      {base + "/dirlink/", ioerr::accessDenied,
       base + "/dirlink/: open: a symbolic link on the way, not followed"},
      {base + "/dirlink/inner/", ioerr::accessDenied,
       base + "/dirlink/inner/: open: a symbolic link on the way, not followed"},
      {base + "/link.dat/", ioerr::accessDenied,
       base + "/link.dat/: open: a symbolic link on the way, not followed"},
      // Exactly as given: no other case.
      {base + "/SUB/", ioerr::pathNotFound, base + "/SUB/: open: No such file or directory"},
      {base + "/missing/", ioerr::pathNotFound,
       base + "/missing/: open: No such file or directory"},
      {base + "/file.dat/", ioerr::pathNotFound, base + "/file.dat/: open: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Handle directory = -1;
    const IoError error = f.openDirectoryNoFollow(c.path, directory);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(describe(error), c.cause);
    // An IoError is true when there was an error, so this branch has an open directory to close.
    // After a refusal the handle must still hold its old value.
    if (!error) {
      EXPECT_EQ(f.close(directory), ioOk);
    } else {
      EXPECT_EQ(directory, -1);
    }
  }
  // The other opening follows the link, as it always did.
  Handle directory = -1;
  ASSERT_EQ(f.openDirectory(base + "/dirlink/", directory), ioOk);
  EXPECT_EQ(f.close(directory), ioOk);
}

// rename replaces a read-only file and remove deletes it, because POSIX asks for write permission
// on the directory and not on the file. Code that wants to spare such files must look at
// status.readOnly itself before it calls.
TYPED_TEST(FileSystemContract, ReadOnlyFilesAreTheDataFilesRuleNotTheSystems) {
  FileSystem& f = this->fs();
  ASSERT_EQ(f.rename(this->root, "file.dat", "readonly.dat"), ioOk);
  EXPECT_EQ(this->contentOf("readonly.dat"), "file");
  EXPECT_EQ(f.remove(this->root, "readonly.dat"), ioOk);
  EXPECT_EQ(this->contentOf("readonly.dat"), "<none>");
}

// Walks through replacing a file by way of a new one: create, write, cut, take over the identity,
// sync, close, rename, then sync the directory.
TYPED_TEST(FileSystemContract, LinkRenameAndWritesBehaveAlike) {
  FileSystem& f = this->fs();
  const Handle r = this->root;
  // A second name for the same file, not a copy: both entries show one file with two links.
  ASSERT_EQ(f.link(r, "file.dat", "second.dat"), ioOk);
  Entry first;
  Entry second;
  ASSERT_EQ(f.find(r, "file.dat", first), ioOk);
  ASSERT_EQ(f.find(r, "second.dat", second), ioOk);
  EXPECT_TRUE(first.status.sameFileAs(second.status));
  EXPECT_EQ(second.status.links, 2U);

  Handle file = -1;
  ASSERT_EQ(f.createFile(r, "new.tmp", 0600, file), ioOk);
  const Bytes bytes = {'a', 'b', 'c', 'd', 'e'};
  std::size_t count = 0;
  ASSERT_EQ(f.writeAt(file, 0, bytes, count), ioOk);
  // The second write overlaps the first: "abcde" at 0 and again at 3 makes "abcabcde", and the cut
  // to 6 leaves "abcabc".
  ASSERT_EQ(f.writeAt(file, 3, bytes, count), ioOk);
  ASSERT_EQ(f.truncate(file, 6), ioOk);
  // The file was created with mode 0600; this gives it the mode of file.dat, which is compared
  // after the rename.
  ASSERT_EQ(f.setIdentity(file, first.status), ioOk);
  ASSERT_EQ(f.sync(file), ioOk);
  ASSERT_EQ(f.close(file), ioOk);
  ASSERT_EQ(f.rename(r, "new.tmp", "second.dat"), ioOk);
  // Here the handle is the directory's: on a POSIX system the new name is durable only once the
  // directory is synced too.
  ASSERT_EQ(f.sync(r), ioOk);
  EXPECT_EQ(this->contentOf("second.dat"), "abcabc");
  // The rename took the name "second.dat" away from the shared file without touching its content,
  // so file.dat keeps its bytes and is back to one link.
  EXPECT_EQ(this->contentOf("file.dat"), "file");
  // An Entry is a picture of the moment it was read, so both must be read again after the rename.
  ASSERT_EQ(f.find(r, "file.dat", first), ioOk);
  ASSERT_EQ(f.find(r, "second.dat", second), ioOk);
  EXPECT_EQ(first.status.links, 1U);
  EXPECT_EQ(second.status.mode, first.status.mode);
  EXPECT_FALSE(first.status.sameFileAs(second.status));

  // Reading past the end gives what there is.
  ASSERT_EQ(f.openFile(r, "second.dat", file), ioOk);
  std::array<std::uint8_t, 8> buffer{};
  // The file has 6 bytes: from 4 there are 2 left, and from 40 none. Both reads return ioOk, so a
  // short read shows in count alone.
  ASSERT_EQ(f.readAt(file, 4, buffer, count), ioOk);
  EXPECT_EQ(count, 2U);
  ASSERT_EQ(f.readAt(file, 40, buffer, count), ioOk);
  EXPECT_EQ(count, 0U);
  EXPECT_EQ(f.close(file), ioOk);
  EXPECT_EQ(f.remove(r, "second.dat"), ioOk);
}

TYPED_TEST(FileSystemContract, AnOpenFileTellsItsNamesAndIdentity) {
  FileSystem& f = this->fs();
  const Handle r = this->root;
  Entry through;
  // find follows the link, so this status is that of file.dat under the name of the link. It is
  // compared below with the status taken from the open file.
  ASSERT_EQ(f.find(r, "link.dat", through), ioOk);
  Handle file = -1;
  FileStatus status;
  ASSERT_EQ(f.openFileNoFollow(r, "file.dat", file), ioOk);
  ASSERT_EQ(f.statusOf(file, status), ioOk);
  EXPECT_TRUE(status.isRegular);
  EXPECT_EQ(status.links, 1U);
  EXPECT_TRUE(status.sameFileAs(through.status));  // what the link leads to
  const std::uint64_t size = status.size;
  std::size_t written = 0;
  const std::uint8_t byte[1] = {'x'};
  // Writing at the current size appends: "file" grows from 4 bytes to 5. The size held in status
  // is stale until statusOf is called again.
  ASSERT_EQ(f.writeAt(file, size, byte, written), ioOk);
  ASSERT_EQ(f.statusOf(file, status), ioOk);
  EXPECT_EQ(status.size, size + 1);  // its length now

  // A name added after the open is seen at once.
  ASSERT_EQ(f.link(r, "file.dat", "second.dat"), ioOk);
  ASSERT_EQ(f.statusOf(file, status), ioOk);
  EXPECT_EQ(status.links, 2U);
  EXPECT_EQ(f.close(file), ioOk);
  // Nothing was opened since the close, so the old number cannot have passed to another file.
  EXPECT_EQ(f.statusOf(file, status), ioerr::invalidHandle);
  EXPECT_EQ(f.remove(r, "second.dat"), ioOk);
}

// flock: each open of the file is a holder of its own, and its close lets go.
TYPED_TEST(FileSystemContract, TheLockOnAFileIsExclusiveUntilThatOpenIsClosed) {
  FileSystem& f = this->fs();
  this->world.file("lock", "");
  Handle first = -1;
  Handle second = -1;
  ASSERT_EQ(f.openFileNoFollow(this->root, "lock", first), ioOk);
  // Two opens of one file, though in the same process, compete for the lock like two programs.
  ASSERT_EQ(f.openFileNoFollow(this->root, "lock", second), ioOk);
  ASSERT_EQ(f.lock(first, std::chrono::milliseconds(0)), ioOk);
  EXPECT_EQ(f.lock(first, std::chrono::milliseconds(0)), ioOk);  // held already
  // Even with 20 ms allowed the answer is lockBusy, since nothing lets go of first in the
  // meantime.
  EXPECT_EQ(f.lock(second, std::chrono::milliseconds(20)), ioerr::lockBusy);
  ASSERT_EQ(f.close(first), ioOk);
  EXPECT_EQ(f.lock(second, std::chrono::milliseconds(0)), ioOk);
  // The new open does not inherit the lock its variable once stood for; second holds it now.
  ASSERT_EQ(f.openFileNoFollow(this->root, "lock", first), ioOk);
  EXPECT_EQ(f.lock(first, std::chrono::milliseconds(0)), ioerr::lockBusy);
  EXPECT_EQ(f.close(second), ioOk);
  EXPECT_EQ(f.close(first), ioOk);
}

// Here the data file itself is locked, through handles from openFile. The lock on file.dat shuts
// out a second open of it but not readonly.dat, which can be locked even through a handle opened
// for reading.
TYPED_TEST(FileSystemContract, AFilesLockIsTheFilesWhateverOpenedIt) {
  FileSystem& f = this->fs();
  Handle first = -1;
  Handle second = -1;
  Handle other = -1;
  ASSERT_EQ(f.openFile(this->root, "file.dat", first), ioOk);
  ASSERT_EQ(f.openFile(this->root, "file.dat", second), ioOk);
  ASSERT_EQ(f.openFileForReading(this->root, "readonly.dat", other), ioOk);
  ASSERT_EQ(f.lock(first, std::chrono::milliseconds(0)), ioOk);
  EXPECT_EQ(f.lock(second, std::chrono::milliseconds(0)), ioerr::lockBusy);
  EXPECT_EQ(f.lock(other, std::chrono::milliseconds(0)), ioOk);
  ASSERT_EQ(f.close(first), ioOk);
  EXPECT_EQ(f.lock(second, std::chrono::milliseconds(0)), ioOk);
  EXPECT_EQ(f.close(second), ioOk);
  EXPECT_EQ(f.close(other), ioOk);
}

// The contract fixes that writing and truncating fail on such a handle, but not with which code,
// hence the EXPECT_NE checks below.
TYPED_TEST(FileSystemContract, AFileOpenedForReadingReadsAndRefusesWrites) {
  FileSystem& f = this->fs();
  Handle file = -1;
  ASSERT_EQ(f.openFileForReading(this->root, "readonly.dat", file), ioOk);
  std::array<std::uint8_t, 16> buffer{};
  std::size_t count = 0;
  ASSERT_EQ(f.readAt(file, 0, buffer, count), ioOk);
  // Cut to count, since the rest of the 16 bytes is still the zeros from the start.
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(count)), "readonly");
  const Bytes bytes{'x'};
  EXPECT_NE(f.writeAt(file, 0, bytes, count), ioOk);
  EXPECT_NE(f.truncate(file, 0), ioOk);
  EXPECT_EQ(f.close(file), ioOk);
  EXPECT_EQ(this->world.content("readonly.dat"), "readonly");
  EXPECT_EQ(f.openFileForReading(this->root, "sub", file), ioerr::accessDenied);
  EXPECT_EQ(f.openFileForReading(this->root, "missing.dat", file), ioerr::fileNotFound);
}

}  // namespace
}  // namespace kav
