#include "runtime/error_locations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace kav {
namespace {

std::string hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// What the page must list: "SSSS:OOOO" for a step, "SSSS:00Nx" for the
// writing of a file, and each step x of writing one.
std::set<std::string> tagsOfTheTable() {
  std::set<std::string> tags;
  for (const LocationRow& row : everyLocation) {
    std::string tag = hex4(row.where.operation) + ":" + hex4(row.where.step);
    if (row.fileSteps) tag.back() = 'x';
    tags.insert(tag);
  }
  for (const std::uint16_t step : fileSteps) {
    char digit[8];
    std::snprintf(digit, sizeof digit, "%X", step);
    tags.insert(digit);
  }
  return tags;
}

// The tags of the page's block of locations, each with the text that
// follows it up to the next tag.
std::map<std::string, std::string> tagsOfThePage(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::map<std::string, std::string> tags;
  std::string line;
  bool inBlock = false;
  std::string* meaning = nullptr;
  bool tagNext = false;
  while (std::getline(in, line)) {
    if (line.starts_with(".\\\" locations")) {
      inBlock = true;
      continue;
    }
    if (line.starts_with(".\\\" end of locations")) break;
    if (!inBlock) continue;
    if (line.starts_with(".TP") || line.starts_with(".TQ")) {
      tagNext = true;
      meaning = nullptr;
      continue;
    }
    if (line.starts_with(".PP")) {
      meaning = nullptr;
      continue;
    }
    if (tagNext) {
      tagNext = false;
      EXPECT_TRUE(line.starts_with(".B ")) << path << ": " << line;
      const std::string tag = line.substr(3);
      EXPECT_FALSE(tags.contains(tag)) << path << ": twice " << tag;
      meaning = &tags[tag];
      continue;
    }
    if (meaning != nullptr) *meaning += line;
  }
  EXPECT_TRUE(inBlock) << path;
  return tags;
}

// Every location in the table is on both pages with a meaning, and the
// pages list nothing else.
TEST(ErrorLocations, EveryLocationIsOnBothManualPagesAndNothingElse) {
  const std::set<std::string> expected = tagsOfTheTable();
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    const auto page =
        tagsOfThePage(std::string(KAV_SOURCE_DIR) + "/man/" + language + "/kavlor.dat.5");
    std::set<std::string> listed;
    for (const auto& [tag, meaning] : page) {
      listed.insert(tag);
      EXPECT_FALSE(meaning.empty()) << tag;
    }
    EXPECT_EQ(listed, expected);
  }
}

}  // namespace
}  // namespace kav
