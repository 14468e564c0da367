/*
 * Runs the whole editor against a simulated platform and checks what it leaves on the screen, in
 * the files and in the log of file operations. All keys are queued before the run: the access
 * code, an entry and Enter for eight fields, then the answer to the question, where Enter saves
 * and another key starts a further pass. Input that ends too early ends the program like a break.
 * Tests with a table of cases build a new platform for each case, so no file, key or screen
 * content carries over.
 */
#include "editor/kavedit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "editor/editor_texts.h"
#include "platform/testing/test_platform.h"
#include "runtime/program_end.h"
#include "runtime/texts.h"
#include "support/history.h"
#include "support/records.h"

namespace kav::editor {
namespace {

using test::bytesOf;
using test::recordOf;

using test::TestPlatform;
using Bytes = std::vector<std::uint8_t>;

constexpr char accessCode = '%';  // not the build's default, so the parameter must be used
const std::string dataName = "KAVLOR.DAT";
const std::string backupName = "KAVLOR.BAK";

std::string blanks(std::size_t count) { return std::string(count, ' '); }

// The screen texts, put together from their parts as the layout describes them.
const std::string title = "Daten der Datei KAVLOR.DAT editieren.";
// 37 is the length of the title, so the rule underlines it exactly.
const std::string titleRule(37, '-');
// The labels are padded to 19 characters, here 8 + 9 + 2, so the stored values start at column 20,
// in line with the entries further down.
const std::string statusLabel = "  Status" + blanks(9) + ": ";
const std::string timeLabel = "  Zeit" + blanks(11) + ": ";
const std::string dateLabel = "  Datum" + blanks(10) + ": ";
const std::string hoursLabel = "  Betriebsstunden: ";
const std::string passHeader = "Bitte neue Eingaben." + blanks(3) +
                               "(ENTER => keine \x8E"
                               "nderung)";
const std::string question =
    "Sind Sie mit den \x8E"
    "nderungen zufrieden ? ( \"N\" oder ENTER, wenn Ja.)";
// The texts are CP437, one byte a character, so size() counts screen columns. The colon before the
// value stands at column 18 in all eight, for Std after 7 + 7 + 3 characters. The blanks behind it
// are the room for the value; the two help texts start at columns 26 and 33.
const std::array<std::string, 8> prompts = {
    "  Status" + blanks(9) + ":" + blanks(7) +
        "(a: Computer l\x84uft, l: Computer wurde ausgeschaltet.)",
    "  Zeit:" + blanks(7) + "Std:" + blanks(11),
    blanks(14) + "Min:" + blanks(11),
    blanks(14) + "Sek:" + blanks(11),
    "  Datum:" + blanks(6) + "Tag:" + blanks(11),
    blanks(12) + "Monat:" + blanks(11),
    blanks(13) + "Jahr:" + blanks(11),
    "  Betriebsstunden:" + blanks(14) + "(+ [Wert], - [Wert] oder neuen Wert eingeben.)",
};
constexpr int firstPromptRow = 11;
// The eight prompts take consecutive rows, so the last one is at 11 + 7.
constexpr int hoursRow = 18;

// A prompt row after an entry: the value from column 20, and wherever the
// entry reached beyond it, the prompt again.
std::string rowWithValue(const std::string& prompt, const std::string& value) {
  // The subtraction is unsigned, so a prompt must not be longer than the screen is wide; the
  // longest has 78 characters.
  std::string row = prompt + blanks(screenColumns - prompt.size());
  // Index 19 is column 20. As many characters are taken out as put in, so the row keeps its width
  // and a help text behind a short value stays where it was.
  return row.replace(19, value.size(), value);
}

// The keys of one pass: an entry and Enter for each of the eight fields.
struct Pass {
  std::string status, hour, minute, second, day, month, year, hours;
};
// An empty entry adds just its Enter, which keeps the field's value, so keysOf({}) is eight
// Enters. The order must be that in which the editor asks for the fields.
std::string keysOf(const Pass& pass) {
  std::string keys;
  for (const std::string* entry : {&pass.status, &pass.hour, &pass.minute, &pass.second, &pass.day,
                                   &pass.month, &pass.year, &pass.hours}) {
    keys += *entry + "\r";
  }
  return keys;
}
const std::string enterEverywhere = keysOf({});

// value() throws if the number has no six-byte form, so a bad constant in a test fails loudly
// instead of comparing against something else.
SixByteReal six(double value) { return encodeSixByteReal(value).value(); }

HoursRecord sampleRecord() {
  // 12.25 is exact in binary, so adding 1 gives exactly 13.25 and saved totals can be compared
  // byte for byte.
  return test::makeRecord('l', 7, 5, 3, 3, 1, 1995, 12.25);  // shows 12.3: half a tenth goes up
}

// Makes a string that can be joined with +. It shares its name with a namespace, which works
// because the lookup before :: ignores functions, as in text(text::notAuthorised).
std::string text(std::string_view cp437) { return std::string(cp437); }

// Goes by the first word of a log line. Lines such as find, openDirectory and lock do not count,
// so a run that merely looked at the files passes as one without writes.
bool anyWrite(const std::vector<std::string>& log) {
  return std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.starts_with("createFile") || line.starts_with("write") ||
           line.starts_with("truncate") || line.starts_with("link") || line.starts_with("rename") ||
           line.starts_with("remove");
  });
}

