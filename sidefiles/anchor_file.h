#pragma once

#include <optional>
#include <string_view>

#include "datafiles/data_files.h"
#include "sidefiles/anchor.h"
#include "sidefiles/own_file.h"

namespace kav {

// The anchor of the last event, beside the record. Its only writers are the
// runs that have just saved the event it names.
inline constexpr std::string_view anchorFileName = "KAVLOR.ANK";

// Written after the event's save: a failure changes nothing and says
// nothing, as the record is the log and the anchor only makes periods exact.
// Synced for a switch-on only.
void writeAnchor(DataFiles& files, std::string_view dataPath, const Anchor& anchor);
// The anchor as stored; empty when there is none that can be read.
std::optional<Anchor> readAnchor(DataFiles& files, std::string_view dataPath,
                                 SideFileUse use = SideFileUse::writer);

// The anchor of the event `record` names now, just saved: its status and
// stamp, the stamp's offset from UTC and the boot moment of the event.
void anchorEvent(DataFiles& files, std::string_view dataPath, const HoursRecord& record,
                 std::int32_t utcOffset, const BootMoment& boot);
// The anchor that names `record`'s switch-on, if one does.
std::optional<Anchor> switchOnAnchor(DataFiles& files, std::string_view dataPath,
                                     const HoursRecord& record,
                                     SideFileUse use = SideFileUse::writer);

}  // namespace kav
