#include "datafiles/save_method.h"

namespace kav {

namespace {

// Whether a file put under the name of `file` by a rename would still be
// what the name stood for: not when the name is a symbolic link, the file
// has links elsewhere than `other`, the directory cannot be written, or
// (with `keepOwner`) the file's owner cannot be given to a new file.
bool renameKeepsIdentity(const FileStatus& file, const FileStatus& other, bool oneName,
                         bool directoryWritable, bool keepOwner) {
  if (!file.exists) {
    return true;
  }
  const std::uint64_t linkOfOther = !oneName && !other.isSymlink && file.sameFileAs(other) ? 1 : 0;
  return !file.isSymlink && file.links <= 1 + linkOfOther && (!keepOwner || file.ownerKeepable) &&
         directoryWritable;
}

}  // namespace

WriteMethod writeMethod(const SaveFacts& facts) {
  const FileStatus& target = facts.target;
  if (target.exists && (!target.isRegular || target.readOnly)) {
    return WriteMethod::refused;
  }
  return renameKeepsIdentity(target, facts.other, facts.oneName, facts.directoryWritable,
                             /*keepOwner=*/true)
             ? WriteMethod::byRename
             : WriteMethod::inPlace;
}

BackupMethod backupMethod(const SaveFacts& facts) {
  const FileStatus& data = facts.target;
  const FileStatus& backup = facts.other;
  const bool oneFile = !facts.oneName && data.sameFileAs(backup);
  const bool dataByRename =
      renameKeepsIdentity(data, backup, facts.oneName, facts.directoryWritable, /*keepOwner=*/true);
  const bool backupByRename = renameKeepsIdentity(backup, data, facts.oneName,
                                                  facts.directoryWritable, /*keepOwner=*/false);
  if (oneFile && backup.isSymlink) {
    return BackupMethod::refused;  // a backup that leads to KAVLOR.DAT itself
  }
  if (facts.oneName || (oneFile && dataByRename)) {
    // KAVLOR.BAK already is the old KAVLOR.DAT (a save stopped after its
    // link), and KAVLOR.DAT gets a new file.
    return BackupMethod::none;
  }
  if (dataByRename && backupByRename) {
    return BackupMethod::link;
  }
  if (backupByRename && backup.ownerKeepable) {
    return BackupMethod::copy;
  }
  // Written in place, KAVLOR.DAT would change the backup through the link.
  return oneFile ? BackupMethod::refused : BackupMethod::inPlace;
}

}  // namespace kav
