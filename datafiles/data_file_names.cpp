/*
 * Builds and takes apart the names of the data files and their temporary files, purely as text and
 * without asking the file system.
 */
#include "datafiles/data_file_names.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/file_system.h"

namespace kav {

namespace {

constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t temporaryRandomLength = 8;

bool isSmallLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string formFileName(std::string_view dataPath, std::string_view fileName) {
  std::string name(dataPath);
  name += fileName;
  if (name.size() > maxFileNameLength) {
    name.resize(maxFileNameLength);
  }
  return name;
}

// A dataPath of 70 characters gives 80, cut to 79, which keeps "KAVLOR.LO"; with 71 only
// "KAVLOR.L" would remain, so the result is empty.
std::string formHistoryName(std::string_view dataPath) {
  // "KAVLOR.LO" still differs from KAVLOR.DAT, KAVLOR.BAK and KAVLOR.LEB.
  constexpr std::size_t distinctLength = 9;
  std::string name = formFileName(dataPath, historyFileName);
  return name.size() >= dataPath.size() + distinctLength ? name : "";
}

std::string directoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    return "";
  }
  // For a file in the root the slash is the whole directory; dropping it would give the empty
  // string that stands for a name without a directory.
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string fileOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string temporaryFor(const std::string& target) {
  return target + std::string(temporarySuffix);
}

bool isTemporaryOf(std::string_view name, std::string_view target) {
  const std::size_t base = target.size() + temporarySuffix.size();
  // The length check comes first because the substr calls and the iterator offset below rely on
  // it: for KAVLOR.DAT only 14 or 22 characters pass.
  if ((name.size() != base && name.size() != base + temporaryRandomLength) ||
      !equalIgnoringAsciiCase(name.substr(0, target.size()), target) ||
      name.substr(target.size(), temporarySuffix.size()) != temporarySuffix) {
    return false;
  }
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base), name.end(),
                     isSmallLetterOrDigit);
}

}  // namespace kav
