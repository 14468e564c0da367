// Properties of the number parsers and the record codec on arbitrary input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "datafiles/parsing.h"
#include "datafiles/record.h"

namespace {

// Does not return when the condition fails, so the code after a check may rely on it, as
// checkRecord does when it dereferences `real`.
void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

// Position 0 means success. A failure counts from 1 and may point one past the end, where more
// text was needed: for an empty text only 1 is allowed.
void checkInteger(std::string_view text) {
  const kav::IntegerParse result = kav::parseInteger(text);
  if (result.errorPosition != 0) {
    check(result.value == 0, "failed integer parse gives 0");
    check(result.errorPosition >= 1 &&
              static_cast<std::size_t>(result.errorPosition) <= text.size() + 1,
          "integer error position within the text");
    return;
  }
  // The smallest value is a permitted result, but its decimal text is not asked to parse again.
  if (result.value != INT32_MIN) {
    const kav::IntegerParse again = kav::parseInteger(std::to_string(result.value));
    check(again.errorPosition == 0 && again.value == result.value, "integer re-parses");
  }
}

void checkReal(std::string_view text) {
  const kav::RealParse result = kav::parseReal(text);
  if (result.errorPosition != 0) {
    check(result.value == 0.0, "failed real parse gives 0");
    check(result.errorPosition >= 1 &&
              static_cast<std::size_t>(result.errorPosition) <= text.size() + 1,
          "real error position within the text");
    return;
  }
  check(std::isfinite(result.value), "real is finite");
  // The parser must already have rounded to the six-byte format: for "0.1" it may not return the
  // closer double, which that format cannot hold.
  const auto stored = kav::roundToSixByteReal(result.value);
  check(stored.has_value() && *stored == result.value, "real is a six-byte value");
  char printed[64];
  // Seventeen significant digits identify a double, so the printed text must lead back to the very
  // same value.
  std::snprintf(printed, sizeof printed, "%.17g", result.value);
  const kav::RealParse again = kav::parseReal(printed);
  check(again.errorPosition == 0 && again.value == result.value, "real re-parses");
}

void checkRecord(const std::uint8_t* data, std::size_t size) {
  // The fixed-size span below needs recordSize bytes to be there; shorter inputs test only the
  // parsers.
  if (size < kav::recordSize) return;
  const std::span<const std::uint8_t, kav::recordSize> bytes(data, kav::recordSize);
  const kav::HoursRecord record = kav::decodeRecord(bytes);
  const kav::RecordBytes encoded = kav::encodeRecord(record);
  check(std::equal(encoded.begin(), encoded.end(), bytes.begin()), "record round trip");
  const double total = kav::decodeSixByteReal(record.totalHours);
  const auto real = kav::encodeSixByteReal(total);
  check(real.has_value(), "decoded total encodes");
  // The first byte is the exponent, and zero there makes the number zero whatever the other bytes
  // hold. Those bytes cannot come back, so the expected encoding is all zeros and not the
  // original.
  if (record.totalHours.bytes[0] != 0) {
    check(*real == record.totalHours, "total round trip");
  } else {
    check(*real == kav::SixByteReal{}, "zero exponent gives zero");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkInteger(text);
  checkReal(text);
  checkRecord(data, size);
  return 0;
}
