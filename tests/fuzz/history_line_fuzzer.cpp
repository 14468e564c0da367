// Properties of the history line's decoder on arbitrary bytes, taken as
// they are and sealed with the CRC they would need: what reads re-encodes
// byte for byte and holds only what the writer may write.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "sidefiles/history.h"

namespace {

using kav::fuzz::check;

// A known field's value in the one form its codec writes it.
void checkField(std::string_view key, std::string_view value) {
  namespace k = kav::history_key;
  const std::string_view base =
      key.starts_with(k::wasPrefix) ? key.substr(k::wasPrefix.size()) : key;
  std::optional<std::string> again;
  if (key == k::since) {
    if (const auto time = kav::parseIsoTime(value)) again = kav::isoTimeText(*time);
  } else if (key == k::hours || base == k::total) {
    const auto hours = kav::parseHistoryHours(value);
    check(hours && std::isfinite(*hours), "hours that read are finite");
    again = kav::historyHoursText(*hours);
  } else if (base == k::status) {
    if (const auto status = kav::parseHistoryStatus(value)) again = kav::historyStatusText(*status);
  } else if (base == k::time) {
    if (const auto time = kav::parseRecordTime(value)) again = kav::recordTimeText(*time);
  } else if (base == k::date) {
    if (const auto date = kav::parseRecordDate(value)) again = kav::recordDateText(*date);
  } else {
    return;
  }
  check(again == value, "a field's value re-encodes byte for byte");
}

void checkLine(std::string_view line) {
  const auto entry = kav::parseHistoryLine(line);
  if (!entry) return;
  check(kav::formatHistoryLine(*entry) == line, "a line that reads re-encodes byte for byte");
  check(kav::unreadablePart(*entry).empty(), "what reads the writer may write");
  check(std::isfinite(entry->total) && std::fabs(entry->total) < 0x1p127, "a total a record holds");
  check(entry->status.size() <= 1, "a status of one byte at most");
  check(entry->time.wall.year >= -32768 && entry->time.wall.year <= 32767, "a year a record holds");
  for (const kav::HistoryField& f : entry->fields) checkField(f.key, f.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kav::fuzz::textOf(data, size);
  checkLine(text);
  // The body sealed: the decoders of the fields behind the CRC.
  std::string body(text.substr(0, text.find('\n')));
  char crc[16];
  std::snprintf(crc, sizeof crc, " crc=%08x\n", static_cast<unsigned>(kav::crc32(body)));
  checkLine(body + crc);
  return 0;
}
