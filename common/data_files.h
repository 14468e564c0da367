#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/record.h"
#include "common/session.h"

namespace kav {

inline constexpr std::string_view dataFileName = "KAVLOR.DAT";
inline constexpr std::string_view backupFileName = "KAVLOR.BAK";
inline constexpr std::size_t maxFileNameLength = 79;

// dataPath and the file name joined as they stand, cut to 79 characters.
std::string formFileName(std::string_view dataPath, std::string_view fileName);

HoursRecord readRecord(Session& session, std::string_view dataPath);
void saveRecordWithBackup(Session& session, std::string_view dataPath, const HoursRecord& record);
void saveRecord(Session& session, std::string_view dataPath, const HoursRecord& record);
void createDataFiles(Session& session, std::string_view dataPath, const HoursRecord& record);

}  // namespace kav
