/*
 * Table-driven check of the two decisions behind a save: how the old record becomes the backup,
 * and how the new data reaches the file. A case starts from the facts of two plain files in a
 * writable directory, changes them through its own function and then compares what backupMethod
 * and writeMethod answer. The facts are built by hand, so no real file is involved.
 */
#include "datafiles/save_method.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kav {
namespace {

// Both files get device 1, so the inode alone decides whether two statuses mean the same file.
// Flags not set here keep their defaults.
FileStatus regularFile(std::uint64_t inode) {
  FileStatus status;
  status.exists = status.isRegular = status.ownerKeepable = true;
  status.links = 1;
  status.device = 1;
  status.inode = inode;
  return status;
}

// How a save writes follows from what the two files and the directory are.
TEST(SaveMethod, FollowsFromWhatTheFilesAndTheDirectoryAre) {
  struct Case {
    const char* what;
    std::function<void(SaveFacts&)> arrange;  // target: KAVLOR.DAT, other: KAVLOR.BAK
    std::optional<BackupMethod> backup;       // none for a state no save with backup meets
    WriteMethod data;
  };
  // Device and inode together make it the same file. The target's own count cannot be raised
  // through the const reference, so the cases set it to 2 themselves.
  const auto secondLink = [](FileStatus& of, const FileStatus& file) {
    of.device = file.device;
    of.inode = file.inode;
    of.links = 2;
  };
  const Case cases[] = {
      {"plain files", [](SaveFacts&) {}, BackupMethod::link, WriteMethod::byRename},
      {"directory not writable", [](SaveFacts& f) { f.directoryWritable = false; },
       BackupMethod::inPlace, WriteMethod::inPlace},
      {"KAVLOR.DAT a symbolic link", [](SaveFacts& f) { f.target.isSymlink = true; },
       BackupMethod::copy, WriteMethod::inPlace},
      {"KAVLOR.DAT with a link elsewhere", [](SaveFacts& f) { f.target.links = 2; },
       BackupMethod::copy, WriteMethod::inPlace},
      {"KAVLOR.DAT of another owner", [](SaveFacts& f) { f.target.ownerKeepable = false; },
       BackupMethod::copy, WriteMethod::inPlace},
      {"KAVLOR.BAK a symbolic link", [](SaveFacts& f) { f.other.isSymlink = true; },
       BackupMethod::inPlace, WriteMethod::byRename},
      {"KAVLOR.BAK with a link elsewhere", [](SaveFacts& f) { f.other.links = 3; },
       BackupMethod::inPlace, WriteMethod::byRename},
      {"KAVLOR.BAK of another owner", [](SaveFacts& f) { f.other.ownerKeepable = false; },
       BackupMethod::link, WriteMethod::byRename},
      {"KAVLOR.DAT a symbolic link, KAVLOR.BAK of another owner",
       [](SaveFacts& f) {
         f.target.isSymlink = true;
         f.other.ownerKeepable = false;
       },
       BackupMethod::inPlace, WriteMethod::inPlace},
      {"KAVLOR.BAK a second link of KAVLOR.DAT",
       [&](SaveFacts& f) {
         secondLink(f.other, f.target);
         f.target.links = 2;
       },
       BackupMethod::none, WriteMethod::byRename},
      {"KAVLOR.BAK a second link of KAVLOR.DAT, directory not writable",
       [&](SaveFacts& f) {
         // With both names on one inode, writing in place would change the backup along with the
         // data, hence the refusal.
         secondLink(f.other, f.target);
         f.target.links = 2;
         f.directoryWritable = false;
       },
       BackupMethod::refused, WriteMethod::inPlace},
      {"KAVLOR.BAK a symbolic link to KAVLOR.DAT",
       [](SaveFacts& f) {
         // Copying the whole status keeps the count at 1, because a symbolic link adds no link to
         // the inode.
         f.other = f.target;
         f.other.isSymlink = true;
       },
       BackupMethod::refused, WriteMethod::byRename},
      {"both names cut to one",
       [](SaveFacts& f) {
         f.other = f.target;
         // Inode and count are those of the symbolic link case above; this flag tells the two
         // apart.
         f.oneName = true;
       },
       BackupMethod::none, WriteMethod::byRename},
      {"KAVLOR.DAT missing", [](SaveFacts& f) { f.target = FileStatus{}; }, std::nullopt,
       WriteMethod::byRename},
      {"KAVLOR.DAT missing, directory not writable",
       [](SaveFacts& f) {
         f.target = FileStatus{};
         f.directoryWritable = false;
       },
       std::nullopt, WriteMethod::byRename},
      {"KAVLOR.DAT read-only", [](SaveFacts& f) { f.target.readOnly = true; }, std::nullopt,
       WriteMethod::refused},
      {"KAVLOR.DAT a FIFO", [](SaveFacts& f) { f.target.isRegular = false; }, std::nullopt,
       WriteMethod::refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveFacts facts{regularFile(1), regularFile(2), false, true};
    c.arrange(facts);
    // Without an expected value backupMethod is not called, so nothing is claimed about it for
    // such facts.
    if (c.backup) {
      EXPECT_EQ(backupMethod(facts), *c.backup);
    }
    EXPECT_EQ(writeMethod(facts), c.data);
  }
}

}  // namespace
}  // namespace kav
