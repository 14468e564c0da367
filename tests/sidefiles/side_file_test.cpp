// Who may read the files beside the record: a writer opens them for
// reading and writing, a reader read-only, and neither ever takes a link,
// a file with a second name or a data file for one of them.
#include "sidefiles/side_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datafiles/data_files.h"
#include "platform/testing/test_platform.h"
#include "runtime/session.h"
#include "sidefiles/sign_of_life.h"
#include "support/records.h"

namespace kav {
namespace {

using test::Bytes;
using test::clockAt;
using test::MemoryFileSystem;

const SignOfLife sign{clockAt(3, 1, 1995, 16, 0, 0), 3600, 788'770'800, std::nullopt};

Bytes signBytes() {
  const std::string line = encodeSignOfLife(sign);
  return Bytes(line.begin(), line.end());
}

struct Read {
  bool byWriter;
  bool byReader;
};

// The sign of life as each use finds it; `before` runs just before the
// operation numbered `at` of the reader's run, as another program would.
Read readBoth(const std::function<void(MemoryFileSystem&)>& arrange, int at = 0,
              const std::function<void(MemoryFileSystem&)>& before = {}) {
  Read found{};
  for (const SideFileUse use : {SideFileUse::writer, SideFileUse::reader}) {
    test::TestPlatform t;
    t.memory.putFile("KAVLOR.DAT", test::bytesOf(test::makeRecord('a', 8, 0, 0, 3, 1, 1995)));
    t.memory.putFile("KAVLOR.BAK", Bytes(20, 0xEE));
    arrange(t.memory);
    if (before && use == SideFileUse::reader) {
      t.files.beforeOperation(at, [&] { before(t.memory); });
    }
    Session session(t.platform, "kavtest");
    DataFiles files(session, "");
    EXPECT_FALSE(files.open());
    const std::optional<SignOfLife> read = readSignOfLife(files, "", use);
    EXPECT_TRUE(!read || encodeSignOfLife(*read) == encodeSignOfLife(sign));
    (use == SideFileUse::writer ? found.byWriter : found.byReader) = read.has_value();
    files.close();
    EXPECT_EQ(t.memory.openHandles(), 0U);
  }
  return found;
}

TEST(SideFileUse, EachUseReadsOnlyAFileOfItsOwn) {
  struct Row {
    const char* name;
    std::function<void(MemoryFileSystem&)> arrange;
    bool byWriter;
    bool byReader;
  };
  const std::vector<Row> rows = {
      {"a plain file", [](MemoryFileSystem& m) { m.putFile("KAVLOR.LEB", signBytes()); }, true,
       true},
      // A reader may lack the right to write it; a writer needs it.
      {"a file without write permission",
       [](MemoryFileSystem& m) { m.putFile("KAVLOR.LEB", signBytes(), true); }, false, true},
      {"missing", [](MemoryFileSystem&) {}, false, false},
      {"a symbolic link to a sign of life",
       [](MemoryFileSystem& m) {
         m.putFile("OTHER", signBytes());
         m.putSymlink("KAVLOR.LEB", "OTHER");
       },
       false, false},
      {"a file with a second name",
       [](MemoryFileSystem& m) {
         m.putFile("OTHER", signBytes());
         m.putLink("KAVLOR.LEB", "OTHER");
       },
       false, false},
      {"a FIFO", [](MemoryFileSystem& m) { m.putFifo("KAVLOR.LEB"); }, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Read read = readBoth(row.arrange);
    EXPECT_EQ(read.byWriter, row.byWriter);
    EXPECT_EQ(read.byReader, row.byReader);
  }
}

TEST(SideFileUse, AReaderRefusesALinkPlantedBetweenTheLookAndTheOpen) {
  // The reader's run: openDirectory, find KAVLOR.LEB, then its open.
  const auto plain = [](MemoryFileSystem& m) { m.putFile("KAVLOR.LEB", signBytes()); };
  const auto swapped = [](MemoryFileSystem& m) {
    m.putFile("OTHER", signBytes());
    m.erase("KAVLOR.LEB");
    m.putSymlink("KAVLOR.LEB", "OTHER");
  };
  EXPECT_TRUE(readBoth(plain, 3, [](MemoryFileSystem&) {}).byReader);
  EXPECT_FALSE(readBoth(plain, 3, swapped).byReader);
}

}  // namespace
}  // namespace kav
