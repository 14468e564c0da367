/*
 * Runs PosixFileSystem against the real kernel, in a temporary directory that the fixture makes
 * for each test and removes afterwards. Tests lay out files with the fixture's make functions,
 * which go past the class under test, then open a directory handle and look up, open or create
 * names relative to it. Error codes, file contents, mode bits and the number of open descriptors
 * are the evidence. Settings that belong to the whole process are put back after use or changed
 * only in a forked child, which reports its results as numbers. Some checks read /proc and so need
 * Linux.
 */
#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kav {
namespace {

using Handle = FileSystem::Handle;
using Bytes = std::vector<std::uint8_t>;
using Names = std::set<std::string>;

const Bytes record = {0x01, 0x61, 0x0c, 0x00, 0x22, 0x00, 0x3b, 0x00, 0x1f, 0x00,
                      0x0c, 0x00, 0xcf, 0x07, 0x84, 0x00, 0x00, 0x00, 0x00, 0xff};

// The iterator itself holds a descriptor on /proc/self/fd while it counts, so the result is one
// too high. Compare it only with another result of this function, where the extra one cancels out.
std::size_t openDescriptorCount() {
  std::size_t count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
       it != std::filesystem::directory_iterator(); ++it) {
    ++count;
  }
  return count;
}

mode_t permissionBitsOf(const std::string& name) {
  struct stat entry {};
  EXPECT_EQ(::stat(name.c_str(), &entry), 0) << name;
  return entry.st_mode & 07777;
}

// Success leaves nothing open behind, so each case stands alone.
IoError openCode(PosixFileSystem& files, Handle directory, const std::string& name) {
  Handle handle = -1;
  const IoError error = files.openFile(directory, name, handle);
  if (error == ioOk) {
    files.close(handle);
  }
  return error;
}

IoError directoryCode(PosixFileSystem& files, const std::string& path) {
  Handle handle = -1;
  const IoError error = files.openDirectory(path, handle);
  if (error == ioOk) {
    files.close(handle);
  }
  return error;
}

