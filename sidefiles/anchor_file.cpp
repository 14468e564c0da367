#include "sidefiles/anchor_file.h"

#include <array>

#include "sidefiles/side_file.h"

namespace kav {

namespace {

// The anchor a line of `count` bytes holds; one byte more was read, so
// that a longer file is none.
std::optional<Anchor> anchorOf(std::span<const std::uint8_t> bytes, std::size_t count) {
  if (count != anchorSize) return std::nullopt;
  return decodeAnchor(bytes.first(anchorSize));
}

// Opens the data directory for one step and closes it again unless the
// caller had it open (and perhaps locked).
template <typename Step>
auto withDirectory(DataFiles& files, Step step) -> decltype(step()) {
  const bool wasOpen = files.directory() >= 0;
  if (!wasOpen && files.open()) return {};
  auto result = step();
  if (!wasOpen) files.close();
  return result;
}

}  // namespace

void writeAnchor(DataFiles& files, std::string_view dataPath, const Anchor& anchor) {
  const std::string line = encodeAnchor(anchor);
  // One no reader would read is not written, as a failed write says nothing.
  if (line.empty()) return;
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  // Only a switch-on's anchor is needed after a power cut. One of a
  // switch-off that the cut loses leaves the switch-on's, which names the
  // record no longer and so is ignored; unsynced it costs AUS no sync.
  const Durability durability =
      anchor.kind == statusRunning ? Durability::synced : Durability::cached;
  static_cast<void>(withDirectory(files, [&] {
    return static_cast<bool>(
        writeSideFile(files, sideFileName(dataPath, anchorFileName), bytes, durability));
  }));
}

std::optional<Anchor> readAnchor(DataFiles& files, std::string_view dataPath, SideFileUse use) {
  return withDirectory(files, [&]() -> std::optional<Anchor> {
    // One byte more than an anchor: a longer file is none.
    std::array<std::uint8_t, anchorSize + 1> bytes{};
    std::size_t count = 0;
    if (!readSideFile(files, sideFileName(dataPath, anchorFileName), bytes, count, use)) {
      return std::nullopt;
    }
    return anchorOf(bytes, count);
  });
}

void anchorEvent(DataFiles& files, std::string_view dataPath, const HoursRecord& record,
                 std::int32_t utcOffset, const BootMoment& boot) {
  const auto u = [](std::int16_t v) { return static_cast<std::uint16_t>(v); };
  const ClockSnapshot stamp{u(record.year), u(record.month),  u(record.day),    0,
                            u(record.hour), u(record.minute), u(record.second), 0};
  writeAnchor(files, dataPath, {record.statusCharacter, stamp, utcOffset, boot});
}

std::optional<Anchor> switchOnAnchor(DataFiles& files, std::string_view dataPath,
                                     const HoursRecord& record, SideFileUse use) {
  if (!statusIs(record, statusRunning)) return std::nullopt;
  const auto anchor = readAnchor(files, dataPath, use);
  if (!anchor || !anchorNames(*anchor, record)) return std::nullopt;
  return anchor;
}

}  // namespace kav
