#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kav {

inline constexpr std::string_view dataFileName = "KAVLOR.DAT";
inline constexpr std::string_view backupFileName = "KAVLOR.BAK";
inline constexpr std::string_view historyFileName = "KAVLOR.LOG";
// The writers' lock. Its letter after the point is no other file's, so the
// cut to 79 characters leaves it distinct wherever the data files are.
inline constexpr std::string_view lockFileName = "KAVLOR.SPR";
inline constexpr std::size_t maxFileNameLength = 79;

// dataPath and the file name joined as they stand, cut to 79 characters.
std::string formFileName(std::string_view dataPath, std::string_view fileName);

// The history's name formed as the others are; empty when the cut to 79
// characters would leave the name of another file of these programs.
std::string formHistoryName(std::string_view dataPath);

// The directory part of a formed name, without its last slash.
std::string directoryOf(const std::string& name);
// The file part: both names share the directory part, as the cut to 79
// characters either leaves the directory whole or makes the names equal.
std::string fileOf(const std::string& name);

// The name under which a new file for `target` is written.
std::string temporaryFor(const std::string& target);
// Whether `name` is a temporary file of these programs beside `target`:
// the target's name in any case, ".tmp", and either nothing more or
// eight small letters and digits.
bool isTemporaryOf(std::string_view name, std::string_view target);

}  // namespace kav