// Runs `body` in a child process, for limits that must not reach the
// test process, and gives back the numbers it reports.
std::vector<long> inChild(const std::function<std::vector<long>()>& body) {
  std::array<int, 2> pipeEnds{};
  if (pipe(pipeEnds.data()) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    // A failed assertion inside `body` would be recorded in the child alone, so it returns numbers
    // and the caller checks those.
    const std::vector<long> results = body();
    const auto size = static_cast<std::size_t>(results.size() * sizeof(long));
    const bool sent = ::write(pipeEnds[1], results.data(), size) == static_cast<ssize_t>(size);
    // Returning would run the rest of the test and TearDown in the child too, removing the
    // directory under the parent. _exit ends it here and also skips exit handlers and the flushing
    // of copied output buffers.
    _exit(sent ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::vector<long> results;
  long value = 0;
  // The pipe ends only when no write end is open any more, so the parent has to close its own
  // first; the child's goes when it exits. Reading before waitpid keeps a child with much to send
  // from blocking on a full pipe while the parent waits for it.
  while (child > 0 && ::read(pipeEnds[0], &value, sizeof value) == sizeof value) {
    results.push_back(value);
  }
  ::close(pipeEnds[0]);
  int status = 0;
  EXPECT_GT(child, 0) << "fork: " << std::strerror(errno);
  if (child > 0) {
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  return results;
}

// Sets the process's umask for one scope. umask() returns the mask it replaces, so the constructor
// saves and sets in one call. Copying is ruled out because a copy would put the old mask back a
// second time.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : saved_(umask(mask)) {}
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;
  ~UmaskGuard() { umask(saved_); }

 private:
  mode_t saved_;
};

// Moves the process to another directory for one scope. The old one is kept as a descriptor,
// opened before chdir, so the way back does not depend on a path. The checks are EXPECT because
// ASSERT cannot be used in constructors and destructors.
class CurrentDirectoryGuard {
 public:
  explicit CurrentDirectoryGuard(const std::string& directory)
      : saved_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(saved_, 0);
    EXPECT_EQ(chdir(directory.c_str()), 0);
  }
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;
  ~CurrentDirectoryGuard() {
    if (saved_ >= 0) {
      EXPECT_EQ(fchdir(saved_), 0);
      ::close(saved_);
    }
  }

 private:
  int saved_;
};

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so `pattern` then holds the real name. root_ is set
    // only on success, and TearDown takes an empty root_ as nothing to remove.
    std::string pattern = "/tmp/kav-fs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    root_ = pattern;
  }

  void TearDown() override {
    if (!root_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(root_, ignored);
    }
  }

  std::string at(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  void makeFile(std::string_view relative, std::string_view content, mode_t mode = 0644) const {
    const std::filesystem::path file = at(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    // The umask does not apply to chmod, so the file gets exactly `mode`. Coming last, a mode
    // without write permission does not hinder the writing of a new file.
    ASSERT_EQ(::chmod(file.c_str(), mode), 0) << file;
  }

  void makeDirectory(std::string_view relative) const {
    std::filesystem::create_directories(at(relative));
  }

  void makeLink(std::string_view relative, const std::string& target) const {
    ASSERT_EQ(::symlink(target.c_str(), at(relative).c_str()), 0) << relative;
  }

  std::string contentOf(std::string_view relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  Names entriesOf(std::string_view relative) const {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(at(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string root_;
  PosixFileSystem files_;

  Handle openRoot(const std::string& relative = "") {
    Handle directory = -1;
    EXPECT_EQ(files_.openDirectory(relative.empty() ? root_ : at(relative), directory), ioOk)
        << relative;
    return directory;
  }
  std::string readAll(Handle directory, const std::string& name) {
    Handle file = -1;
    if (files_.openFile(directory, name, file) != ioOk) {
      return "<cannot open>";
    }
    // One read of at most 64 bytes, so this suits only short files; `count` says how much of the
    // buffer is filled.
    std::array<std::uint8_t, 64> buffer{};
    std::size_t count = 0;
    EXPECT_EQ(files_.readAt(file, 0, buffer, count), ioOk);
    EXPECT_EQ(files_.close(file), ioOk);
    return std::string(buffer.begin(), buffer.begin() + static_cast<long>(count));
  }
};

TEST_F(PosixFileSystemTest, FailuresOfTheRealSystemGiveTheirCodes) {
  makeFile("file.dat", "file");
  // A link to itself can never be resolved and gives pathNotFound; the other one leads to a name
  // that does not exist and gives fileNotFound.
  makeLink("loop", "loop");
  makeLink("dangling", "nowhere");
  const Handle root = openRoot();
  // The code, and the cause in the words of the system: the call, the
  // name as given and errno's text.
  struct Case {
    const char* what;
    std::function<IoError()> operation;
    int expected;
    std::string cause;
  };
  const std::string longName(300, 'x');
  const std::vector<Case> cases = {
      {"directory: runs through a file", [&] { return directoryCode(files_, at("file.dat/x")); },
       ioerr::pathNotFound, at("file.dat/x") + ": open: Not a directory"},
      {"directory: over-long name", [&] { return directoryCode(files_, at(longName)); },
       ioerr::pathNotFound, at(longName) + ": open: File name too long"},
      {"directory: symlink loop", [&] { return directoryCode(files_, at("loop")); },
       ioerr::pathNotFound, at("loop") + ": open: Too many levels of symbolic links"},
      {"open: symlink loop", [&] { return openCode(files_, root, "loop"); }, ioerr::pathNotFound,
       at("loop") + ": open: Too many levels of symbolic links"},
      {"open: dangling link", [&] { return openCode(files_, root, "dangling"); },
       ioerr::fileNotFound, at("dangling") + ": open: No such file or directory"},
      {"open: over-long name", [&] { return openCode(files_, root, longName); },
       ioerr::pathNotFound, at(longName) + ": open: File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken with `root` already open, so any difference after the operation is a descriptor that
    // the failed open left behind.
    const std::size_t before = openDescriptorCount();
    const IoError error = c.operation();
    EXPECT_EQ(error.code, c.expected);
    EXPECT_EQ(describe(error), c.cause);
    EXPECT_EQ(openDescriptorCount(), before);
  }
  Entry entry;
  ASSERT_EQ(files_.find(root, "dangling", entry), ioOk);
  // A dangling link does exist as an entry, though opening it fails as a missing file. Only
  // isRegular, which depends on the target, is false.
  EXPECT_TRUE(entry.status.exists && entry.status.isSymlink && !entry.status.isRegular);
  EXPECT_EQ(files_.close(root), ioOk);
}

TEST_F(PosixFileSystemTest, OnlyRegularFilesOpenAndNothingWaits) {
  const std::string fifo = at("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  makeLink("zero", "/dev/zero");
  makeDirectory("sub");
  makeFile("plain", "x");
  makeLink("link", "plain");
  const Handle root = openRoot();
  const auto started = std::chrono::steady_clock::now();
  // None of the three leads to a regular file; /dev/zero is judged by the target of its link. A
  // FIFO opened for reading alone would wait for a writer, which is why the time is taken.
  for (const char* name : {"fifo", "zero", "sub"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(openCode(files_, root, name), ioerr::accessDenied);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(openCode(files_, root, "link"), ioOk);
  Entry entry;
  ASSERT_EQ(files_.find(root, "link", entry), ioOk);
  // Both hold at once: isSymlink tells about the entry itself, isRegular about the file it points
  // to.
  EXPECT_TRUE(entry.status.isSymlink && entry.status.isRegular);
  ASSERT_EQ(files_.find(root, "fifo", entry), ioOk);
  EXPECT_TRUE(entry.status.exists && !entry.status.isRegular);
  EXPECT_EQ(files_.close(root), ioOk);
}

// The status flags of the one descriptor open on `path`.
long statusFlagsOfOpen(const std::string& path) {
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(fd.path(), error) == path) {
      std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
      std::string key;
      std::string value;
      // fdinfo lists pairs such as `pos: 0` and `flags: 0100002`. The flags are octal, hence base
      // 8.
      while (info >> key >> value) {
        if (key == "flags:") return std::stol(value, nullptr, 8);
      }
    }
  }
  ADD_FAILURE() << "no descriptor on " << path;
  return -1;
}

// Opened for reading and writing, a FIFO never waits on Linux; a file under
// another process's write lease does, until the lease is given up, as a
// serial line waits for its carrier.
TEST_F(PosixFileSystemTest, AnOpenThatWouldWaitIsRefusedAtOnce) {
  makeFile("leased", "x");
  const std::string leased = at("leased");
  std::array<int, 2> ready{};
  ASSERT_EQ(pipe(ready.data()), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::signal(SIGIO, SIG_IGN);  // the break of the lease, which it never gives up
    const int fd = ::open(leased.c_str(), O_RDONLY);
    const char answer = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
    _exit(::write(ready[1], &answer, 1) == 1 ? (::sleep(3), 0) : 1);  // the lease ends with it
  }
  ::close(ready[1]);
  char answer = 'n';
  // Blocks until the holder has answered, so the open below cannot come before the lease. If the
  // holder dies without a word, read returns 0, since the parent has closed its own write end.
  const bool told = ::read(ready[0], &answer, 1) == 1;
  ::close(ready[0]);
  const Handle root = openRoot();
  const auto started = std::chrono::steady_clock::now();
  // Without a lease there is nothing to wait for, so the open is left out, and the test is skipped
  // only after the holder has been killed and reaped.
  const IoError leasedOpen = told && answer == 'y' ? openCode(files_, root, "leased") : ioOk;
  const auto waited = std::chrono::steady_clock::now() - started;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  if (!told || answer != 'y') {
    GTEST_SKIP() << "this file system gives no lease";
  }
  EXPECT_NE(leasedOpen, ioOk);
  // The holder keeps its lease for about three seconds, so an open that waited for it would miss
  // this limit.
  EXPECT_LT(waited, std::chrono::seconds(1));
  // Free again it opens, and then waits on reads and writes like any file.
  Handle file = -1;
  ASSERT_EQ(files_.openFile(root, "leased", file), ioOk);
  EXPECT_EQ(statusFlagsOfOpen(leased) & O_NONBLOCK, 0);
  EXPECT_EQ(files_.close(file), ioOk);
  EXPECT_EQ(files_.close(root), ioOk);
}

TEST_F(PosixFileSystemTest, NamesAreLookedUpAsGivenFirstThenIgnoringCase) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // each holds its own name
    std::string directory;           // opened, then `name` in it
    std::string name;
    std::string found;  // empty when nothing is found
    int error = ioOk;
  };
  // In ASCII, `[` is 0x5B and `{` is 0x7B, apart by the same bit as a capital and its small
  // letter, so folding by that bit alone would match [X].DAT with {x}.dat. The path
  // DATEN//./../Daten goes into daten, out again and back in.
  const std::vector<Case> cases = {
      {"lower-case directory and file through capitals",
       {"daten/kavlor.dat"},
       "DATEN",
       "KAVLOR.DAT",
       "daten/kavlor.dat"},
      {"the directory as given wins over one in capitals",
       {"s/anna/KAVLOR.DAT", "s/ANNA/KAVLOR.DAT"},
       "s/anna",
       "KAVLOR.DAT",
       "s/anna/KAVLOR.DAT"},
      {"the file as given wins", {"KAVLOR.DAT", "kavlor.dat"}, "", "kavlor.dat", "kavlor.dat"},
      {"first in byte order among several: capitals first",
       {"kavlor.DAT", "KAVLOR.DAT", "Kavlor.dat"},
       "",
       "kavlor.dat",
       "KAVLOR.DAT"},
      {"each component on its own",
       {"Daten/x/kavlor.dat", "daten/X/KAVLOR.DAT"},
       "daten/x",
       "Kavlor.Dat",
       "daten/X/KAVLOR.DAT"},
      {"dot, dot-dot and empty components",
       {"daten/kavlor.dat"},
       "DATEN//./../Daten",
       "KAVLOR.DAT",
       "daten/kavlor.dat"},
      {"no folding beyond ASCII", {"\xC3\xA4.dat"}, "", "\xC3\x84.DAT", "", ioerr::fileNotFound},
      {"punctuation does not fold", {"{x}.dat"}, "", "[X].DAT", "", ioerr::fileNotFound},
      {"missing directory", {"daten/kavlor.dat"}, "DATUM", "KAVLOR.DAT", "", ioerr::pathNotFound},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = "case" + std::to_string(++number) + "/";
    makeDirectory(base);
    for (const std::string& file : c.files) {
      makeFile(base + file, file);
    }
    Handle directory = -1;
    const IoError opened = files_.openDirectory(at(base + c.directory), directory);
    if (c.error == ioerr::pathNotFound) {
      EXPECT_EQ(opened, c.error);
      continue;
    }
    ASSERT_EQ(opened, ioOk);
    Entry entry;
    // find succeeds even when nothing matches; entry.status.exists carries the answer.
    ASSERT_EQ(files_.find(directory, c.name, entry), ioOk);
    if (c.error != ioOk) {
      EXPECT_FALSE(entry.status.exists);
      EXPECT_EQ(entry.name, c.name);  // created, it would be as spelled
    } else {
      // The content tells which candidate won. For daten/x and Kavlor.Dat it must be
      // daten/X/KAVLOR.DAT: daten matches as given and is settled before x is looked up, so
      // Daten/x is out although its x matches exactly.
      EXPECT_EQ(readAll(directory, entry.name), c.found);
    }
    EXPECT_EQ(files_.close(directory), ioOk);
  }
}

TEST_F(PosixFileSystemTest, ATraverseOnlyParentWorksWhenGivenInItsCase) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to act as another user";
  }
  makeFile("home/anna/log/kavlor.dat", "log");
  // mkdtemp makes the root with mode 0700, which would stop the other user at the first step. The
  // two 0711 directories below let it pass through but not list their names.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(at("home").c_str(), 0711), 0);
  ASSERT_EQ(::chmod(at("home/anna").c_str(), 0711), 0);
  const std::string exact = at("home/anna/log");
  const std::string folded = at("HOME/ANNA/LOG");
  // Done in a child because root, once given up this way, cannot be taken back.
  const std::vector<long> results = inChild([&]() -> std::vector<long> {
    // The group goes first: after the user id is given up, the process may no longer change to
    // this group.
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      return {-1};
    }
    PosixFileSystem files;
    Handle handle = -1;
    const IoError given = files.openDirectory(exact, handle);
    Entry entry;
    const IoError found = given == ioOk ? files.find(handle, "KAVLOR.DAT", entry) : given;
    // Capitals would need a listing of the parent, which it may not read.
    Handle other = -1;
    const IoError capitals = files.openDirectory(folded, other);
    return {given.code, found.code, entry.status.exists ? 1 : 0, capitals.code};
  });
  EXPECT_EQ(results, (std::vector<long>{ioOk, ioOk, 1, ioerr::pathNotFound}));
}

TEST_F(PosixFileSystemTest, IdentityOfAReplacedFileIsKeptDespiteTheUmask) {
  // Under this mask a mode given at creation loses all bits for group and others, so the 0664
  // expected below has to come from setIdentity.
  const UmaskGuard narrow(077);
  makeFile("old.dat", "old", 0664);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(at("old.dat").c_str(), 65534, 65534), 0);
  }
  const Handle directory = openRoot();
  Entry old;
  ASSERT_EQ(files_.find(directory, "old.dat", old), ioOk);
  // True in both runs: root may give files away, and without root the file already belongs to the
  // test's own user.
  EXPECT_TRUE(old.status.ownerKeepable);
  Handle file = -1;
  ASSERT_EQ(files_.createFile(directory, "new.tmp", 0600, file), ioOk);
  ASSERT_EQ(files_.setIdentity(file, old.status), ioOk);
  EXPECT_EQ(files_.close(file), ioOk);
  struct stat made {};
  ASSERT_EQ(::stat(at("new.tmp").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0664U);
  EXPECT_EQ(made.st_uid, root ? 65534U : geteuid());
  EXPECT_EQ(made.st_gid, root ? 65534U : getegid());
  // A new name takes what the umask leaves.
  ASSERT_EQ(files_.createFile(directory, "fresh", 0666, file), ioOk);
  EXPECT_EQ(files_.close(file), ioOk);
  EXPECT_EQ(permissionBitsOf(at("fresh")), 0600U);
  EXPECT_EQ(files_.close(directory), ioOk);
}

// Giving a file another owner clears its set-id bits, so the owner goes first.
TEST_F(PosixFileSystemTest, SetIdBitsOfAReplacedFileOutlastItsNewOwner) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another owner needs root";
  }
  makeFile("old.dat", "old", 0755);
  ASSERT_EQ(::chown(at("old.dat").c_str(), 65534, 65534), 0);
  // The set-id bits are set after chown here too, or it would clear them and the old file would
  // have none to pass on.
  ASSERT_EQ(::chmod(at("old.dat").c_str(), 06755), 0);
  const Handle directory = openRoot();
  Entry old;
  ASSERT_EQ(files_.find(directory, "old.dat", old), ioOk);
  Handle file = -1;
  ASSERT_EQ(files_.createFile(directory, "new.tmp", 0600, file), ioOk);
  ASSERT_EQ(files_.setIdentity(file, old.status), ioOk);
  EXPECT_EQ(files_.close(file), ioOk);
  struct stat made {};
  ASSERT_EQ(::stat(at("new.tmp").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 06755U);
  EXPECT_EQ(made.st_uid, 65534U);
  EXPECT_EQ(files_.close(directory), ioOk);
}