class KaveditTest : public ::testing::Test {
 protected:
  void putRecord(const HoursRecord& record) { test.memory.putFile(dataName, bytesOf(record)); }
  // Can be called more than once in a test: files, screen and log stay in the fixture's platform,
  // and the new keys are queued for the next run.
  int run(const std::string& keys, const std::vector<std::string>& arguments = {}) {
    test.console.type(keys);
    return runKavedit(test.platform, arguments, accessCode);
  }
  // Throws if the data file does not exist, which ends the test as failed.
  HoursRecord saved() const { return recordOf(test.memory.contents(dataName).value()); }
  TestPlatform test;
};

TEST_F(KaveditTest, WrongAccessKeyIsRefusedWithoutTouchingTheFile) {
  struct Case {
    const char* what;
    // The code the editor is started with, not the key pressed. With 'k' as the code, the key K
    // must be refused, so case matters.
    char code;
    std::string keys;
    bool extended;
  };
  const Case cases[] = {
      {"another character", '%', "x", false},
      {"Enter", '%', "\r", false},
      {"a key without a character", '%', "", true},
      {"the code in the other case", 'k', "K", false},
      {"the first of keys typed ahead", '%', "x%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlatform platform;
    platform.memory.putFile(dataName, bytesOf(sampleRecord()));
    platform.console.type(c.keys);
    // An extended key has no character and cannot be part of a typed string, so it is queued
    // separately.
    if (c.extended) platform.console.pressExtended(scan::f1);
    // A refusal is no error for the caller: the exit code is 0, as after a normal save.
    EXPECT_EQ(runKavedit(platform.platform, {}, c.code), 0);
    // An empty log means not even a lookup of the directory or the data file took place before the
    // key was checked.
    EXPECT_TRUE(platform.files.log().empty());
    // An empty line, then bell, message, bell, line end; no pause.
    EXPECT_EQ(platform.console.transcript(), "\r\n\a" + text(text::notAuthorised) + "\a\r\n");
    EXPECT_TRUE(platform.console.flushedBeforeEveryWait());
    EXPECT_FALSE(platform.console.hasWrittenSinceFlush());
  }
}

TEST_F(KaveditTest, FirstScreenShowsTheStoredRecordAtItsRows) {
  putRecord(sampleRecord());
  // The access code is the one key queued, so the screen stays as it was when the first field
  // asked for its entry.
  EXPECT_EQ(run(std::string(1, accessCode)),
            toInt(ExitCode::breakOff));  // input ends at the first field

  // Row 1 empty, the record from row 4, the cursor at row 8 before the pass.
  EXPECT_TRUE(test.console.transcript().starts_with(
      "\r\n<cls>\r\n" + title + "\r\n" + titleRule + "\r\n" + statusLabel + "l\r\n" + timeLabel +
      "7:5.3\r\n" + dateLabel + "3.1.1995\r\n" + hoursLabel +
      "12.3\r\n<goto 1,20><eol><goto 1,9>"));
  // Rows count from 1, while the transcript's goto gives the column first: <goto 1,20> is the
  // start of row 20, the row of the question.
  EXPECT_EQ(test.console.rowTrimmed(1), "");
  EXPECT_EQ(test.console.rowTrimmed(2), title);
  EXPECT_EQ(test.console.rowTrimmed(3), titleRule);
  EXPECT_EQ(test.console.rowTrimmed(4), statusLabel + "l");
  EXPECT_EQ(test.console.rowTrimmed(5), timeLabel + "7:5.3");
  EXPECT_EQ(test.console.rowTrimmed(6), dateLabel + "3.1.1995");
  EXPECT_EQ(test.console.rowTrimmed(7), hoursLabel + "12.3");
  EXPECT_EQ(test.console.rowTrimmed(8), "");
}

TEST_F(KaveditTest, EditPassLaysOutPromptsValuesAndQuestion) {
  // These lengths guard the test's own texts. A miscounted blank would otherwise shift the
  // expected columns and look like a fault of the editor.
  ASSERT_EQ(prompts[0].size(), 78U);
  ASSERT_EQ(prompts[1].size(), 29U);
  ASSERT_EQ(prompts[7].size(), 78U);
  putRecord(sampleRecord());
  // The last Enter answers the question; the eight before it belong to the fields.
  EXPECT_EQ(run(accessCode + enterEverywhere + "\r"), 0);

  EXPECT_EQ(test.console.rowTrimmed(9), passHeader);
  EXPECT_EQ(test.console.rowTrimmed(10), "");
  const std::array<std::string, 8> values = {"l", "7", "5", "3", "3", "1", "1995", "12.3"};
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    const int row = firstPromptRow + static_cast<int>(i);
    SCOPED_TRACE(row);
    std::string expected = prompts[i];
    expected.replace(19, values[i].size(), values[i]);
    // Compares as far as the prompt reaches. Both sides hold the value from column 20, so a stored
    // value must not push the help text aside: the year's four characters fit in the 11 blanks
    // after its colon.
    EXPECT_EQ(test.console.row(row).substr(0, expected.size()), expected);
    EXPECT_EQ(test.console.row(row).substr(17, 2), ": ");
  }
  // Index 25 follows the 19 columns before the value and 6 columns for the value itself.
  EXPECT_EQ(test.console.row(11).substr(25, 3), "(a:");
  EXPECT_EQ(test.console.row(18).substr(32, 3), "(+ ");
  EXPECT_EQ(test.console.rowTrimmed(19), "");
  EXPECT_EQ(test.console.rowTrimmed(20), question);
  // Each entry is read at column 20 of its row.
  EXPECT_NE(test.console.transcript().find(prompts[3] + "<goto 20,14>"), std::string::npos);
  EXPECT_TRUE(test.console.flushedBeforeEveryWait());
}

