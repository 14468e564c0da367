#include "booker/sign_of_life.h"

#include <charconv>
#include <cstdio>

#include "platform/calendar.h"

namespace kav::booker {

namespace {

// Reads `width` characters of `text` from `at` as a number, a sign first
// where `signed` says; false unless all of them are digits.
bool numberAt(std::string_view text, std::size_t at, std::size_t width, bool withSign,
              std::int64_t& value) {
  std::string_view field = text.substr(at, width);
  bool negative = false;
  if (withSign) {
    if (field.empty() || (field[0] != '+' && field[0] != '-')) return false;
    negative = field[0] == '-';
    field.remove_prefix(1);
  }
  if (field.empty() || field.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc{} || end != field.data() + field.size()) return false;
  if (negative) value = -value;
  return true;
}

}  // namespace

std::string encodeSignOfLife(const SignOfLife& sign) {
  const ClockSnapshot& t = sign.time;
  // Every field within its width, so the line keeps its length.
  const auto clamp = [](std::int64_t v, std::int64_t low, std::int64_t high) {
    return v < low ? low : v > high ? high : v;
  };
  char line[96];
  std::snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u %+06d %012lld\n",
                unsigned{t.year}, unsigned{t.month}, unsigned{t.day}, unsigned{t.hour},
                unsigned{t.minute}, unsigned{t.second},
                static_cast<int>(clamp(sign.utcOffset, -86399, 86399)),
                static_cast<long long>(clamp(sign.bootStart, 0, 999'999'999'999)));
  return std::string(line, signOfLifeSize);
}

std::optional<SignOfLife> decodeSignOfLife(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != signOfLifeSize) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  constexpr std::string_view pattern = "0000-00-00 00:00:00 +00000 000000000000\n";
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '0' && pattern[i] != '+' && text[i] != pattern[i]) return std::nullopt;
  }
  struct Field {
    std::size_t at, width;
    bool withSign;
    std::int64_t low, high;
  };
  constexpr Field fields[] = {{0, 4, false, 1, 9999},       {5, 2, false, 1, 12},
                              {8, 2, false, 1, 31},         {11, 2, false, 0, 23},
                              {14, 2, false, 0, 59},        {17, 2, false, 0, 59},
                              {20, 6, true, -86399, 86399}, {27, 12, false, 0, 999'999'999'999}};
  std::int64_t values[8]{};
  for (std::size_t i = 0; i < 8; ++i) {
    const Field& f = fields[i];
    if (!numberAt(text, f.at, f.width, f.withSign, values[i]) || values[i] < f.low ||
        values[i] > f.high) {
      return std::nullopt;
    }
  }
  // The 31st of a short month never came from a clock.
  if (values[2] > daysInMonth(static_cast<int>(values[1]), static_cast<int>(values[0]))) {
    return std::nullopt;
  }
  const auto u = [&values](std::size_t i) { return static_cast<std::uint16_t>(values[i]); };
  SignOfLife sign;
  sign.time = ClockSnapshot{u(0), u(1), u(2), 0, u(3), u(4), u(5), 0};
  sign.utcOffset = static_cast<std::int32_t>(values[6]);
  sign.bootStart = values[7];
  return sign;
}

SignOfLife signOfLifeNow(Clock& clock, BootClock& bootClock) {
  SignOfLife sign;
  sign.time = clock.read();
  sign.utcOffset = clock.utcOffsetAt(wallClockOf(sign.time), Occurrence::latest);
  sign.bootStart = bootClock.bootStart();
  return sign;
}

std::int64_t instantOf(const SignOfLife& sign) {
  return wallSeconds(wallClockOf(sign.time)) - sign.utcOffset;
}

}  // namespace kav::booker