// Any one write permission bit makes a file writable; read-only is none.
TEST_F(PosixFileSystemTest, ReadOnlyMeansNoWritePermissionBitAtAll) {
  // 0464 has a write bit for the group only and 0446 for others only, and both count as writable.
  // The bits decide, not what the caller may do, so 0444 is read-only for root as well.
  const struct {
    mode_t mode;
    bool readOnly;
  } cases[] = {{0644, false}, {0464, false}, {0446, false}, {0200, false},
               {0444, true},  {0555, true},  {0000, true}};
  const Handle directory = openRoot();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode);
    // The same file serves every case. Once it is 0444, a user other than root cannot open it for
    // writing again, but the content is empty anyway and chmod needs only ownership.
    makeFile("file", "", c.mode);
    Entry entry;
    ASSERT_EQ(files_.find(directory, "file", entry), ioOk);
    EXPECT_EQ(entry.status.readOnly, c.readOnly);
    EXPECT_EQ(entry.status.mode, c.mode);
  }
  EXPECT_EQ(files_.close(directory), ioOk);
}

// Two runs that opened the history at the same length both keep their
// line: each write lands at the end, whatever offset it names.
TEST_F(PosixFileSystemTest, TwoAppendersOpenedAtOneLengthBothKeepTheirLines) {
  makeFile("KAVLOR.LOG", "first\n");
  const Handle directory = openRoot();
  Handle one = -1;
  Handle other = -1;
  bool created = false;
  std::uint64_t sizeOne = 0;
  std::uint64_t sizeOther = 0;
  ASSERT_EQ(files_.openForAppend(directory, "KAVLOR.LOG", 0644, one, created, sizeOne), ioOk);
  ASSERT_EQ(files_.openForAppend(directory, "KAVLOR.LOG", 0644, other, created, sizeOther), ioOk);
  // Both see the 6 bytes of "first" and its line feed. Had the second write obeyed its offset of
  // 6, it would have overwritten the line a.
  ASSERT_EQ(sizeOne, 6U);
  ASSERT_EQ(sizeOther, 6U);
  const Bytes a = {'a', '\n'};
  const Bytes b = {'b', '\n'};
  std::size_t count = 0;
  ASSERT_EQ(files_.writeAt(one, sizeOne, a, count), ioOk);
  ASSERT_EQ(files_.writeAt(other, sizeOther, b, count), ioOk);
  EXPECT_EQ(files_.close(one), ioOk);
  EXPECT_EQ(files_.close(other), ioOk);
  EXPECT_EQ(contentOf("KAVLOR.LOG"), "first\na\nb\n");
  EXPECT_EQ(files_.close(directory), ioOk);
}