TEST_F(KaveditTest, EnterEverywhereWritesTheSameBytesBackAndLeavesTheBackup) {
  // Odd but readable bytes: status length 2, negative fields, a zero total
  // (exponent 0) whose other bytes are not zero, and bytes beyond the record.
  const Bytes file = {0x02, 0x5A, 0xFF, 0xFF, 0x00, 0x80, 0x3B, 0x00, 0x20, 0x00, 0x0D, 0x00, 0x34,
                      0x12, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 1,    2,    3,    4,    5};
  // Two status bytes, six 16-bit numbers and six bytes of total make the record, so the five bytes
  // 1 to 5 fall away. The numbers are stored low byte first: FF FF is -1, 00 80 is -32768 and 3B
  // 00 is 59, which gives the time checked below.
  const Bytes odd(file.begin(), file.begin() + recordSize);
  const Bytes backup = bytesOf(sampleRecord());
  test.memory.putFile(dataName, file);
  test.memory.putFile(backupName, backup);

  EXPECT_EQ(run(accessCode + enterEverywhere + "\r"), 0);
  // The file gets shorter, from 25 bytes to the record's 20, while the record itself keeps its odd
  // bytes. Encoding the shown values anew would lose the status length 2 and the bytes of the zero
  // total.
  EXPECT_EQ(test.memory.contents(dataName), odd);
  EXPECT_TRUE(anyWrite(test.files.log()));  // rewritten all the same
  EXPECT_EQ(test.memory.contents(backupName), backup);
  for (const std::string& line : test.files.log()) {
    // Looking up the backup is allowed even when nothing changed; any other operation that names
    // it is not.
    if (!line.starts_with("find ")) {
      EXPECT_EQ(line.find(backupName), std::string::npos) << line;
    }
  }
  EXPECT_EQ(test.console.rowTrimmed(4), statusLabel + "Z");
  EXPECT_EQ(test.console.rowTrimmed(5), timeLabel + "-1:-32768.59");
  EXPECT_EQ(test.console.rowTrimmed(7), hoursLabel + "0.0");
  // The program ends with a line end below the question.
  EXPECT_EQ(test.console.cursorRow(), 21);
  EXPECT_EQ(test.console.cursorColumn(), 1);
  EXPECT_FALSE(test.console.hasWrittenSinceFlush());
}

