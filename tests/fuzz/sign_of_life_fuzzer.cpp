// Properties of the sign of life of both versions on arbitrary bytes (the
// second with the checksum it would need) and of its writer: what reads
// re-encodes byte for byte; what is written reads back as written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "sidefiles/sign_of_life.h"

namespace {

using kav::fuzz::bytesOf;
using kav::fuzz::check;

// Arbitrary bytes need not read. Only those that do are held to the one spelling the encoder has
// for them, line end included.
void checkRead(std::string_view text) {
  const auto sign = kav::decodeSignOfLife(bytesOf(text));
  if (!sign) return;
  check(kav::encodeSignOfLife(*sign) == text, "a sign that reads re-encodes byte for byte");
}

kav::SignOfLife signOf(FuzzedDataProvider& in) {
  const auto field = [&in](int low, int high) {
    return static_cast<std::uint16_t>(in.ConsumeIntegralInRange<int>(low, high));
  };
  kav::SignOfLife sign;
  // Each range runs past the valid values, such as month 0 and 13 or hour 24, so the encoder also
  // meets times it may have to refuse.
  sign.time = {field(0, 10001), field(0, 13), field(0, 32), 0,
               field(0, 24),    field(0, 60), field(0, 60), 0};
  sign.utcOffset = in.ConsumeIntegralInRange<std::int32_t>(-100000, 100000);
  // The shift spreads the values over all magnitudes and keeps the sign; a shift by 63 leaves only
  // 0 or -1.
  sign.bootStart = in.ConsumeIntegral<std::int64_t>() >> in.ConsumeIntegralInRange(0, 63);
  if (in.ConsumeBool()) {
    sign.boot = kav::BootMoment{"48a1a9f2-5538-43e5-9f7c-f2462e6988c5",
                                in.ConsumeIntegralInRange<std::int64_t>(0, 1'000'000'000'000'000)};
  }
  return sign;
}

void checkWritten(const kav::SignOfLife& sign) {
  const std::string line = kav::encodeSignOfLife(sign);
  // An empty line is the encoder's refusal, which leaves nothing to read back.
  if (line.empty()) return;
  const auto read = kav::decodeSignOfLife(bytesOf(line));
  check(read.has_value(), "what is written reads");
  check(read->time == sign.time && read->utcOffset == sign.utcOffset && read->boot == sign.boot,
        "to what was written");
  // The start is compared only for a sign without a boot moment; with one, the boot itself was
  // compared above.
  check(sign.boot || read->bootStart == sign.bootStart, "with the boot's start");
  check(kav::encodeSignOfLife(*read) == line, "and is written again the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kav::fuzz::textOf(data, size);
  checkRead(text);
  // Random bytes would hardly ever carry a matching checksum. Eight hex digits and a line feed
  // make the 88 bytes a line of 97.
  if (text.size() >= 88) checkRead(kav::fuzz::sealedSideLine(text.substr(0, 88)));
  FuzzedDataProvider in(data, size);
  checkWritten(signOf(in));
  return 0;
}
