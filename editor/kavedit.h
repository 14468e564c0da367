#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datafiles/data_files.h"
#include "datafiles/record.h"
#include "runtime/session.h"

namespace kav::editor {

// Everything the editor works on during its run.
struct KaveditRun {
  Session session;
  std::string dataPath;  // as typed; see DataFiles for the lookup
  HoursRecord record;    // as the edit passes have left it
  std::optional<DataFiles> files;
};

// The whole program; `accessCode` is the one key that opens it.
int runKavedit(Platform& platform, const std::vector<std::string>& arguments, char accessCode);

}  // namespace kav::editor