TEST_F(KaveditTest, StoredStatusIsShownAsItsOneCharacter) {
  struct Case {
    // A length of 0 shows nothing, whatever the character is. Any length above that shows the one
    // character, as the case with length 3 does.
    std::uint8_t length, character;
    std::string shown;
  };
  const Case cases[] = {
      {1, 'a', "a"}, {0, 'a', ""}, {3, 'Z', "Z"}, {1, 0x1B, "\x1b"}, {1, 0x84, "\x84"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TestPlatform platform;
    HoursRecord record = sampleRecord();
    record.statusLength = c.length;
    record.statusCharacter = c.character;
    platform.memory.putFile(dataName, bytesOf(record));
    platform.console.type(accessCode + enterEverywhere + "\r");
    EXPECT_EQ(runKavedit(platform.platform, {}, accessCode), 0);
    // The full row is compared, untrimmed, so that a stray character behind the value would be
    // noticed. 19 is the width of the label.
    EXPECT_EQ(platform.console.row(4),
              statusLabel + c.shown + blanks(screenColumns - 19 - c.shown.size()));
    // Six columns lie between the start of the value and the help text; an empty status must leave
    // all of them blank.
    EXPECT_EQ(platform.console.row(11).substr(19, 6), (c.shown + blanks(6)).substr(0, 6));
    // Showing a status must not normalise it: lengths 0 and 3 come back as they were stored.
    EXPECT_EQ(recordOf(platform.memory.contents(dataName).value()), record);
  }
}

TEST_F(KaveditTest, StatusEntryStoresItsFirstCharacter) {
  struct Case {
    std::string entry;
    std::uint8_t stored;
  };
  // The entry is not trimmed, so " a" stores the blank. "Hallo Welt" runs over the start of the
  // help text, which makes the editor restore the row.
  const Case cases[] = {{"A", 'A'}, {"7", '7'}, {"Hallo Welt", 'H'}, {" a", ' '}, {"\x8E", 0x8E}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    TestPlatform platform;
    HoursRecord record = sampleRecord();
    record.statusLength = 0;  // an entry always stores a length of 1
    platform.memory.putFile(dataName, bytesOf(record));
    Pass pass;
    pass.status = c.entry;
    platform.console.type(accessCode + keysOf(pass) + "\r");
    EXPECT_EQ(runKavedit(platform.platform, {}, accessCode), 0);
    record.statusLength = 1;
    record.statusCharacter = c.stored;
    EXPECT_EQ(recordOf(platform.memory.contents(dataName).value()), record);
    // The stored character is written back, and the help text is whole again.
    EXPECT_EQ(platform.console.row(11),
              rowWithValue(prompts[0], std::string(1, static_cast<char>(c.stored))));
  }
}

TEST_F(KaveditTest, EveryFieldGoesToItsOwnPlace) {
  putRecord(sampleRecord());
  // All eight entries differ, so two fields swapped on the way to the record would show up.
  EXPECT_EQ(run(accessCode + keysOf({"x", "1", "2", "3", "4", "5", "6", "7.5"}) + "\r"), 0);
  HoursRecord expected;
  setStatus(expected, 'x');
  expected.hour = 1;
  expected.minute = 2;
  expected.second = 3;
  expected.day = 4;
  expected.month = 5;
  expected.year = 6;
  expected.totalHours = six(7.5);
  EXPECT_EQ(saved(), expected);
}

TEST_F(KaveditTest, IntegerEntries) {
  struct Case {
    std::string entry;
    std::int16_t stored;
  };
  // Differs from all the expected results below, so a field left alone cannot be mistaken for one
  // set to 0 or to the entry.
  constexpr std::int16_t old = 9;
  // There are three outcomes. A number that fits 16 bits is stored; text that does not read as a
  // 32-bit number gives 0, such as "12 " with its trailing blank or 2147483648; a number that
  // reads but does not fit leaves the old value, such as 40000. Hexadecimal goes through 32 bits
  // first: $FFFFFFFF is -1 and fits, while $FFFF is 65535 and does not.
  const Case cases[] = {
      {"25", 25},        {"  12", 12},     {"+7", 7},          {"-3", -3},          {"0", 0},
      {"007", 7},        {"$1F", 31},      {"-$10", -16},      {"1 2", 0},          {"   ", 0},
      {"7a", 0},         {"12 ", 0},       {"+", 0},           {"1.5", 0},          {"1,5", 0},
      {"2147483648", 0}, {"32767", 32767}, {"-32768", -32768}, {"40000", old},      {"32768", old},
      {"-32769", old},   {"$FFFF", old},   {"$FFFFFFFF", -1},  {"2147483647", old},
  };
  // The value stored is the value written back at column 20.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    TestPlatform platform;
    HoursRecord record = sampleRecord();
    record.hour = old;
    platform.memory.putFile(dataName, bytesOf(record));
    Pass pass;
    pass.hour = c.entry;
    platform.console.type(accessCode + keysOf(pass) + "\r");
    EXPECT_EQ(runKavedit(platform.platform, {}, accessCode), 0);
    record.hour = c.stored;
    EXPECT_EQ(recordOf(platform.memory.contents(dataName).value()), record);
    // No typed character is left behind the value ("31F" would read as a number).
    EXPECT_EQ(platform.console.row(12), rowWithValue(prompts[1], std::to_string(c.stored)));
  }
}

