#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/record.h"
#include "logger/kavlor.h"
#include "platform/testing/test_platform.h"
#include "runtime/program_end.h"
#include "support/exit_code.h"
#include "support/log_files.h"
#include "support/records.h"

namespace kav::test {

// One whole run of kavlor on the test doubles.
struct KavlorOnDoubles {
  kav::test::TestPlatform t;
  int exitCode = -1;

  void store(const HoursRecord& record, const std::string& dataPath = "") {
    storeRecord(t.memory, record, dataPath);
    t.memory.putFile(dataPath + "KAVLOR.SPR", {});  // the lock, as kavinit leaves it
    t.memory.setMode(dataPath + "KAVLOR.SPR", 0600);
  }
  int run(const std::vector<std::string>& arguments) {
    exitCode = logger::runKavlor(t.platform, arguments);
    return exitCode;
  }
  std::string screen() const { return t.console.transcript(); }
  kav::test::Bytes file(const std::string& name) const {
    return t.memory.contents(name).value_or(kav::test::Bytes{});
  }
  // True when no operation of the run could have changed a file.
  bool onlyRead() const {
    for (const auto& operation : t.files.log()) {
      if (!operation.starts_with("openDirectory") && !operation.starts_with("lock") &&
          !operation.starts_with("find") && !operation.starts_with("openFile") &&
          !operation.starts_with("read") && !operation.starts_with("close") &&
          !operation.starts_with("statusOf")) {
        return false;
      }
    }
    return true;
  }
};

// The functions of the logger on their own, without a run around them.
struct KavlorParts {
  kav::test::TestPlatform t;
  logger::KavlorRun logger{t.platform, "kavlor"};

  // The exit code, or -1 when the call returned.
  int endCode(const std::function<void()>& call) { return kav::test::exitCodeOf(call); }
};

}  // namespace kav::test
