#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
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

// Success leaves nothing open or created behind, so each case stands alone.
IoError openCode(PosixFileSystem& files, const std::string& name) {
  Handle handle = -1;
  const IoError error = files.openExisting(name, handle);
  if (error == ioOk) {
    files.close(handle);
  }
  return error;
}

IoError temporaryCode(PosixFileSystem& files, const std::string& beside) {
  Handle handle = -1;
  std::string temporary;
  const IoError error = files.createTemporary(beside, handle, temporary);
  if (error == ioOk) {
    files.close(handle);
    files.remove(temporary);
  }
  return error;
}

IoError statusCode(PosixFileSystem& files, const std::string& name) {
  FileStatus status;
  return files.status(name, status);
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
    const std::vector<long> results = body();
    const auto size = static_cast<std::size_t>(results.size() * sizeof(long));
    const bool sent = ::write(pipeEnds[1], results.data(), size) == static_cast<ssize_t>(size);
    _exit(sent ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::vector<long> results;
  long value = 0;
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

class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : saved_(umask(mask)) {}
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;
  ~UmaskGuard() { umask(saved_); }

 private:
  mode_t saved_;
};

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
};

TEST_F(PosixFileSystemTest, FailuresGiveTheirCodesAndLeaveNothingOpenOrChanged) {
  makeFile("file.dat", "file");
  makeFile("readonly.dat", "readonly", 0444);
  makeDirectory("sub");
  makeLink("loop", "loop");
  const std::string r = root_ + "/";
  struct Case {
    const char* what;
    std::function<IoError()> operation;
    IoError expected;
  };
  PosixFileSystem& f = files_;
  const std::vector<Case> cases = {
      {"open: missing file", [&] { return openCode(f, r + "missing.dat"); }, ioerr::fileNotFound},
      {"open: missing directory", [&] { return openCode(f, r + "nodir/file.dat"); },
       ioerr::pathNotFound},
      {"open: name runs through a file", [&] { return openCode(f, r + "file.dat/x.dat"); },
       ioerr::pathNotFound},
      {"open: over-long name", [&] { return openCode(f, r + std::string(300, 'x')); },
       ioerr::pathNotFound},
      {"open: symlink loop", [&] { return openCode(f, r + "loop"); }, ioerr::pathNotFound},
      {"open: a directory", [&] { return openCode(f, r + "sub"); }, ioerr::accessDenied},
      {"open: read-only file, even for root", [&] { return openCode(f, r + "readonly.dat"); },
       ioerr::accessDenied},
      {"temporary: missing directory", [&] { return temporaryCode(f, r + "nodir/file.dat"); },
       ioerr::pathNotFound},
      {"remove: missing file", [&] { return f.remove(r + "missing.dat"); }, ioerr::fileNotFound},
      {"remove: missing directory", [&] { return f.remove(r + "nodir/file.dat"); },
       ioerr::pathNotFound},
      {"remove: a directory", [&] { return f.remove(r + "sub"); }, ioerr::accessDenied},
      {"remove: read-only file, even for root", [&] { return f.remove(r + "readonly.dat"); },
       ioerr::accessDenied},
      {"rename: missing source", [&] { return f.rename(r + "missing.dat", r + "new.dat"); },
       ioerr::fileNotFound},
      {"rename: source directory missing",
       [&] { return f.rename(r + "nodir/file.dat", r + "new.dat"); }, ioerr::pathNotFound},
      {"rename: target directory missing",
       [&] { return f.rename(r + "file.dat", r + "nodir/new.dat"); }, ioerr::pathNotFound},
      {"rename: onto a read-only file",
       [&] { return f.rename(r + "file.dat", r + "readonly.dat"); }, ioerr::accessDenied},
      {"rename: onto a directory", [&] { return f.rename(r + "file.dat", r + "sub"); },
       ioerr::accessDenied},
      {"status: missing directory", [&] { return statusCode(f, r + "nodir/file.dat"); },
       ioerr::pathNotFound},
      {"status: name runs through a file", [&] { return statusCode(f, r + "file.dat/x"); },
       ioerr::pathNotFound},
      {"sync directory: missing directory", [&] { return f.syncDirectoryOf(r + "nodir/x.dat"); },
       ioerr::pathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = openDescriptorCount();
    EXPECT_EQ(c.operation(), c.expected);
    EXPECT_EQ(openDescriptorCount(), before);
  }
  EXPECT_EQ(entriesOf(""), (Names{"file.dat", "readonly.dat", "sub", "loop"}));
  EXPECT_EQ(contentOf("file.dat"), "file");
  EXPECT_EQ(contentOf("readonly.dat"), "readonly");
}

TEST_F(PosixFileSystemTest, HandlesNotOpenAreRefusedWithoutTouchingOpenOnes) {
  makeFile("a.dat", "aaaa");
  makeFile("b.dat", "bbbb");
  Handle closed = -1;
  ASSERT_EQ(files_.openExisting(at("a.dat"), closed), ioOk);
  ASSERT_EQ(files_.close(closed), ioOk);
  Handle open = -1;
  ASSERT_EQ(files_.openExisting(at("b.dat"), open), ioOk);

  std::array<std::uint8_t, 8> buffer{};
  for (const Handle stale : {closed, -1, open + 1000}) {
    SCOPED_TRACE(stale);
    std::size_t count = 99;
    EXPECT_EQ(files_.read(stale, buffer, count), ioerr::invalidHandle);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(files_.write(stale, record, count), ioerr::invalidHandle);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(files_.sync(stale), ioerr::invalidHandle);
    EXPECT_EQ(files_.close(stale), ioerr::invalidHandle);
  }
  std::size_t count = 0;
  ASSERT_EQ(files_.read(open, buffer, count), ioOk);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(count)), "bbbb");
  EXPECT_EQ(files_.close(open), ioOk);
  EXPECT_EQ(contentOf("a.dat"), "aaaa");
}