TEST_F(KaveditTest, HoursEntries) {
  struct Case {
    std::string entry;
    double total;
    std::string shown;
  };
  const SixByteReal ten = six(10.0);
  // A sign as the very first character adds to or subtracts from the stored 10, so -12.5 gives
  // -2.5. With blanks before it the sign belongs to the number, which replaces the total: "  -1.5"
  // stores -1.5. Malformed text gives 0 without a leading sign and leaves the total alone with
  // one.
  const Case cases[] = {
      {"+1.5", 11.5, "11.5"},
      {"-1.5", 8.5, "8.5"},
      {"1.5", 1.5, "1.5"},
      {"+12.5", 22.5, "22.5"},
      {"-12.5", -2.5, "-2.5"},
      {"2,5", 0.0, "0.0"},
      {"+2,5", 10.0, "10.0"},
      {"-2,5", 10.0, "10.0"},
      {"+", 10.0, "10.0"},
      {"  +1.5", 1.5, "1.5"},
      {"  -1.5", -1.5, "-1.5"},
      {"abc", 0.0, "0.0"},
      {"1.5 ", 0.0, "0.0"},
      {".5", 0.5, "0.5"},
      {"5.", 5.0, "5.0"},
      {"1E3", 1000.0, "1000.0"},
      {"-0.25", 9.75, "9.8"},
      {"5000000000.25", 5000000000.25, "5000000000.3"},  // beyond 32 bits, shown in full
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    TestPlatform platform;
    HoursRecord record = sampleRecord();
    record.totalHours = ten;
    platform.memory.putFile(dataName, bytesOf(record));
    Pass pass;
    pass.hours = c.entry;
    platform.console.type(accessCode + keysOf(pass) + "\r");
    EXPECT_EQ(runKavedit(platform.platform, {}, accessCode), 0);
    // Compares the six stored bytes, not the shown text, so rounding to one decimal on the screen
    // must not reach the file: 9.75 is stored although 9.8 is shown.
    EXPECT_EQ(recordOf(platform.memory.contents(dataName).value()).totalHours, six(c.total));
    EXPECT_EQ(platform.console.row(hoursRow), rowWithValue(prompts[7], c.shown));
  }
}

TEST_F(KaveditTest, HoursEntryKeepsAnUntouchedOrUnrepresentableTotal) {
  // One complete run with a single hours entry; the result is the total read back from the file.
  const auto savedTotal = [](const SixByteReal& stored, const std::string& entry) {
    TestPlatform platform;
    HoursRecord record = sampleRecord();
    record.totalHours = stored;
    platform.memory.putFile(dataName, bytesOf(record));
    Pass pass;
    pass.hours = entry;
    platform.console.type(accessCode + keysOf(pass) + "\r");
    EXPECT_EQ(runKavedit(platform.platform, {}, accessCode), 0);
    return recordOf(platform.memory.contents(dataName).value()).totalHours;
  };
  // An exponent byte of 0 means zero whatever the other bytes hold. They reveal whether the total
  // was kept or encoded again.
  const SixByteReal oddZero{{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}};
  EXPECT_EQ(savedTotal(oddZero, ""), oddZero);
  EXPECT_EQ(savedTotal(oddZero, "+x"), oddZero);  // malformed with a sign adds nothing
  // A valid amount, even 0, makes a new sum, and its encoding has all bytes zero.
  EXPECT_EQ(savedTotal(oddZero, "+0"), SixByteReal{});
  // Sums beyond the six-byte real leave the total as it was.
  const SixByteReal big = six(1.5e38);
  EXPECT_EQ(savedTotal(big, "+1E38"), big);
  EXPECT_EQ(savedTotal(six(-1.5e38), "-1E38"), six(-1.5e38));
}