TEST_F(PosixFileSystemTest, ASignalCutsTheWaitForTheLockShort) {
  makeDirectory("d");
  const Handle holder = openRoot("d");
  ASSERT_EQ(files_.lock(holder, std::chrono::milliseconds(0)), ioOk);
  // A second handle on the same directory competes with the first even within one process, so no
  // child is needed.
  const Handle waiter = openRoot("d");
  struct sigaction action {};
  action.sa_handler = [](int) {};
  action.sa_flags = SA_RESTART;  // as the console installs it
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &saved), 0);
  // Repeated: on a busy machine one signal may land while the waiter is
  // between sleeps, where it is the caller's break check that sees it.
  const itimerval timer{{0, 100'000}, {0, 100'000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
  const auto started = std::chrono::steady_clock::now();
  // Ten seconds are allowed, but a signal must end the wait early with lockBusy, although
  // SA_RESTART makes many system calls resume by themselves. The two-second limit tells this from
  // a wait that ran its full time.
  EXPECT_EQ(files_.lock(waiter, std::chrono::seconds(10)), ioerr::lockBusy);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // The timer stops before the old signal action returns, because by default SIGALRM ends the
  // process.
  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  // Closing the holder's handle frees the lock, so the waiter then gets it with no time to wait.
  EXPECT_EQ(files_.close(holder), ioOk);
  EXPECT_EQ(files_.lock(waiter, std::chrono::milliseconds(0)), ioOk);
  EXPECT_EQ(files_.close(waiter), ioOk);
}

TEST_F(PosixFileSystemTest, WritePastTheFileSizeLimitIsDiskFullAfterWhatFitted) {
  makeFile("KAVLOR.DAT", "");
  const std::string directory = root_;
  const std::vector<long> results = inChild([&directory]() -> std::vector<long> {
    // Blocked, the signal leaves the write to fail with EFBIG.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGXFSZ);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    // The hard limit is lowered too and cannot be raised again without privilege, hence the child.
    // The limit concerns files, so the pipe that carries the results is not affected.
    const rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    PosixFileSystem files;
    Handle root = -1;
    Handle handle = -1;
    files.openDirectory(directory, root);
    const IoError opened = files.openFile(root, "KAVLOR.DAT", handle);
    std::size_t count = 0;
    // The record has 20 bytes and starts at offset 0, so 8 fit and 12 do not. The call reports
    // shortWrite and still sets count to 8.
    const IoError written = files.writeAt(handle, 0, record, count);
    return {opened.code, written.code, static_cast<long>(count)};
  });
  EXPECT_EQ(results, (std::vector<long>{ioOk, ioerr::shortWrite, 8}));
}

TEST_F(PosixFileSystemTest, NoFreeHandleWhenTheDescriptorLimitIsReached) {
  makeFile("daten/kavlor.dat", "x");
  const std::string exact = at("daten");
  const std::string capitals = at("DATEN");
  const std::vector<long> results = inChild([&]() -> std::vector<long> {
    PosixFileSystem files;
    Handle directory = -1;
    // Opened before the limit, so that openFile and createFile have a valid directory and fail
    // only for want of a descriptor.
    files.openDirectory(exact, directory);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit normal = limit;
    // Only the soft limit is lowered, so it can be raised again below. A small number keeps the
    // filling loop short.
    limit.rlim_cur = 32;
    setrlimit(RLIMIT_NOFILE, &limit);
    const int seed = open(exact.c_str(), O_RDONLY | O_CLOEXEC);
    // Duplicates one descriptor until dup fails, which leaves no number below the limit free.
    while (seed >= 0 && dup(seed) >= 0) {
    }
    Handle handle = -1;
    Entry entry;
    // Looking up a name in another case needs a descriptor too.
    const std::vector<long> codes = {files.openDirectory(exact, handle).code,
                                     files.openDirectory(capitals, handle).code,
                                     files.openFile(directory, "kavlor.dat", handle).code,
                                     files.createFile(directory, "new", 0600, handle).code};
    // The sanitizer runtime needs a descriptor of its own at times.
    setrlimit(RLIMIT_NOFILE, &normal);
    return codes;
  });
  EXPECT_EQ(results, std::vector<long>(4, ioerr::noFreeHandle));
}

TEST_F(PosixFileSystemTest, RelativeNamesStartAtTheCurrentDirectory) {
  makeFile("daten/kavlor.dat", "old");
  // Destroyed at the end of the test body, before TearDown, so the process has left root_ by the
  // time it is removed.
  const CurrentDirectoryGuard inRoot(root_);
  Handle current = -1;
  ASSERT_EQ(files_.openDirectory("", current), ioOk);
  Entry entry;
  ASSERT_EQ(files_.find(current, "DATEN", entry), ioOk);
  // The entry carries the name as stored on disk, not as asked for.
  EXPECT_EQ(entry.name, "daten");
  EXPECT_TRUE(entry.status.exists && !entry.status.isRegular);
  Handle directory = -1;
  ASSERT_EQ(files_.openDirectory("DATEN", directory), ioOk);
  EXPECT_EQ(readAll(directory, "kavlor.dat"), "old");
  EXPECT_EQ(files_.close(directory), ioOk);
  EXPECT_EQ(files_.close(current), ioOk);
}

TEST_F(PosixFileSystemTest, HandlesStillOpenAreClosedWithTheFileSystem) {
  makeFile("a.dat", "a");
  const std::size_t before = openDescriptorCount();
  {
    PosixFileSystem files;
    Handle directory = -1;
    Handle handle = -1;
    ASSERT_EQ(files.openDirectory(root_, directory), ioOk);
    ASSERT_EQ(files.openFile(directory, "a.dat", handle), ioOk);
    // Overwrites the handle of a.dat, so the test can no longer close that file and only `files`
    // can. With the directory and b.tmp that makes the three descriptors counted next.
    ASSERT_EQ(files.createFile(directory, "b.tmp", 0600, handle), ioOk);
    EXPECT_EQ(openDescriptorCount(), before + 3);
  }
  EXPECT_EQ(openDescriptorCount(), before);
}

}  // namespace
}  // namespace kav
