// The writer's side of the history line: of every entry it may be asked to
// write, either the line reads back to the same fields and re-encodes byte
// for byte, or the writer names what no reader would read and no reader
// reads it.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "sidefiles/history.h"

namespace {

using kav::fuzz::check;

// Keys whose values have a form of their own stand beside free-text ones such as cause and
// later.key. "a=b" is here because it carries an equals sign inside the key itself.
constexpr const char* keys[] = {"since", "hours",      "cause",     "boot",     "time",
                                "date",  "was.status", "was.time",  "was.date", "was.total",
                                "total", "status",     "later.key", "crc",      "a=b"};

// Mostly the values a record can lead to, sometimes any at all.
int fieldValue(FuzzedDataProvider& in) {
  // Both branches stay within -32768 to 32767: dividing by 65536 takes 2147483647 to 32767 and
  // -2147483648 to -32768.
  return in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-32768, 32767)
                          : in.ConsumeIntegral<int>() / 65536;
}

kav::HistoryTime timeOf(FuzzedDataProvider& in) {
  kav::HistoryTime time;
  // A braced list is evaluated from left to right, so the fields take their input in a fixed order
  // and a kept input replays the same entry.
  time.wall = {fieldValue(in), fieldValue(in), fieldValue(in),
               fieldValue(in), fieldValue(in), fieldValue(in)};
  time.utcOffset = in.ConsumeIntegralInRange<std::int32_t>(-100000, 100000);
  return time;
}

double hoursOf(FuzzedDataProvider& in) {
  // The bit pattern may be any double, NaN and the infinities included. The other branch gives at
  // most four decimals between -100 and 100, for example 125000 / 10000.0 = 12.5.
  return in.ConsumeBool() ? std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>())
                          : in.ConsumeIntegralInRange<int>(-1000000, 1000000) / 10000.0;
}

std::string statusOf(FuzzedDataProvider& in) {
  // Two bytes are one more than a line that reads may hold, so the writer's refusal is reached
  // too.
  return in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 2));
}

// Known keys get the text their own codec writes, even of fields out of range, because random
// bytes would rarely take such a form.
std::string valueFor(std::string_view key, FuzzedDataProvider& in) {
  if (key == "since") return kav::isoTimeText(timeOf(in));
  if (key == "hours" || key == "was.total" || key == "total")
    return kav::historyHoursText(hoursOf(in));
  if (key == "time" || key == "was.time") {
    return kav::recordTimeText({fieldValue(in), fieldValue(in), fieldValue(in)});
  }
  if (key == "date" || key == "was.date") {
    return kav::recordDateText({fieldValue(in), fieldValue(in), fieldValue(in)});
  }
  if (key == "was.status" || key == "status") return kav::historyStatusText(statusOf(in));
  if (key == "boot" && in.ConsumeBool()) return "0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b";
  return in.ConsumeRandomLengthString(48);
}

kav::HistoryEntry entryOf(FuzzedDataProvider& in) {
  kav::HistoryEntry entry;
  entry.time = timeOf(in);
  entry.event = static_cast<kav::HistoryEvent>(in.ConsumeIntegralInRange<int>(0, 4));
  entry.status = statusOf(in);
  entry.total = hoursOf(in);
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 6);
  for (std::size_t i = 0; i < count; ++i) {
    // The range includes both ends, hence the - 1. Each draw is independent, so the same key can
    // occur twice in one entry.
    const std::string key = keys[in.ConsumeIntegralInRange<std::size_t>(0, std::size(keys) - 1)];
    entry.fields.push_back({key, valueFor(key, in)});
  }
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const kav::HistoryEntry entry = entryOf(in);
  const std::string line = kav::formatHistoryLine(entry);
  const auto read = kav::parseHistoryLine(line);
  if (!kav::unreadablePart(entry).empty()) {
    // A refused entry's line may still parse, as long as it does not give back the fields that
    // were put in.
    check(!read || read->fields != entry.fields, "what the writer refuses no reader reads so");
    return 0;
  }
  check(read.has_value(), "what the writer writes reads");
  check(kav::formatHistoryLine(*read) == line, "and re-encodes byte for byte");
  check(read->event == entry.event && read->status == entry.status && read->fields == entry.fields,
        "to the same fields");
  // Time and total are compared as text, since the line holds only what the text shows and a total
  // loses its further decimals.
  check(kav::isoTimeText(read->time) == kav::isoTimeText(entry.time), "at the same time");
  check(kav::historyHoursText(read->total) == kav::historyHoursText(entry.total),
        "with the same total");
  // Where a double's steps are wider than the decimals, the very double.
  const double magnitude = entry.total < 0.0 ? -entry.total : entry.total;
  // The limit is about 900719925474.1, where neighbouring doubles lie 2^-13, about 0.000122,
  // apart. That is wider than 0.0001, so the written decimals fit only one double. A NaN would
  // fail here, so it has to be caught by the refusal above.
  check(magnitude < 0x1p53 / 10000.0 || read->total == entry.total, "the total it was written of");
  return 0;
}
