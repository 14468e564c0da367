// The data-file operations against a real directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "datafiles/data_files.h"
#include "platform/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/test_boot_clock.h"
#include "platform/testing/test_clock.h"
#include "platform/testing/test_console.h"
#include "platform/testing/test_standard_output.h"
#include "runtime/program_end.h"
#include "runtime/texts.h"
#include "support/exit_code.h"
#include "support/records.h"

namespace kav {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::bytesOf;
using test::recordOf;

// The total follows from the hour, for example 12 for hour 8, so records of different hours differ
// in two places.
Bytes recordBytes(char status, int hour) {
  return bytesOf(test::makeRecord(status, hour, 0, 0, 3, 1, 1995, hour * 1.5));
}

// Three different records, so that a file's contents show whether it holds the old data, the old
// backup or the new record.
const Bytes oldData = recordBytes('a', 8);
const Bytes oldBackup = recordBytes('l', 7);
const Bytes newData = recordBytes('l', 11);

HoursRecord read(Session& s, const std::string& path) {
  DataFiles files(s, path);
  return readRecord(files, Locking::none);
}

void logSave(Session& s, const std::string& path) {
  DataFiles files(s, path);
  // The record is read with the lock asked for until the save, so both calls must use the same
  // DataFiles.
  readRecord(files, Locking::untilSave);
  saveRecordWithBackup(files, recordOf(newData));
}

// False when the file had changed and nothing was written.
bool editSave(Session& s, const std::string& path) {
  DataFiles files(s, path);
  readRecord(files, Locking::none);
  // The bytes as read are the condition for the save: it goes ahead only if the file still holds
  // them. No lock is asked for at the reading, so this comparison is what notices another writer.
  std::optional<RecordBytes> expected = files.recordAsRead();
  return saveRecordIfUnchanged(files, recordOf(newData), expected);
}

void create(Session& s, const std::string& path) {
  DataFiles files(s, path);
  createDataFiles(files, recordOf(newData));
}

// With follow false the entry itself is looked at, so a symbolic link shows up as a link. After a
// failed call the zeroed struct comes back and the test goes on.
struct stat statusOf(const std::string& name, bool follow = true) {
  struct stat entry {};
  EXPECT_EQ(follow ? ::stat(name.c_str(), &entry) : ::lstat(name.c_str(), &entry), 0) << name;
  return entry;
}

class OnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the six X's, so it needs a string it may change.
    std::string pattern = (fs::temp_directory_path() / "kav-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }

  // The slash at the end matters, because the program puts KAVLOR.DAT behind the path as it
  // stands.
  std::string dir(const std::string& sub = "") {
    const fs::path p = sub.empty() ? root : root / sub;
    fs::create_directories(p);
    return p.string() + "/";
  }
  // A new file each time, never written through a link another left.
  static void put(const std::string& name, const Bytes& bytes, bool readOnly = false) {
    fs::remove(name);
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Only after the writing, as a read-only file may not open for it. The stream is a temporary
    // and is closed by now.
    if (readOnly)
      fs::permissions(name,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
  }
  static std::optional<Bytes> contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // The lock file that every writer leaves is not counted; the lock's own
  // tests look at it.
  static std::vector<std::string> names(const std::string& directory) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
      const std::string name = entry.path().filename();
      // KAVLOR.S is what the cut to 79 characters leaves of KAVLOR.SPR behind a path of 71.
      if (name != "KAVLOR.SPR" && name != "KAVLOR.S") found.push_back(name);
    }
    // The order in which a directory is listed is not fixed.
    std::sort(found.begin(), found.end());
    return found;
  }
  // The exit code, or -1 when the operation returned.
  int run(const std::function<void(Session&)>& operation, FileSystem* files = nullptr) {
    // Console and outputs start empty on each run, so a test sees only what its latest run
    // printed. The clocks and the directory carry on from run to run.
    console = std::make_unique<test::TestConsole>();
    output = test::TestStandardOutput{};
    error = test::TestStandardOutput{};
    Platform platform{*console, clock, bootClock, files != nullptr ? *files : posix, output, error};
    Session session(platform, "kavtest");
    return test::exitCodeOf([&] { operation(session); });
  }