TEST_F(PosixFileSystemTest, NamesAreResolvedIgnoringAsciiCase) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // each holds its own name
    std::string asked;
    std::string found;  // empty when nothing is found
    IoError error = ioOk;
    std::vector<std::pair<std::string, std::string>> links = {};
  };
  const std::vector<Case> cases = {
      {"lower-case directory and file through capitals", {"daten/kavlor.dat"},
       "DATEN/KAVLOR.DAT", "daten/kavlor.dat"},
      {"exact spelling wins", {"KAVLOR.DAT", "kavlor.dat"}, "kavlor.dat", "kavlor.dat"},
      {"first in byte order among several", {"kavlor.DAT", "kAVLOR.dat", "Kavlor.dat"},
       "KAVLOR.DAT", "Kavlor.dat"},
      {"each component on its own", {"Daten/kavlor.dat", "daten/KAVLOR.DAT"},
       "daten/Kavlor.Dat", "daten/KAVLOR.DAT"},
      {"backslash is part of the name", {"dat\\kavlor.dat"}, "DAT\\KAVLOR.DAT",
       "dat\\kavlor.dat"},
      {"dot, dot-dot and empty components", {"daten/kavlor.dat"},
       "DATEN//./../Daten/KAVLOR.DAT", "daten/kavlor.dat"},
      {"symlinked directory", {"daten/kavlor.dat"}, "LINK/KAVLOR.DAT", "daten/kavlor.dat",
       ioOk, {{"Link", "daten"}}},
      {"no folding beyond ASCII", {"\xC3\xA4.dat"}, "\xC3\x84.DAT", "", ioerr::fileNotFound},
      {"punctuation does not fold", {"{x}.dat"}, "[X].DAT", "", ioerr::fileNotFound},
      {"missing file in a directory found through capitals", {"daten/other.dat"},
       "DATEN/KAVLOR.DAT", "", ioerr::fileNotFound},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = "case" + std::to_string(++number) + "/";
    makeDirectory(base);
    for (const std::string& file : c.files) {
      makeFile(base + file, file);
    }
    for (const auto& [link, target] : c.links) {
      makeLink(base + link, target);
    }
    Handle handle = -1;
    ASSERT_EQ(files_.openExisting(at(base + c.asked), handle), c.error);
    if (c.error != ioOk) {
      continue;
    }
    std::array<std::uint8_t, 64> buffer{};
    std::size_t count = 0;
    EXPECT_EQ(files_.read(handle, buffer, count), ioOk);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(count)), c.found);
    EXPECT_EQ(files_.close(handle), ioOk);
  }
}

