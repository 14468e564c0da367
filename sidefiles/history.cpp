/*
 * Turns a history entry into one checksummed line of text and back, and accepts a line only in the
 * form the writer gives it. Reading goes from the outside in: line end and character range,
 * checksum, the four fixed tokens, then each key=value pair. The field codecs judge single values,
 * while the code here pairs keys with codecs and checks the structure of the line. unreadablePart
 * runs the same reader over the writer's output, so that a caller can refuse an entry before it
 * reaches the file.
 */
#include "sidefiles/history.h"

#include <array>

namespace kav {

namespace {

// The blank belongs to the key: the checksummed body ends in front of it, and a token that merely
// ends in "crc=" does not match.
constexpr std::string_view crcKey = " crc=";
constexpr std::size_t crcDigits = 8;
// In the order of HistoryEvent's enumerators: historyEventName indexes by the enum's value and
// eventNamed casts the index back.
constexpr std::array<std::string_view, 5> eventNames{"NEU", "AN", "AUS", "NACH", "EDIT"};
constexpr std::string_view hexDigits = "0123456789abcdef";

// The remainder of each byte value after eight reflected shift steps, worked out at compile time.
// For 128, seven shifts bring the bit down to 1 and the eighth leaves 0xEDB88320.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
    }
    table[n] = c;
  }
  return table;
}();

bool isWord(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

bool isKey(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_')) return false;
  }
  return true;
}

// Whether the value of a known key has its form; any value of another key does.
bool valueFits(std::string_view key, std::string_view value) {
  namespace k = history_key;
  // "was.total" is checked by the codec of "total". The keys compared whole below have no such
  // form, so "was.hours" takes any value.
  const std::string_view base =
      key.starts_with(k::wasPrefix) ? key.substr(k::wasPrefix.size()) : key;
  if (key == k::since) return parseIsoTime(value).has_value();
  if (key == k::hours || base == k::total) return parseHistoryHours(value).has_value();
  if (base == k::status) return parseHistoryStatus(value).has_value();
  if (base == k::time) return parseRecordTime(value).has_value();
  if (base == k::date) return parseRecordDate(value).has_value();
  if (key == k::sessions) return parseHistoryUnits(value).has_value();
  if (key == k::booked) return parseHistoryCount(value).has_value();
  if (key == k::boot) return isBootId(value);
  if (key == k::cause) return isWord(value);
  return true;
}

// The value of "key=value" when the token has that key.
std::optional<std::string_view> valueOf(std::string_view token, std::string_view key) {
  if (token.size() <= key.size() || !token.starts_with(key) || token[key.size()] != '=') {
    return std::nullopt;
  }
  return token.substr(key.size() + 1);
}

std::vector<std::string_view> splitAtSpaces(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = text.find(' ', start);
    // Without a further blank, the count exceeds what is left and substr stops at the end. Two
    // blanks in a row give an empty token, which parseHistoryLine refuses wherever it stands.
    tokens.push_back(text.substr(start, space - start));
    if (space == std::string_view::npos) {
      return tokens;
    }
    start = space + 1;
  }
}

