#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/data_files.h"
#include "common/record.h"
#include "common/session.h"

namespace kav::editor {

// Everything the editor works on during its run.
struct KaveditRun {
  Session session;
  std::string dataPath;  // as typed; see DataFiles for the lookup
  HoursRecord record;    // as the edit passes have left it
  std::optional<DataFiles> files;
};

// Rows and the column of the fixed screen.
namespace edit_screen {
inline constexpr int headerRow = 9;
inline constexpr int questionRow = 20;
inline constexpr int valueColumn = 20;
}  // namespace edit_screen

// One field of the edit pass: its row, its prompt and how an entry is
// applied to the record and the value written back.
struct EditField {
  enum class Kind : std::uint8_t { status, integer, hours };
  int row;
  std::string_view prompt;
  Kind kind;
  std::int16_t HoursRecord::*integer;  // only for Kind::integer
};

// The whole program; `accessCode` is the one key that opens it.
int runKavedit(Platform& platform, const std::vector<std::string>& arguments, char accessCode);

// Reads one key without echo; any key but `accessCode` ends the program
// (exit code 0) with the refusal, before the data file is touched.
void checkAccessKey(Terminal& terminal, char accessCode);
// Title, rule, the record read from the file on rows 4 to 7.
void showStoredRecord(KaveditRun& state);
// One pass over all fields; true when the user confirms with Enter.
bool editPass(KaveditRun& state);
void readFieldLine(KaveditRun& state, const EditField& field);
// Saves the edits unless KAVLOR.DAT has changed since it was read and the
// user then drops them; false when dropped.
bool saveEdits(KaveditRun& state);

// The field's new value after an entry: empty leaves `current`, malformed
// gives 0, a number outside the 16-bit range leaves `current`.
std::int16_t parseIntegerEntry(std::string_view line, std::int16_t current);
// The total after an entry: empty leaves `current`, a first character "+"
// or "-" adds, anything else replaces; a total that would not fit the
// six-byte real stays `current`.
SixByteReal applyHoursEntry(std::string_view line, const SixByteReal& current);

}  // namespace kav::editor