TEST_F(PosixFileSystemTest, NewNamesGoIntoTheResolvedDirectoryUnderTheGivenSpelling) {
  makeFile("daten/kavlor.dat", "current");
  makeFile("daten/kavlor.bak", "previous");

  // The target exists in another case: it is replaced, not joined by a twin.
  ASSERT_EQ(files_.rename(at("DATEN/KAVLOR.DAT"), at("DATEN/KAVLOR.BAK")), ioOk);
  EXPECT_EQ(entriesOf(""), Names{"daten"});
  EXPECT_EQ(entriesOf("daten"), Names{"kavlor.bak"});
  EXPECT_EQ(contentOf("daten/kavlor.bak"), "current");

  ASSERT_EQ(files_.rename(at("DATEN/KAVLOR.BAK"), at("Daten/Kavlor.Neu")), ioOk);
  Handle handle = -1;
  std::string temporary;
  ASSERT_EQ(files_.createTemporary(at("DATEN/KAVLOR.DAT"), handle, temporary), ioOk);
  EXPECT_EQ(files_.close(handle), ioOk);
  const std::filesystem::path temporaryPath = temporary;
  EXPECT_EQ(temporaryPath.parent_path().string(), at("daten"));
  EXPECT_EQ(entriesOf(""), Names{"daten"});
  EXPECT_EQ(entriesOf("daten"), (Names{"Kavlor.Neu", temporaryPath.filename().string()}));
  EXPECT_EQ(contentOf("daten/Kavlor.Neu"), "current");
}

TEST_F(PosixFileSystemTest, TemporaryTakesThePermissionBitsOfBesideDespiteTheUmask) {
  const UmaskGuard narrow(027);
  for (const mode_t mode : {0640u, 0444u, 0666u, 0751u}) {
    SCOPED_TRACE(mode);
    const std::string beside = "file" + std::to_string(mode) + ".dat";
    makeFile(beside, "old", mode);
    Handle handle = -1;
    std::string temporary;
    ASSERT_EQ(files_.createTemporary(at(beside), handle, temporary), ioOk);
    std::size_t count = 0;
    // Writable through the handle even when the bits say read-only.
    EXPECT_EQ(files_.write(handle, record, count), ioOk);
    EXPECT_EQ(count, record.size());
    EXPECT_EQ(files_.close(handle), ioOk);
    EXPECT_EQ(permissionBitsOf(temporary), mode);
    EXPECT_EQ(contentOf(beside), "old");
  }
  // Nothing to copy from: what open would give.
  Handle handle = -1;
  std::string temporary;
  ASSERT_EQ(files_.createTemporary(at("missing.dat"), handle, temporary), ioOk);
  EXPECT_EQ(files_.close(handle), ioOk);
  EXPECT_EQ(permissionBitsOf(temporary), 0666u & ~027u);
}

TEST_F(PosixFileSystemTest, TemporariesGetFreshEmptyFilesBesideTheOriginal) {
  makeFile("KAVLOR.DAT", "record");
  constexpr std::size_t made = 20;
  std::vector<Handle> handles;
  Names names;
  for (std::size_t i = 0; i < made; ++i) {
    Handle handle = -1;
    std::string temporary;
    ASSERT_EQ(files_.createTemporary(at("KAVLOR.DAT"), handle, temporary), ioOk);
    handles.push_back(handle);
    names.insert(temporary);
  }
  EXPECT_EQ(names.size(), made);
  EXPECT_EQ(std::set<Handle>(handles.begin(), handles.end()).size(), made);
  for (const Handle handle : handles) {
    EXPECT_EQ(files_.close(handle), ioOk);
  }
  for (const std::string& name : names) {
    EXPECT_TRUE(std::filesystem::is_regular_file(name)) << name;
    EXPECT_EQ(std::filesystem::file_size(name), 0u) << name;
  }
  EXPECT_EQ(entriesOf("").size(), made + 1);
  EXPECT_EQ(contentOf("KAVLOR.DAT"), "record");
}