std::optional<HistoryEvent> eventNamed(std::string_view name) {
  for (std::size_t i = 0; i < eventNames.size(); ++i) {
    if (eventNames[i] == name) {
      return static_cast<HistoryEvent>(i);
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> parseCrc(std::string_view text) {
  if (text.size() != crcDigits) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (const char c : text) {
    const std::size_t digit = hexDigits.find(c);
    if (digit == std::string_view::npos) {
      return std::nullopt;
    }
    // Eight digits of four bits fill the 32 bits exactly, so nothing is shifted out.
    value = value << 4U | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The line without its LF and its checksum, when it is printable ASCII
// ending in one LF and the checksum fits; none otherwise.
std::optional<std::string_view> checkedBody(std::string_view line) {
  if (!line.ends_with('\n')) {
    return std::nullopt;
  }
  line.remove_suffix(1);
  for (const char c : line) {
    // A byte above 0x7F fails one of the two tests whether char is signed or not, and a second LF
    // inside the line fails the first.
    if (c < 0x20 || c > 0x7E) {
      return std::nullopt;
    }
  }
  const std::size_t crcAt = line.rfind(crcKey);
  if (crcAt == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view body = line.substr(0, crcAt);
  const auto crc = parseCrc(line.substr(crcAt + crcKey.size()));
  if (!crc || *crc != crc32(body)) {
    return std::nullopt;
  }
  return body;
}

// One key=value after the fixed fields: a known key, once, with a value
// that fits it; false for anything else.
bool takeField(HistoryEntry& entry, std::string_view token) {
  const std::size_t equals = token.find('=');
  if (equals == std::string_view::npos) {
    return false;
  }
  const std::string_view key = token.substr(0, equals);
  const std::string_view value = token.substr(equals + 1);
  // The fixed status= and total= may not come again, but "was.status" and "was.total" pass, as
  // whole keys are compared.
  if (!isKey(key) || value.empty() || !valueFits(key, value) || key == history_key::status ||
      key == history_key::total || entry.field(key)) {
    return false;
  }
  entry.fields.push_back({std::string(key), std::string(value)});
  return true;
}

}  // namespace

std::string_view historyEventName(HistoryEvent event) {
  return eventNames[static_cast<std::size_t>(event)];
}

// The view points into the entry's own strings: adding to `fields` may move them, so use or copy
// the value first.
std::optional<std::string_view> HistoryEntry::field(std::string_view key) const {
  for (const HistoryField& f : fields) {
    if (f.key == key) {
      return f.value;
    }
  }
  return std::nullopt;
}

// The register starts and ends inverted. No bytes give 0, and "123456789" gives the standard check
// value cbf43926.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (const char c : bytes) {
    crc = crcTable[(crc ^ static_cast<std::uint8_t>(c)) & 0xFFU] ^ (crc >> 8U);
  }
  return crc ^ 0xFFFFFFFFU;
}

std::string formatHistoryLine(const HistoryEntry& entry) {
  std::string line = isoTimeText(entry.time);
  line += ' ';
  line += historyEventName(entry.event);
  line += " status=" + historyStatusText(entry.status);
  line += " total=" + historyHoursText(entry.total);
  for (const HistoryField& f : entry.fields) {
    line += ' ' + f.key + '=' + f.value;
  }
  // Taken before the key is added, over the same bytes that checkedBody cuts out.
  const std::uint32_t crc = crc32(line);
  line += crcKey;
  // Highest digit first, leading zeros kept, as parseCrc insists on eight.
  for (int shift = 28; shift >= 0; shift -= 4) {
    line += hexDigits[(crc >> static_cast<unsigned>(shift)) & 0xFU];
  }
  line += '\n';
  return line;
}

std::optional<HistoryEntry> parseHistoryLine(std::string_view line) {
  const auto body = checkedBody(line);
  if (!body) {
    return std::nullopt;
  }
  const std::vector<std::string_view> tokens = splitAtSpaces(*body);
  if (tokens.size() < 4) {
    return std::nullopt;
  }
  HistoryEntry entry;
  const auto time = parseIsoTime(tokens[0]);
  const auto event = eventNamed(tokens[1]);
  const auto statusValue = valueOf(tokens[2], history_key::status);
  const auto totalValue = valueOf(tokens[3], history_key::total);
  const auto status = statusValue ? parseHistoryStatus(*statusValue) : std::nullopt;
  const auto total = totalValue ? parseHistoryHours(*totalValue) : std::nullopt;
  if (!time || !event || !status || !total) {
    return std::nullopt;
  }
  entry.time = *time;
  entry.event = *event;
  entry.status = *status;
  entry.total = *total;
  for (std::size_t i = 4; i < tokens.size(); ++i) {
    if (!takeField(entry, tokens[i])) {
      return std::nullopt;
    }
  }
  // A switch-off says which period it ends.
  const bool endsPeriod =
      entry.event == HistoryEvent::switchedOff || entry.event == HistoryEvent::booked;
  // sumsAfter and recordBeforeOf calculate with hours=, so a line without the pair is refused even
  // when its checksum fits.
  if (endsPeriod && (!entry.field(history_key::since) || !entry.field(history_key::hours))) {
    return std::nullopt;
  }
  return entry;
}

std::string unreadablePart(const HistoryEntry& entry) {
  const std::string time = isoTimeText(entry.time);
  if (!parseIsoTime(time)) return time;
  const std::string status = historyStatusText(entry.status);
  if (!parseHistoryStatus(status)) return std::string(history_key::status) + "=" + status;
  const std::string total = historyHoursText(entry.total);
  if (!parseHistoryHours(total)) return std::string(history_key::total) + "=" + total;
  // Collects the fields accepted so far, which lets takeField find a key given twice.
  HistoryEntry read;
  for (const HistoryField& f : entry.fields) {
    if (!takeField(read, f.key + "=" + f.value)) return f.key + "=" + f.value;
  }
  // The fields as a reader splits them: no blank in a value, no "=" in a key.
  const auto line = parseHistoryLine(formatHistoryLine(entry));
  // Time and total are not compared, as the text rounds them: 1.23456 comes back as 1.2346
  // although the line is sound. A switch-off without since= passes every single check above and is
  // caught only here.
  if (!line || line->event != entry.event || line->status != entry.status ||
      line->fields != entry.fields) {
    return "the line";
  }
  return {};
}

}  // namespace kav
