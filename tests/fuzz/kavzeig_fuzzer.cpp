// Whole runs of kavzeig over a record and a history of arbitrary bytes (each
// line sealed with the CRC it would need, so the values behind it are
// reached): its JSON always parses, its metrics are always finite, and it
// ends with a status of its own.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/testing/test_platform.h"
#include "sidefiles/history.h"
#include "viewer/kavzeig.h"

namespace {

using kav::fuzz::check;

// A JSON text as RFC 8259 has it, read by recursive descent.
class Json {
 public:
  // Only a view is kept, so the text must outlive the object.
  explicit Json(std::string_view text) : text_(text) {}
  // The whole text has to be used up: a valid value with anything but blanks after it fails. The
  // position is not reset, so an object is good for one call.
  bool valid() {
    blanks();
    if (!value(0)) return false;
    blanks();
    return at_ == text_.size();
  }

 private:
  bool value(int depth) {
    // The limit bounds the recursion: the outermost value has depth 0 and one at depth 65 is
    // refused. The check of the end also makes an empty text, or a missing value after a colon or
    // comma, invalid.
    if (depth > 64 || at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{':
        return members('}', depth, true);
      case '[':
        return members(']', depth, false);
      case '"':
        return string();
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }
  // Reads objects and arrays alike; `named` asks for a name and a colon before each value. The
  // caller has only looked at the opening bracket, so it is stepped over here. After a comma a
  // value must follow: in "[1,]" the closing bracket is taken for a number and fails.
  bool members(char close, int depth, bool named) {
    ++at_;
    blanks();
    if (take(close)) return true;
    do {
      blanks();
      // The comma operator skips the blanks between the name and its colon before the colon is
      // tried.
      if (named && (!string() || (blanks(), !take(':')))) return false;
      blanks();
      if (!value(depth + 1)) return false;
      blanks();
    } while (take(','));
    return take(close);
  }
  bool string() {
    if (!take('"')) return false;
    while (at_ < text_.size() && text_[at_] != '"') {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      // Control characters must be escaped inside a string, so a raw line break or tab fails.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (at_ >= text_.size()) return false;
        const char escaped = text_[at_++];
        if (escaped == 'u') {
          for (int i = 0; i < 4; ++i, ++at_) {
            if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_]))) {
              return false;
            }
          }
        } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
          return false;
        }
      }
    }
    // The loop also ends where the text does; then no quote is left to take and the string is
    // unterminated.
    return take('"');
  }
  bool number() {
    take('-');
    // A leading zero stands alone. Of "012" only the 0 is read, and the "12" left over fails in
    // the caller, which expects a comma, a bracket or the end.
    if (take('0')) {
    } else if (!digits()) {
      return false;
    }
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return true;
  }
  bool digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  // Moves on only when the character matches, so callers can try one alternative after another, as
  // with 'e' and 'E'.
  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  void blanks() {
    while (at_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) {
      ++at_;
    }
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

// Every sample's value of the text format a finite number.
bool finiteMetrics(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t labels = line.rfind('}');
    // Label values may contain spaces, so the search starts at the last closing brace. In `a{b="c
    // d"} 12.5` the brace is at 9, the space found at 10, and the value is "12.5". A line without
    // labels is searched from its start.
    const std::size_t space = line.find(' ', labels == std::string_view::npos ? 0 : labels);
    if (space == std::string_view::npos) return false;
    // Without a second space the count comes out larger than the line, and substr cuts it to what
    // is left. The copy gives strtod the terminating zero it needs.
    const std::string value(line.substr(space + 1, line.find(' ', space + 1) - space - 1));
    char* rest = nullptr;
    const double number = std::strtod(value.c_str(), &rest);
    // strtod accepts "nan" and "inf" as numbers, so being parsed to the end is not enough.
    if (value.empty() || *rest != '\0' || !std::isfinite(number)) return false;
  }
  return true;
}

// Each line of `text` with the CRC it would need.
std::string sealedLines(std::string_view text) {
  std::string log;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      log += text;  // a torn last line stays torn
      break;
    }
    const std::string body(text.substr(0, end));
    // The text takes 15 bytes with its terminating zero: five for " crc=", eight digits and the
    // line feed.
    char crc[16];
    std::snprintf(crc, sizeof crc, " crc=%08x\n", static_cast<unsigned>(kav::crc32(body)));
    log += body + crc;
    text.remove_prefix(end + 1);
  }
  return log;
}

// Each run gets a platform of its own with a fixed clock, so that no command sees what another
// left behind and the result depends on the input alone. A nonzero status gives an empty string,
// which both callers accept: the JSON check skips it and finiteMetrics finds no line in it.
std::string runOnce(std::string_view record, const std::string& log,
                    const std::vector<std::string>& arguments) {
  kav::test::TestPlatform t;
  t.clock.set({2026, 12, 24, 4, 12, 35, 9, 0});
  t.memory.putFile("KAVLOR.DAT", kav::test::MemoryFileSystem::Bytes(record.begin(), record.end()));
  t.memory.putFile("KAVLOR.LOG", kav::test::MemoryFileSystem::Bytes(log.begin(), log.end()));
  const int code = kav::viewer::runKavzeig(t.platform, arguments);
  check(code >= 0 && code < 256, "an exit status");
  return code == 0 ? t.standardOutput.str() : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kav::fuzz::textOf(data, size);
  // The first recordSize bytes are the record and the rest is the history, so a shorter input
  // cannot fill both.
  if (text.size() < kav::recordSize) return 0;
  const std::string_view record = text.substr(0, kav::recordSize);
  const std::string log = sealedLines(text.substr(kav::recordSize));
  for (const char* command : {"VERLAUF", "STAND"}) {
    const std::string json = runOnce(record, log, {command, "--json"});
    check(json.empty() || Json(json).valid(), "the JSON parses");
  }
  check(finiteMetrics(runOnce(record, log, {"METRIK"})), "every metric is a finite number");
  return 0;
}