TEST_F(KaveditTest, AnotherPassStartsFromTheFirstPassAndRowsFourToSevenStay) {
  struct Case {
    const char* what;
    std::string answer;
    bool extended;
  };
  // J starts another pass just as N does, since the question takes no key but Enter for a yes
  // among those tried here.
  const Case cases[] = {
      {"N", "N", false}, {"J", "J", false}, {"Esc", "\x1b", false}, {"F1", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlatform platform;
    platform.memory.putFile(dataName, bytesOf(sampleRecord()));
    platform.console.type(accessCode + keysOf({"a", "8", "", "", "", "", "", "+1"}) + c.answer);
    // Must be queued between the two calls of type, because keys are read in the order they were
    // queued.
    if (c.extended) platform.console.pressExtended(scan::f1);
    platform.console.type(keysOf({"", "", "", "", "", "", "", "+1"}) + "\r");
    EXPECT_EQ(runKavedit(platform.platform, {}, accessCode), 0);

    HoursRecord expected = sampleRecord();
    setStatus(expected, 'a');
    expected.hour = 8;
    // Both passes add 1: 12.25 becomes 13.25 in the first and 14.25 in the second, which is shown
    // as 14.3. The empty entries of the second pass keep status and hour from the first.
    expected.totalHours = six(14.25);
    EXPECT_EQ(recordOf(platform.memory.contents(dataName).value()), expected);

    const auto& console = platform.console;
    EXPECT_EQ(console.rowTrimmed(4), statusLabel + "l");
    EXPECT_EQ(console.rowTrimmed(5), timeLabel + "7:5.3");
    EXPECT_EQ(console.rowTrimmed(6), dateLabel + "3.1.1995");
    EXPECT_EQ(console.rowTrimmed(7), hoursLabel + "12.3");
    EXPECT_EQ(console.row(11).substr(19, 1), "a");
    EXPECT_EQ(console.row(hoursRow).substr(19, 4), "14.3");
    EXPECT_EQ(console.rowTrimmed(20), question);
    // The question row is cleared before the second pass writes its prompts.
    const std::string& transcript = console.transcript();
    // The same sequence also precedes the first pass, so the search starts at the first question.
    const auto second =
        transcript.find("<goto 1,20><eol><goto 1,9>" + passHeader, transcript.find(question));
    EXPECT_NE(second, std::string::npos);
  }
}

// The directory goes to the file system as typed; the real one looks it
// up in that case first, then ignoring case.
TEST_F(KaveditTest, PathIsUsedAsTyped) {
  struct Case {
    std::vector<std::string> arguments;
    std::string directory;
  };
  const Case cases[] = {
      {{"daten/"}, "daten"},
      {{"c:tools/", "further", "words"}, "c:tools"},
      {{"m\x81ller/"}, "m\x81ller"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    TestPlatform platform;
    platform.memory.addDirectory(c.directory);
    const std::string name = c.directory + "/" + dataName;
    platform.memory.putFile(name, bytesOf(sampleRecord()));
    platform.console.type(accessCode + keysOf({"", "", "", "", "", "", "", "+1"}) + "\r");
    EXPECT_EQ(runKavedit(platform.platform, c.arguments, accessCode), 0);
    // The directory is opened before any other file operation, without the slash of the argument.
    // Further arguments do not become part of it.
    EXPECT_EQ(platform.files.log().front(), "openDirectory " + c.directory);
    HoursRecord expected = sampleRecord();
    expected.totalHours = six(13.25);
    EXPECT_EQ(recordOf(platform.memory.contents(name).value()), expected);
    // The list is exact: the save adds these two files beside the record but leaves no KAVLOR.BAK.
    EXPECT_EQ(
        platform.memory.fileNames(),
        (std::vector<std::string>{name, c.directory + "/KAVLOR.LOG", c.directory + "/KAVLOR.SPR"}));
  }
}

// Another run saves while the editor is open: the save asks first.
TEST_F(KaveditTest, AFileChangedMeanwhileIsOnlyOverwrittenWhenTheUserSaysSo) {
  HoursRecord switchedOff = sampleRecord();
  setStatus(switchedOff, 'l');
  // The hour, 17 instead of 7, is what makes the other run's bytes differ from those the editor
  // read.
  switchedOff.hour = 17;
  const Bytes theirs = bytesOf(switchedOff);
  HoursRecord edited = sampleRecord();
  edited.totalHours = six(13.25);
  const std::string asked = text(text::overwriteQuestion);
  struct Case {
    const char* what;
    // Typed ahead after the Enter that accepts the entries, so they answer the overwrite question.
    // A small j counts as J.
    std::string answers;
    Bytes stored;
    int questions;
  };
  const Case cases[] = {
      {"N drops the edits", "N", theirs, 1},
      {"J saves over it", "j", bytesOf(edited), 1},
      {"another key asks again", "xJ", bytesOf(edited), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlatform platform;
    platform.memory.putFile(dataName, bytesOf(sampleRecord()));
    platform.memory.putFile(backupName, bytesOf(sampleRecord()));
    // The lock of the save is the moment: the other run has just finished.
    platform.files.beforeOperation(
        10, [&platform, &theirs] { platform.memory.putFile(dataName, theirs); });
    platform.console.type(accessCode + keysOf({"", "", "", "", "", "", "", "+1"}) + "\r" +
                          c.answers);
    EXPECT_EQ(runKavedit(platform.platform, {}, accessCode), 0);
    ASSERT_EQ(platform.files.log()[9], "lock");
    EXPECT_EQ(platform.memory.contents(dataName), c.stored);
    // The backup keeps its bytes whichever answer is given, also when the other run's record is
    // overwritten.
    EXPECT_EQ(platform.memory.contents(backupName), bytesOf(sampleRecord()));
    const std::string& transcript = platform.console.transcript();
    EXPECT_NE(transcript.find("\a" + text(text::changedMeanwhile) + "\a\r\n"), std::string::npos);
    std::size_t questions = 0;
    // Counts how often the question was put: the key x brings it up a second time.
    for (auto at = transcript.find(asked); at != std::string::npos;
         at = transcript.find(asked, at + 1)) {
      ++questions;
    }
    EXPECT_EQ(questions, static_cast<std::size_t>(c.questions));
    EXPECT_EQ(transcript.find(text(text::editsDropped)) != std::string::npos, c.answers == "N");
  }
}

TEST_F(KaveditTest, DataFileThatCannotBeOpenedIsReportedBelowTheTitle) {
  struct Case {
    const char* what;
    bool present;
    bool readOnly;
  };
  for (const Case& c : {Case{"missing", false, false}, Case{"read-only", true, true}}) {
    SCOPED_TRACE(c.what);
    TestPlatform platform;
    // A read-only file exists and holds a full record, yet it must end like a missing one, before
    // any value is shown.
    if (c.present) platform.memory.putFile(dataName, bytesOf(sampleRecord()), c.readOnly);
    platform.console.type(std::string(1, accessCode));
    EXPECT_EQ(runKavedit(platform.platform, {}, accessCode), 2);
    const auto& console = platform.console;
    EXPECT_EQ(console.rowTrimmed(2), title);
    EXPECT_EQ(console.rowTrimmed(3), titleRule);
    EXPECT_EQ(console.rowTrimmed(4), "");
    EXPECT_EQ(console.rowTrimmed(5), text(kav::text::invalidPathWithExample));
    EXPECT_TRUE(console.transcript().ends_with(
        titleRule + "\r\n\r\n\a" + text(kav::text::invalidPathWithExample) + "\a<pause 3000>\r\n"));
    EXPECT_FALSE(anyWrite(platform.files.log()));
  }
}

TEST_F(KaveditTest, BreakLeavesTheFileUnchanged) {
  struct Case {
    const char* what;
    std::string keysBefore;
  };
  const Case cases[] = {
      {"in the first field", ""},
      {"in the middle of an entry", "a\r12"},
      {"at the question", keysOf({"a", "1", "2", "3", "4", "5", "6", "+7"})},
      {"in the second pass", keysOf({"a", "1", "2", "3", "4", "5", "6", "+7"}) + "N" + "b\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlatform platform;
    const Bytes original = bytesOf(sampleRecord());
    platform.memory.putFile(dataName, original);
    platform.console.type(accessCode + c.keysBefore);
    platform.console.pressBreak();
    // Nine Enters would be enough to finish the eight fields and accept the question. If the break
    // did not discard them, the file would be saved.
    platform.console.type("\r\r\r\r\r\r\r\r\r");  // discarded
    EXPECT_EQ(runKavedit(platform.platform, {}, accessCode), toInt(ExitCode::breakOff));
    EXPECT_EQ(platform.memory.contents(dataName), original);
    EXPECT_FALSE(anyWrite(platform.files.log()));
    EXPECT_TRUE(platform.console.transcript().ends_with("<discard>^C\r\n"));
  }
}

TEST_F(KaveditTest, FileFailuresEndWithTheRuntimeError) {
  // A record too short to read.
  test.memory.putFile(dataName, Bytes(10, 0));
  EXPECT_EQ(run(accessCode + enterEverywhere + "\r"), 100);
  EXPECT_EQ(test.standardOutput.str(), "Runtime error 100 at 0001:0002.\n");

  // The save fails: the exit code is the failure's, the file keeps the old record.
  const auto failedSave = [](int failAt) {
    TestPlatform platform;
    const Bytes original = bytesOf(sampleRecord());
    platform.memory.putFile(dataName, original);
    if (failAt != 0) platform.files.failOperation(failAt, ioerr::writeProtected);
    platform.console.type(accessCode + keysOf({"a", "", "", "", "", "", "", ""}) + "\r");
    const int code = runKavedit(platform.platform, {}, accessCode);
    return std::tuple{code, platform.files.log(), platform.memory.contents(dataName) == original,
                      platform.standardOutput.str()};
  };
  const auto [code, log, unchanged, output] = failedSave(0);
  ASSERT_EQ(code, 0);
  // Matches the start of the line, so whatever follows the name does not matter.
  const auto create = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.starts_with("createFile KAVLOR.DAT");
  });
  ASSERT_NE(create, log.end());
  // The distance from the start of the log counts from 0, failOperation from 1, hence the + 1.
  const auto [failedCode, failedLog, failedUnchanged, failedOutput] =
      failedSave(static_cast<int>(create - log.begin()) + 1);
  EXPECT_EQ(failedCode, ioerr::writeProtected);
  EXPECT_TRUE(failedUnchanged);
  EXPECT_EQ(failedOutput, "Runtime error 150 at 0003:0021.\n");
}

TEST_F(KaveditTest, ASavedChangeIsALineWithTheOldValues) {
  test.clock.set(test::clockAt(25, 12, 2026, 18, 20, 5));
  putRecord(sampleRecord());
  // The minute becomes 6 and the total 13.25. The line repeats the date next to the changed time,
  // but without a was. value, because the date stayed the same. Totals have four decimals here,
  // not the one of the screen.
  EXPECT_EQ(run(accessCode + keysOf({"a", "", "6", "", "", "", "", "+1"}) + "\r"), 0);
  // Saved again without a change: no line.
  EXPECT_EQ(run(accessCode + enterEverywhere + "\r"), 0);
  EXPECT_EQ(test::historyText(test.memory),
            test::sealed("2026-12-25T18:20:05+00:00 EDIT status=a total=13.2500 time=07:06:03 "
                         "date=1995-01-03 was.status=l was.time=07:05:03 was.total=12.2500"));
  EXPECT_EQ(test.standardError.str(), "");
}

TEST_F(KaveditTest, TheLineSaysWhoMadeTheCorrection) {
  test.clock.set(test::clockAt(25, 12, 2026, 18, 20, 5));
  putRecord(sampleRecord());
  // Set before the run, since the line takes uid and user from the platform. Only the total
  // changes in this test, so the line has no time or date.
  test.platform.user = {1000, "alice"};
  EXPECT_EQ(run(accessCode + keysOf({"", "", "", "", "", "", "", "+1"}) + "\r"), 0);
  EXPECT_EQ(test::historyText(test.memory),
            test::sealed("2026-12-25T18:20:05+00:00 EDIT status=l total=13.2500 "
                         "was.total=12.2500 uid=1000 user=alice"));
}

TEST_F(KaveditTest, AChangeMeanwhileIsTheOldValueOfTheLine) {
  test.clock.set(test::clockAt(3, 1, 1995, 9, 30, 0));
  putRecord(sampleRecord());
  // Another run switches the computer on while the user edits.
  test.files.beforeOperation(5, [this] {
    // The clock time and the status both differ from what the editor has read, while date and
    // total agree and so get no was. value in the line.
    test.memory.putFile(dataName, bytesOf(test::makeRecord('a', 9, 0, 0, 3, 1, 1995, 12.25)));
  });
  // The entries repeat the record as first read, so compared with that nothing changed. The line
  // is still due, because the comparison is with what the file holds at the save. J answers the
  // overwrite question.
  EXPECT_EQ(run(accessCode + keysOf({"l", "", "", "", "", "", "", ""}) + "\r" + "J"), 0);
  ASSERT_EQ(saved(), sampleRecord());
  EXPECT_EQ(test::historyText(test.memory),
            test::sealed("1995-01-03T09:30:00+00:00 EDIT status=l total=12.2500 time=07:05:03 "
                         "date=1995-01-03 was.status=a was.time=09:00:00"));
}

}  // namespace
}  // namespace kav::editor