TEST_F(PosixFileSystemTest, StatusAndOpeningAgreeOnKindAndReadOnly) {
  makeFile("plain.dat", "");
  makeFile("readonly.dat", "", 0444);
  makeFile("groupread.dat", "", 0040);
  makeFile("groupwrite.dat", "", 0020);
  makeFile("otherwrite.dat", "", 0002);
  makeDirectory("sub");
  struct Case {
    const char* name;
    FileStatus expected;
    IoError opened;
  };
  const std::vector<Case> cases = {
      {"plain.dat", {true, false, false}, ioOk},
      {"PLAIN.DAT", {true, false, false}, ioOk},
      {"readonly.dat", {true, false, true}, ioerr::accessDenied},
      {"groupread.dat", {true, false, true}, ioerr::accessDenied},
      {"groupwrite.dat", {true, false, false}, ioOk},
      {"otherwrite.dat", {true, false, false}, ioOk},
      {"SUB", {true, true, false}, ioerr::accessDenied},
      {"missing.dat", {false, false, false}, ioerr::fileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileStatus status{true, true, true};
    ASSERT_EQ(files_.status(at(c.name), status), ioOk);
    EXPECT_EQ(status.exists, c.expected.exists);
    EXPECT_EQ(status.isDirectory, c.expected.isDirectory);
    EXPECT_EQ(status.readOnly, c.expected.readOnly);
    EXPECT_EQ(openCode(files_, at(c.name)), c.opened);
  }
}

TEST_F(PosixFileSystemTest, RecordWrittenThroughTemporaryReadsBack) {
  makeFile("KAVLOR.DAT", std::string(25, 'o'));
  Handle handle = -1;
  std::string temporary;
  std::size_t count = 0;
  ASSERT_EQ(files_.createTemporary(at("KAVLOR.DAT"), handle, temporary), ioOk);
  EXPECT_EQ(files_.write(handle, record, count), ioOk);
  EXPECT_EQ(count, record.size());
  EXPECT_EQ(files_.sync(handle), ioOk);
  EXPECT_EQ(files_.close(handle), ioOk);
  ASSERT_EQ(files_.rename(temporary, at("kavlor.dat")), ioOk);
  EXPECT_EQ(files_.syncDirectoryOf(at("kavlor.dat")), ioOk);
  EXPECT_EQ(entriesOf(""), Names{"KAVLOR.DAT"});

  ASSERT_EQ(files_.openExisting(at("KAVLOR.DAT"), handle), ioOk);
  std::array<std::uint8_t, 32> buffer{};
  // More asked than there is: the count says how much came.
  EXPECT_EQ(files_.read(handle, buffer, count), ioOk);
  ASSERT_EQ(count, record.size());
  EXPECT_TRUE(std::equal(record.begin(), record.end(), buffer.begin()));
  EXPECT_EQ(files_.read(handle, buffer, count), ioOk);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(files_.close(handle), ioOk);
}

TEST_F(PosixFileSystemTest, WritePastTheFileSizeLimitIsDiskFullAfterWhatFitted) {
  makeFile("KAVLOR.DAT", "");
  const std::string name = at("KAVLOR.DAT");
  const std::vector<long> results = inChild([&name]() -> std::vector<long> {
    // Blocked, the signal leaves the write to fail with EFBIG.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGXFSZ);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    PosixFileSystem files;
    Handle handle = -1;
    const IoError opened = files.openExisting(name, handle);
    std::size_t count = 0;
    const IoError written = files.write(handle, record, count);
    return {opened, written, static_cast<long>(count)};
  });
  EXPECT_EQ(results, (std::vector<long>{ioOk, ioerr::shortWrite, 8}));
}

TEST_F(PosixFileSystemTest, WriteToAFullDeviceIsDiskFull) {
  // A node of the full device inside the temporary directory.
  const std::string device = at("full");
  if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make a device node: " << std::strerror(errno);
  }
  Handle handle = -1;
  const IoError opened = files_.openExisting(device, handle);
  if (opened == ioerr::accessDenied) {
    GTEST_SKIP() << "device nodes cannot be opened here";
  }
  ASSERT_EQ(opened, ioOk);
  std::size_t count = 99;
  EXPECT_EQ(files_.write(handle, record, count), ioerr::shortWrite);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(files_.close(handle), ioOk);
}

