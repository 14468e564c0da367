#include "editor/kavedit.h"

#include <array>
#include <limits>

#include "datafiles/parsing.h"
#include "editor/editor_texts.h"
#include "runtime/command_line.h"
#include "runtime/console_text.h"
#include "runtime/program_end.h"
#include "runtime/program_info.h"
#include "runtime/texts.h"
#include "sidefiles/history_file.h"

namespace kav::editor {

namespace {

// Rows and the column of the fixed screen; the fields follow one another
// from firstFieldRow on.
namespace edit_screen {
constexpr int headerRow = 9;
constexpr int firstFieldRow = 11;
constexpr int questionRow = 20;
constexpr int valueColumn = 20;
}  // namespace edit_screen

// One field of the edit pass: its prompt and how an entry is applied to
// the record and the value written back.
struct EditField {
  enum class Kind : std::uint8_t { status, integer, hours };
  std::string_view prompt;
  Kind kind;
  std::int16_t HoursRecord::*integer;  // only for Kind::integer
};

using Kind = EditField::Kind;
constexpr std::array<EditField, 8> editFields{{
    {text::statusPrompt, Kind::status, nullptr},
    {text::hourPrompt, Kind::integer, &HoursRecord::hour},
    {text::minutePrompt, Kind::integer, &HoursRecord::minute},
    {text::secondPrompt, Kind::integer, &HoursRecord::second},
    {text::dayPrompt, Kind::integer, &HoursRecord::day},
    {text::monthPrompt, Kind::integer, &HoursRecord::month},
    {text::yearPrompt, Kind::integer, &HoursRecord::year},
    {text::hoursPrompt, Kind::hours, nullptr},
}};
static_assert(edit_screen::firstFieldRow + editFields.size() + 1 == edit_screen::questionRow);

// The stored character as its glyph; a status of length 0 shows nothing.
std::string statusText(const HoursRecord& record) {
  return record.statusLength != 0 ? std::string(1, static_cast<char>(record.statusCharacter)) : "";
}

std::string fieldValueText(const HoursRecord& record, const EditField& field) {
  switch (field.kind) {
    case Kind::status:
      return statusText(record);
    case Kind::integer:
      return wholeNumber(record.*field.integer);
    case Kind::hours:
      return hoursTenthsText(decodeSixByteReal(record.totalHours));
  }
  return "";
}

// What the prompt shows in the columns an entry covered beyond the value
// written back, so that no typed character reads as part of the value.
std::string promptBeyondValue(std::string_view prompt, std::size_t valueLength,
                              std::size_t entryLength) {
  const std::size_t first = edit_screen::valueColumn - 1 + valueLength;
  const std::size_t end =
      std::min<std::size_t>(edit_screen::valueColumn - 1 + entryLength, screenColumns);
  std::string restored;
  for (std::size_t column = first; column < end; ++column) {
    restored.push_back(column < prompt.size() ? prompt[column] : ' ');
  }
  return restored;
}

// The field's new value after an entry: empty leaves `current`, malformed
// gives 0, a number outside the 16-bit range leaves `current`.
std::int16_t parseIntegerEntry(std::string_view line, std::int16_t current) {
  if (line.empty()) {
    return current;
  }
  const IntegerParse parsed = parseInteger(line);
  if (parsed.errorPosition != 0) {
    return 0;
  }
  // A cut or wrapped value would look like a different entry; keep the old one.
  if (parsed.value < std::numeric_limits<std::int16_t>::min() ||
      parsed.value > std::numeric_limits<std::int16_t>::max()) {
    return current;
  }
  return static_cast<std::int16_t>(parsed.value);
}

// The total after an entry: empty leaves `current`, a first character "+"
// or "-" adds, anything else replaces; a total that would not fit the
// six-byte real stays `current`.
SixByteReal applyHoursEntry(std::string_view line, const SixByteReal& current) {
  if (line.empty()) {
    return current;
  }
  const RealParse parsed = parseReal(line);
  // Only the first character as typed decides: blanks before a sign replace.
  const bool adds = line.front() == '+' || line.front() == '-';
  if (adds && parsed.errorPosition != 0) {
    return current;  // adds 0; the stored bytes stay as they are
  }
  const double total = adds ? decodeSixByteReal(current) + parsed.value : parsed.value;
  return encodeSixByteReal(total).value_or(current);
}

void applyEntry(HoursRecord& record, const EditField& field, std::string_view line) {
  switch (field.kind) {
    case Kind::status:
      setStatus(record, static_cast<std::uint8_t>(line.front()));
      break;
    case Kind::integer:
      record.*field.integer = parseIntegerEntry(line, record.*field.integer);
      break;
    case Kind::hours:
      record.totalHours = applyHoursEntry(line, record.totalHours);
      break;
  }
}

// Reads one key without echo; any key but `accessCode` ends the program
// (exit code 0) with the refusal, before the data file is touched.
void checkAccessKey(Terminal& terminal, char accessCode) {
  terminal.lineEnd();
  if (terminal.waitForKey() == static_cast<std::uint8_t>(accessCode)) {
    return;
  }
  terminal.bell();
  terminal.write(text::notAuthorised);
  terminal.bell();
  terminal.lineEnd();
  terminal.flush();
  endProgram(ExitCode::normal);
}

// Title and rule; a record that cannot be read is reported below them.
void showTitle(Terminal& terminal) {
  terminal.clearScreen();
  terminal.lineEnd();
  terminal.write(text::title);
  terminal.lineEnd();
  terminal.write(text::titleRule);
  terminal.lineEnd();
}

void readStoredRecord(KaveditRun& state) {
  state.files.emplace(state.session, state.dataPath);
  // No lock: it would be held across every prompt.
  state.record = readRecord(*state.files, Locking::none);
}

// The record as read, on rows 4 to 7.
void showStoredRecord(KaveditRun& state) {
  Terminal& terminal = state.session.terminal;
  const HoursRecord& record = state.record;

  terminal.write(text::statusLabel);
  terminal.write(statusText(record));
  terminal.lineEnd();

  terminal.write(text::timeLabel);
  terminal.writeNumber(record.hour);
  terminal.write(":");
  terminal.writeNumber(record.minute);
  terminal.write(".");
  terminal.writeNumber(record.second);
  terminal.lineEnd();

  terminal.write(text::dateLabel);
  terminal.writeNumber(record.day);
  terminal.write(".");
  terminal.writeNumber(record.month);
  terminal.write(".");
  terminal.writeNumber(record.year);
  terminal.lineEnd();

  terminal.write(text::hoursLabel);
  writeHoursTenths(terminal, decodeSixByteReal(record.totalHours));
  terminal.lineEnd();
}

void readFieldLine(KaveditRun& state, const EditField& field, int row) {
  Terminal& terminal = state.session.terminal;
  terminal.write(field.prompt);
  terminal.moveCursor(edit_screen::valueColumn, row);
  const std::string line = terminal.readLine();
  if (!line.empty()) {
    applyEntry(state.record, field, line);
  }
  terminal.moveCursor(edit_screen::valueColumn, row);
  const std::string value = fieldValueText(state.record, field);
  terminal.write(value);
  terminal.write(promptBeyondValue(field.prompt, value.size(), line.size()));
  terminal.lineEnd();
}

// One pass over all fields; true when the user confirms with Enter.
bool editPass(KaveditRun& state) {
  Terminal& terminal = state.session.terminal;
  terminal.moveCursor(1, edit_screen::questionRow);
  terminal.clearToEndOfRow();
  terminal.moveCursor(1, edit_screen::headerRow);
  terminal.write(text::passHeader);
  terminal.lineEnd(2);
  int row = edit_screen::firstFieldRow;
  for (const EditField& field : editFields) {
    readFieldLine(state, field, row++);
  }
  terminal.lineEnd();
  terminal.write(text::question);
  return terminal.waitForKey() == keys::enter;
}

// Asked when KAVLOR.DAT has changed since it was read; true to save over it.
bool confirmOverwrite(Terminal& terminal) {
  terminal.lineEnd(2);
  terminal.bell();
  terminal.write(text::changedMeanwhile);
  terminal.bell();
  terminal.lineEnd();
  for (;;) {
    terminal.write(text::overwriteQuestion);
    const std::uint8_t answer = toUpperAscii(terminal.waitForKey());
    if (answer == kav::text::answerYes) {
      return true;
    }
    if (answer == kav::text::answerNo) {
      terminal.lineEnd();
      terminal.write(text::editsDropped);
      return false;
    }
    terminal.lineEnd();
  }
}

// The history's line of the save, from what it replaced (`expected` as
// the save finds it, which outlives every save of saveEdits), with who
// made it. No line without a change or without a record replaced.
void noteEdit(KaveditRun& state, const std::optional<RecordBytes>& expected) {
  appendAfterSave(*state.files, [&state, &expected]() -> std::optional<HistoryEntry> {
    const auto before = expected ? std::optional(decodeRecord(*expected)) : std::nullopt;
    if (!before || *before == state.record) {
      return std::nullopt;
    }
    HistoryEntry entry = editEntryOf(*before, state.record, state.session.platform.clock);
    addUserFields(entry, state.session.platform.user);
    return entry;
  });
}

// Saves the edits unless KAVLOR.DAT has changed since it was read and the
// user then drops them.
void saveEdits(KaveditRun& state) {
  std::optional<RecordBytes> expected = state.files->recordAsRead();
  noteEdit(state, expected);
  while (!saveRecordIfUnchanged(*state.files, state.record, expected)) {
    if (!confirmOverwrite(state.session.terminal)) {
      return;
    }
  }
}

}  // namespace

int runKavedit(Platform& platform, const std::vector<std::string>& arguments, char accessCode) {
  if (const auto answered = answerInfoRequest(platform, arguments, text::programInfo)) {
    return *answered;
  }
  KaveditRun state{Session(platform, text::programInfo.name), parameter(arguments, 0), {}, {}};
  return runProgram(state.session, [&] {
    // The editor's screen is one question from the access key to the end.
    const Question editing(state.session.terminal);
    checkAccessKey(state.session.terminal, accessCode);
    showTitle(state.session.terminal);
    readStoredRecord(state);
    showStoredRecord(state);
    while (!editPass(state)) {
    }
    saveEdits(state);
    state.session.terminal.lineEnd();
  });
}

}  // namespace kav::editor