  fs::path root;
  PosixFileSystem posix;
  test::TestClock clock;
  test::TestBootClock bootClock;
  std::unique_ptr<test::TestConsole> console;
  test::TestStandardOutput output;
  test::TestStandardOutput error;
};

TEST_F(OnDisk, ReadRecordFailuresThatShowThePathMessage) {
  const std::string d = dir();
  put(dir("ro") + "KAVLOR.DAT", oldData, /*readOnly=*/true);
  dir("empty");
  // The last two paths have no slash at the end, so the program looks for a file whose name starts
  // with the directory's, such as roKAVLOR.DAT, and finds none.
  for (const std::string& path :
       {d + "missing/", d + "empty/", d + "ro/", d + "ro", d.substr(0, d.size() - 1)}) {
    EXPECT_EQ(run([&](Session& s) { read(s, path); }), 2) << path;
    EXPECT_EQ(console->plainText(), "\r\n\a" + std::string(text::invalidPathWithExample) + "\a\r\n")
        << path;
  }
}

TEST_F(OnDisk, ShortAndLongDataFiles) {
  const std::string d = dir();
  // One byte short of a record ends in error 100.
  put(d + "KAVLOR.DAT", Bytes(oldData.begin(), oldData.begin() + 19));
  EXPECT_EQ(run([&](Session& s) { read(s, d); }), 100);
  EXPECT_EQ(output.str(), "Runtime error 100 at 0001:0002.\n");

  Bytes longer = oldData;
  longer.insert(longer.end(), {1, 2, 3, 4, 5});
  put(d + "KAVLOR.DAT", longer);
  put(d + "KAVLOR.BAK", oldBackup);
  EXPECT_EQ(run([&](Session& s) { EXPECT_EQ(read(s, d), recordOf(oldData)); }), -1);
  EXPECT_EQ(run([&](Session& s) { logSave(s, d); }), -1);
  EXPECT_EQ(contents(d + "KAVLOR.DAT"), newData);
  // The backup takes the old file whole, with its five extra bytes, although reading ignores them.
  EXPECT_EQ(contents(d + "KAVLOR.BAK"), longer);
  EXPECT_EQ(names(d), (std::vector<std::string>{"KAVLOR.BAK", "KAVLOR.DAT"}));
  // The lock file: open to KAVLOR.DAT's writers only, empty.
  struct stat lock {};
  struct stat data {};
  ASSERT_EQ(::lstat((d + "KAVLOR.SPR").c_str(), &lock), 0);
  ASSERT_EQ(::stat((d + "KAVLOR.DAT").c_str(), &data), 0);
  const unsigned writers = data.st_mode & 0222U;
  EXPECT_TRUE(S_ISREG(lock.st_mode));
  // Each write bit shifted left by one is the read bit of the same class: for a data file with
  // 0644, writers is 0200 and the lock gets 0600.
  EXPECT_EQ(lock.st_mode & 07777U, writers | writers << 1U);
  EXPECT_EQ(lock.st_size, 0);
}

TEST_F(OnDisk, SaveWithBackupRefusesAMissingOrReadOnlyBackup) {
  const std::string d = dir();
  put(d + "KAVLOR.DAT", oldData);
  // KAVLOR.BAK does not exist yet. The backup is dealt with before the data file is replaced, so
  // the failure leaves the old record in place.
  EXPECT_EQ(run([&](Session& s) { logSave(s, d); }), 2);
  EXPECT_EQ(output.str(), "Runtime error 002 at 0002:0006.\n");
  EXPECT_EQ(contents(d + "KAVLOR.DAT"), oldData);

  put(d + "KAVLOR.BAK", oldBackup, /*readOnly=*/true);
  EXPECT_EQ(run([&](Session& s) { logSave(s, d); }), 5);
  EXPECT_EQ(output.str(), "Runtime error 005 at 0002:0006.\n");
  EXPECT_EQ(contents(d + "KAVLOR.DAT"), oldData);
  EXPECT_EQ(contents(d + "KAVLOR.BAK"), oldBackup);
  EXPECT_EQ(names(d).size(), 2U);
}

