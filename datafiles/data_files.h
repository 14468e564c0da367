#pragma once

#include <optional>

#include "datafiles/data_directory.h"
#include "datafiles/record.h"

namespace kav {

// What the programs do with the data files, through the run's DataFiles.
HoursRecord readRecord(DataFiles& files, Locking locking);
void saveRecordWithBackup(DataFiles& files, const HoursRecord& record);
// saveRecord, as kavedit needs it: writes `record` over KAVLOR.DAT while
// the file still begins with `expected` (nullopt: the file is missing or
// shorter than a record) and gives true. Otherwise writes nothing, gives
// false and sets `expected` to what the file holds now.
bool saveRecordIfUnchanged(DataFiles& files, const HoursRecord& record,
                           std::optional<RecordBytes>& expected);
void createDataFiles(DataFiles& files, const HoursRecord& record);

}  // namespace kav
