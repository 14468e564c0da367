#pragma once

#include <cstdio>
#include <string>

#include "platform/testing/memory_file_system.h"
#include "sidefiles/history.h"

namespace kav::test {

// A history line written out by hand, sealed with the CRC it should have.
inline std::string sealed(const std::string& body) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", crc32(body));
  return body + " crc=" + crc + "\n";
}

// The history's text; "<none>" without a file.
inline std::string historyText(const MemoryFileSystem& memory,
                               const std::string& name = "KAVLOR.LOG") {
  const auto bytes = memory.contents(name);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

}  // namespace kav::test