// The read-only rule is the data files' own and holds for root too.
TEST_F(OnDisk, AFileMadeReadOnlyWhileKaveditAskedIsAFailedStep) {
  const std::string d = dir("ro");
  put(d + "KAVLOR.DAT", oldData);
  put(d + "KAVLOR.BAK", oldBackup);
  EXPECT_EQ(run([&](Session& s) {
              DataFiles files(s, d);
              readRecord(files, Locking::none);
              // The write bits go away between reading and saving, at the point where kavedit
              // would be asking the user.
              fs::permissions(
                  d + "KAVLOR.DAT",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
              std::optional<RecordBytes> expected = files.recordAsRead();
              saveRecordIfUnchanged(files, recordOf(newData), expected);
            }),
            5);
  EXPECT_EQ(output.str(), "Runtime error 005 at 0003:0002.\n");
  EXPECT_EQ(contents(d + "KAVLOR.DAT"), oldData);
}

TEST_F(OnDisk, UpperCasePathFindsLowerCaseDirectoryAndFiles) {
  const std::string d = dir("daten/log");
  put(d + "kavlor.dat", oldData);
  put(d + "Kavlor.Bak", oldBackup);
  // The root keeps its spelling; only the two directories below it are given in capitals.
  std::string folded = root.string() + "/DATEN/LOG/";
  EXPECT_EQ(run([&](Session& s) { logSave(s, folded); }), -1);
  // The existing spellings are kept.
  EXPECT_EQ(names(d), (std::vector<std::string>{"Kavlor.Bak", "kavlor.dat"}));
  EXPECT_EQ(contents(d + "kavlor.dat"), newData);
  EXPECT_EQ(contents(d + "Kavlor.Bak"), oldData);
}

TEST_F(OnDisk, SaveRecordKeepsPermissionsAndTheBackup) {
  const std::string d = dir();
  put(d + "KAVLOR.DAT", oldData);
  put(d + "KAVLOR.BAK", oldBackup);
  fs::permissions(d + "KAVLOR.DAT",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(run([&](Session& s) { EXPECT_TRUE(editSave(s, d)); }), -1);
  EXPECT_EQ(contents(d + "KAVLOR.DAT"), newData);
  // This save does not touch the backup, unlike logSave.
  EXPECT_EQ(contents(d + "KAVLOR.BAK"), oldBackup);
  EXPECT_EQ(fs::status(d + "KAVLOR.DAT").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OnDisk, CreateDataFiles) {
  const std::string d = dir();
  put(d + "KAVLOR.DAT", oldData);
  // No backup exists yet; creating puts the same record into both files.
  EXPECT_EQ(run([&](Session& s) { create(s, d); }), -1);
  EXPECT_EQ(contents(d + "KAVLOR.DAT"), newData);
  EXPECT_EQ(contents(d + "KAVLOR.BAK"), newData);

  put(dir("ro") + "KAVLOR.DAT", oldData, true);
  for (const std::string& path : {d + "missing/", d + "ro/"}) {
    EXPECT_EQ(run([&](Session& s) { create(s, path); }), 2) << path;
    EXPECT_EQ(console->plainText(), "\r\n\a" + std::string(text::invalidPath) + "\a\r\n");
  }
  EXPECT_EQ(names(d + "ro/"), std::vector<std::string>{"KAVLOR.DAT"});
}

// New files take what the user's umask leaves of 0666, as other files do.
TEST_F(OnDisk, CreatedFilesFollowTheUmask) {
  // 0666 less 022 is 0644, and less 002 it is 0664.
  for (const auto& [mask, mode] : {std::pair{022U, 0644U}, std::pair{002U, 0664U}}) {
    SCOPED_TRACE(mask);
    const std::string d = dir(std::to_string(mask));
    // The umask belongs to the whole process, so it is put back right after the run, before any
    // check, and the directory is made before it changes.
    const mode_t saved = ::umask(mask);
    const int code = run([&](Session& s) { create(s, d); });
    ::umask(saved);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(statusOf(d + "KAVLOR.DAT").st_mode & 07777, mode);
    EXPECT_EQ(statusOf(d + "KAVLOR.BAK").st_mode & 07777, mode);
  }
}

TEST_F(OnDisk, NamesAreCutTo79Characters) {
  // 71 characters leave "KAVLOR.D" and "KAVLOR.B"; at 72 the names would be
  // one, and the path is refused before anything is made.
  const std::string base = dir();
  // One character goes to the closing slash that dir adds. The base path may have at most 69
  // characters, since the subtraction is unsigned and at least one x is needed.
  const std::string apart = dir(std::string(71 - base.size() - 1, 'x'));
  ASSERT_EQ(apart.size(), 71U);
  EXPECT_EQ(run([&](Session& s) { create(s, apart); }), -1);
  EXPECT_EQ(names(apart), (std::vector<std::string>{"KAVLOR.B", "KAVLOR.D"}));
  EXPECT_EQ(run([&](Session& s) { EXPECT_EQ(read(s, apart), recordOf(newData)); }), -1);

  const std::string collides = dir(std::string(72 - base.size() - 1, 'y'));
  ASSERT_EQ(collides.size(), 72U);
  EXPECT_EQ(run([&](Session& s) { create(s, collides); }), 2);
  EXPECT_TRUE(names(collides).empty());
}

TEST_F(OnDisk, EveryFailedStepLeavesNoTemporaryFile) {
  const std::string d = dir();
  const std::function<void(Session&)> operations[] = {
      [&](Session& s) { logSave(s, d); },
      [&](Session& s) { static_cast<void>(editSave(s, d)); },
      [&](Session& s) { create(s, d); },
  };
  for (const auto& operation : operations) {
    // Fails operation 1, then 2 and so on, each time from freshly written files. Once n is greater
    // than the number of operations performed, the fault was never met, so that run must succeed
    // and the loop ends.
    for (int n = 1;; ++n) {
      put(d + "KAVLOR.DAT", oldData);
      put(d + "KAVLOR.BAK", oldBackup);
      test::FaultyFileSystem faulty(posix);
      faulty.failOperation(n, ioerr::otherIo);
      const int code = run(operation, &faulty);
      if (n > faulty.operations()) {
        EXPECT_EQ(code, -1);
        EXPECT_EQ(contents(d + "KAVLOR.DAT"), newData);
        break;
      }
      SCOPED_TRACE("failing " + faulty.log()[static_cast<std::size_t>(n - 1)]);
      // -1: a failure the run may ignore, or kavedit taking the file as changed.
      EXPECT_TRUE(code == ioerr::otherIo || code == 2 || code == -1) << code;
      EXPECT_EQ(names(d), (std::vector<std::string>{"KAVLOR.BAK", "KAVLOR.DAT"}));
      const auto data = contents(d + "KAVLOR.DAT");
      // Whichever step fails, the data file holds one whole record, the old or the new, and not a
      // mixture or nothing.
      EXPECT_TRUE(data == oldData || data == newData);
    }
  }
}

TEST_F(OnDisk, TheBackupIsTheOldFileItselfAndTheNewFileKeepsOwnerAndMode) {
  const std::string d = dir();
  put(d + "KAVLOR.DAT", oldData);
  put(d + "KAVLOR.BAK", oldBackup);
  ASSERT_EQ(::chmod((d + "KAVLOR.DAT").c_str(), 0640), 0);
  const bool asRoot = geteuid() == 0;
  if (asRoot) {
    // Only root may give a file away, so without root the owner stays the same and its check
    // proves little.
    ASSERT_EQ(::chown((d + "KAVLOR.DAT").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((d + "KAVLOR.BAK").c_str(), 65534, 65534), 0);
  }
  const struct stat before = statusOf(d + "KAVLOR.DAT");
  EXPECT_EQ(run([&](Session& s) { logSave(s, d); }), -1);
  const struct stat backup = statusOf(d + "KAVLOR.BAK");
  const struct stat data = statusOf(d + "KAVLOR.DAT");
  // An equal inode shows that the old file itself became the backup and was not copied; the new
  // record is in a new file. One link means the old name no longer points to it.
  EXPECT_EQ(backup.st_ino, before.st_ino);
  EXPECT_EQ(backup.st_nlink, 1U);
  EXPECT_NE(data.st_ino, before.st_ino);
  EXPECT_EQ(data.st_mode & 07777, 0640U);
  EXPECT_EQ(data.st_uid, before.st_uid);
  EXPECT_EQ(data.st_gid, before.st_gid);
  EXPECT_EQ(contents(d + "KAVLOR.DAT"), newData);
  EXPECT_EQ(contents(d + "KAVLOR.BAK"), oldData);
  // Comes last, so that the checks on inode, mode and contents are made without root too.
  if (!asRoot) {
    GTEST_SKIP() << "a file of another owner needs root";
  }
}

TEST_F(OnDisk, ALinkedDataFileStaysALinkAndItsTargetGetsTheRecord) {
  const std::string d = dir("log");
  const std::string target = dir("elsewhere") + "record";
  put(target, oldData);
  ASSERT_EQ(::symlink(target.c_str(), (d + "KAVLOR.DAT").c_str()), 0);
  put(d + "KAVLOR.BAK", oldBackup);
  const std::string second = dir("elsewhere") + "second";
  // A second hard link to the target shows whether the save writes into the file itself: a
  // replaced target would leave the old record here.
  ASSERT_EQ(::link(target.c_str(), second.c_str()), 0);
  EXPECT_EQ(run([&](Session& s) { logSave(s, d); }), -1);
  EXPECT_TRUE(S_ISLNK(statusOf(d + "KAVLOR.DAT", false).st_mode));
  EXPECT_EQ(contents(target), newData);
  EXPECT_EQ(contents(second), newData);  // the same file under its other name
  EXPECT_EQ(contents(d + "KAVLOR.BAK"), oldData);
  EXPECT_EQ(statusOf(d + "KAVLOR.BAK").st_nlink, 1U);  // a copy, not the file that changed

  // kavedit too writes through the link.
  put(target, oldData);
  EXPECT_EQ(run([&](Session& s) { EXPECT_TRUE(editSave(s, d)); }), -1);
  EXPECT_TRUE(S_ISLNK(statusOf(d + "KAVLOR.DAT", false).st_mode));
  EXPECT_EQ(contents(target), newData);
  EXPECT_EQ(contents(d + "KAVLOR.BAK"), oldData);
  EXPECT_EQ(names(d), (std::vector<std::string>{"KAVLOR.BAK", "KAVLOR.DAT"}));
}

TEST_F(OnDisk, AStoppedSaveLeavesTwoLinksThatTheNextRunTakesApart) {
  const std::string d = dir();
  put(d + "KAVLOR.DAT", oldData);
  // Both names are one file, as after a save that linked the backup and stopped before replacing
  // the data. Writing into the file now would change the backup as well, so the next save has to
  // part them.
  ASSERT_EQ(::link((d + "KAVLOR.DAT").c_str(), (d + "KAVLOR.BAK").c_str()), 0);
  put(d + "KAVLOR.BAK.tmp", oldBackup);  // and a temporary file
  EXPECT_EQ(run([&](Session& s) { EXPECT_TRUE(editSave(s, d)); }), -1);
  EXPECT_EQ(contents(d + "KAVLOR.DAT"), newData);
  EXPECT_EQ(contents(d + "KAVLOR.BAK"), oldData);
  EXPECT_EQ(statusOf(d + "KAVLOR.BAK").st_nlink, 1U);
  EXPECT_EQ(names(d), (std::vector<std::string>{"KAVLOR.BAK", "KAVLOR.DAT"}));
}

}  // namespace
}  // namespace kav
