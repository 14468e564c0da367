// Properties of an append to a history of arbitrary bytes: what was there
// stays byte for byte, a torn last line is ended first, and the new line
// is whole and reads.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/testing/test_platform.h"
#include "runtime/session.h"
#include "sidefiles/history_file.h"

namespace {

using kav::fuzz::check;

kav::HistoryEntry switchOn() {
  kav::HistoryEntry entry;
  entry.time = {{2026, 12, 25, 18, 20, 5}, 3600};
  entry.event = kav::HistoryEvent::switchedOn;
  entry.status = "a";
  entry.total = 12.5;
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string before(kav::fuzz::textOf(data, size));
  kav::test::TestPlatform t;
  t.memory.putFile("KAVLOR.LOG", kav::test::MemoryFileSystem::Bytes(data, data + size));
  kav::Session session{t.platform, "kavfuzz"};
  {
    kav::DataFiles files(session, "");
    kav::appendHistoryLine(files, switchOn());
  }
  check(t.standardError.str().empty(), "an append to a regular file warns of nothing");
  const auto bytes = t.memory.contents("KAVLOR.LOG");
  check(bytes.has_value(), "the history stays");
  const std::string after(bytes->begin(), bytes->end());
  check(after.starts_with(before), "what was there stays byte for byte");
  std::string added = after.substr(before.size());
  if (!before.empty() && !before.ends_with('\n')) {
    check(added.starts_with('\n'), "a torn last line is ended first");
    added.erase(0, 1);
  }
  check(added.find('\n') == added.size() - 1, "one line added");
  check(kav::parseHistoryLine(added).has_value(), "and it reads");
  check(t.memory.openHandles() == 0, "no handle left open");
  return 0;
}