TEST_F(PosixFileSystemTest, NoFreeHandleWhenTheDescriptorLimitIsReached) {
  makeFile("daten/kavlor.dat", "x");
  const std::string exact = at("daten/kavlor.dat");
  const std::string capitals = at("DATEN/KAVLOR.DAT");
  const std::vector<long> results = inChild([&]() -> std::vector<long> {
    PosixFileSystem files;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit normal = limit;
    limit.rlim_cur = 32;
    setrlimit(RLIMIT_NOFILE, &limit);
    const int seed = open(exact.c_str(), O_RDONLY | O_CLOEXEC);
    while (seed >= 0 && dup(seed) >= 0) {
    }
    Handle handle = -1;
    std::string temporary;
    FileStatus status;
    // Looking up a name in another case needs a descriptor too.
    const std::vector<long> codes = {
        files.openExisting(exact, handle), files.openExisting(capitals, handle),
        files.createTemporary(exact, handle, temporary), files.syncDirectoryOf(exact),
        files.status(capitals, status)};
    // The sanitizer runtime needs a descriptor of its own at times.
    setrlimit(RLIMIT_NOFILE, &normal);
    return codes;
  });
  EXPECT_EQ(results, std::vector<long>(5, ioerr::noFreeHandle));
}

TEST_F(PosixFileSystemTest, RelativeNamesStartAtTheCurrentDirectory) {
  makeFile("daten/kavlor.dat", "old");
  makeFile("KAVLOR.BAK", "backup");
  const CurrentDirectoryGuard inRoot(root_);
  FileStatus status;
  ASSERT_EQ(files_.status("DATEN/KAVLOR.DAT", status), ioOk);
  EXPECT_TRUE(status.exists);

  Handle handle = -1;
  std::string temporary;
  std::size_t count = 0;
  ASSERT_EQ(files_.createTemporary("DATEN/KAVLOR.DAT", handle, temporary), ioOk);
  EXPECT_EQ(files_.write(handle, record, count), ioOk);
  EXPECT_EQ(files_.close(handle), ioOk);
  EXPECT_EQ(files_.rename(temporary, "Daten/Kavlor.Dat"), ioOk);
  EXPECT_EQ(files_.syncDirectoryOf("Daten/Kavlor.Dat"), ioOk);
  EXPECT_EQ(files_.remove("kavlor.bak"), ioOk);

  EXPECT_EQ(entriesOf(""), Names{"daten"});
  EXPECT_EQ(entriesOf("daten"), Names{"kavlor.dat"});
  EXPECT_EQ(contentOf("daten/kavlor.dat"), std::string(record.begin(), record.end()));
}

TEST_F(PosixFileSystemTest, HandlesStillOpenAreClosedWithTheFileSystem) {
  makeFile("a.dat", "a");
  const std::size_t before = openDescriptorCount();
  {
    PosixFileSystem files;
    Handle handle = -1;
    std::string temporary;
    ASSERT_EQ(files.openExisting(at("a.dat"), handle), ioOk);
    ASSERT_EQ(files.createTemporary(at("a.dat"), handle, temporary), ioOk);
    EXPECT_EQ(openDescriptorCount(), before + 2);
  }
  EXPECT_EQ(openDescriptorCount(), before);
}

}  // namespace
}  // namespace kav
