// Properties of the anchor's line on arbitrary bytes, as they are and with
// the checksum they would need, and of the writer on arbitrary anchors:
// what reads re-encodes byte for byte; what is written reads back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "sidefiles/anchor.h"

namespace {

using kav::fuzz::bytesOf;
using kav::fuzz::check;

// Bytes that do not read are fine. Those that do must be the one spelling of their anchor, so two
// different lines can never read as the same anchor.
void checkRead(std::string_view text) {
  const auto anchor = kav::decodeAnchor(bytesOf(text));
  if (!anchor) return;
  check(kav::encodeAnchor(*anchor) == text, "an anchor that reads re-encodes byte for byte");
}

kav::Anchor anchorOf(FuzzedDataProvider& in) {
  // Mixes kinds with an 'x', so the encoder may also be handed a kind it refuses.
  constexpr std::uint8_t kinds[] = {'a', 'l', 'L', 'x'};
  kav::Anchor anchor;
  anchor.kind = kinds[in.ConsumeIntegralInRange<std::size_t>(0, 3)];
  const auto field = [&in](int low, int high) {
    return static_cast<std::uint16_t>(in.ConsumeIntegralInRange<int>(low, high));
  };
  // The ranges reach just past a calendar's limits, such as month 0 and 13. Braces evaluate from
  // left to right, so an input always gives the same time.
  anchor.time = {field(0, 10001), field(0, 13), field(0, 32), 0,
                 field(0, 24),    field(0, 60), field(0, 60), 0};
  anchor.utcOffset = in.ConsumeIntegralInRange<std::int32_t>(-100000, 100000);
  // Random text hardly ever has the form of a boot id, so half the choices supply one.
  anchor.boot.bootId =
      in.ConsumeBool() ? "48a1a9f2-5538-43e5-9f7c-f2462e6988c5" : in.ConsumeRandomLengthString(40);
  // The shift spreads the values over all magnitudes and keeps the sign.
  anchor.boot.sinceBootMs = in.ConsumeIntegral<std::int64_t>() >> in.ConsumeIntegralInRange(0, 63);
  return anchor;
}

void checkWritten(const kav::Anchor& anchor) {
  const std::string line = kav::encodeAnchor(anchor);
  // An empty line is the encoder's refusal, and there is nothing to read back.
  if (line.empty()) return;
  check(line.size() == kav::anchorSize, "an anchor of fixed length");
  const auto read = kav::decodeAnchor(bytesOf(line));
  check(read.has_value(), "what is written reads");
  check(read->kind == anchor.kind && read->time == anchor.time &&
            read->utcOffset == anchor.utcOffset &&
            read->boot.sinceBootMs == anchor.boot.sinceBootMs,
        "to what was written");
  check(read->boot.bootId == anchor.boot.bootId || read->boot.bootId.empty(),
        "the boot, or none for what is no boot id");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kav::fuzz::textOf(data, size);
  checkRead(text);
  // Arbitrary bytes would rarely carry a matching checksum, so the first 88 get one and reach the
  // checks behind it.
  if (text.size() >= 88) checkRead(kav::fuzz::sealedSideLine(text.substr(0, 88)));
  FuzzedDataProvider in(data, size);
  checkWritten(anchorOf(in));
  return 0;
}
