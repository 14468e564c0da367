/*
 * Feeds chunks of bytes to a KeyDecoder and compares the keys that come out with an expected list.
 * The first test is a table: decode() builds a fresh decoder for each row, hands it the chunks in
 * order and collects the keys after each one, so a row can show what becomes of a sequence that is
 * split between reads or cut by the escape wait. The second test drives a decoder directly, to
 * look at its state between calls.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kav {
namespace {

// An empty chunk stands for the escape wait passing without a byte.
const std::string waitPasses;

struct Case {
  const char* name;
  // A plain literal ends at its first NUL byte, and "\0" alone would become the empty chunk that
  // means a time-out, so the rows with Ctrl-@ give the length.
  std::vector<std::string> chunks;
  std::vector<Key> keys;
  const char* charset = "UTF-8";
  // When true, CR LF counts as a single Enter: x CR LF LF gives x, Enter, Enter. When false, CR LF
  // gives Enter and then character 10.
  bool lineFeedIsEnter = false;
};

Key ch(unsigned char c) { return Key::character(c); }
Key ext(std::uint8_t scanCode) { return Key::extended(scanCode); }

std::vector<Key> decode(const Case& c) {
  const Charset charset(c.charset);
  KeyDecoder decoder(charset);
  decoder.setLineFeedIsEnter(c.lineFeedIsEnter);
  std::vector<Key> keys;
  for (const std::string& chunk : c.chunks) {
    // Esc, an empty chunk and then a give the Escape key and a, while Esc and then CR without an
    // empty chunk between them give the one key Alt-Enter.
    if (chunk.empty()) {
      decoder.timeOut();
    } else {
      decoder.take(chunk);
    }
    while (decoder.hasKey()) keys.push_back(decoder.nextKey());
  }
  return keys;
}

TEST(KeyDecoderTest, BytesAndWaitsGiveKeys) {
  // A hex escape takes in as many hex digits as follow it, so \x1bd would be read as one number.
  // Literals are therefore broken before characters such as d, D, 1, 0 or e.
  const std::vector<Case> cases = {
      {"plain characters and Ctrl-C, Ctrl-Z as keys", {"a\x03\x1a"}, {ch('a'), ch(3), ch(26)}},
      {"Delete and Backspace are both Backspace",
       {"\x7f\x08"},
       {ch(keys::backspace), ch(keys::backspace)}},
      {"CR is Enter, a raw LF is a character", {"\r\n"}, {ch(keys::enter), ch(10)}},
      {"without a terminal LF and CR LF are one Enter",
       {"x\r\n\n"},
       {ch('x'), ch(keys::enter), ch(keys::enter)},
       "UTF-8",
       true},
      {"Ctrl-@ is the extended key 3", {std::string(1, '\0')}, {ext(scan::ctrlAt)}},
      // Escape sequences, whole and split between reads.
      {"cursor keys",
       {"\x1b[A\x1b[D\x1bOH\x1b[4~"},
       {ext(scan::up), ext(scan::left), ext(scan::home), ext(scan::end)}},
      {"F1 in SS3 form split over three reads", {"\x1b", "O", "P"}, {ext(scan::f1)}},
      {"F5 and F12 with parameters split",
       {"\x1b[1", "5~\x1b[2", "4~"},
       {ext(0x3F), ext(scan::f12)}},
      {"F6 to F10",
       {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
       {ext(0x40), ext(0x41), ext(0x42), ext(0x43), ext(0x44)}},
      {"Linux console F1", {"\x1b[[A"}, {ext(scan::f1)}},
      {"a modifier keeps the key", {"\x1b[1;5C"}, {ext(scan::right)}},
      {"unknown sequences are swallowed whole",
       {"\x1b[99~\x1b[<0;3;4M\x1b[?1;2c\x1bOZ\x1b[" + std::string(40, '9') + "~x"},
       {ch('x')}},
      {"a sequence broken off by a control byte", {"\x1b[1\x03"}, {ch(3)}},
      // Time-outs.
      {"Esc alone once the wait is over", {"\x1b", waitPasses, "a"}, {ch(keys::escape), ch('a')}},
      {"Esc twice", {"\x1b\x1b", waitPasses}, {ch(keys::escape), ch(keys::escape)}},
      {"a sequence cut by the wait is dropped", {"\x1b[1", waitPasses, "A"}, {ch('A')}},
      // Alt: Esc and a character within the wait.
      {"Alt with letters, Shift or not",
       {"\x1b"
        "d\x1b"
        "D\x1bj"},
       {ext(scan::altD), ext(scan::altD), ext(scan::altJ)}},
      {"Alt with digits and their shifted signs",
       {"\x1b"
        "1\x1b!\x1b"
        "0\x1b="},
       {ext(0x78), ext(0x78), ext(0x81), ext(0x83)}},
      {"Alt with punctuation", {"\x1b/\x1b\\\x1b`"}, {ext(0x35), ext(0x2B), ext(0x29)}},
      {"Alt-[ and Alt-O are told by the wait",
       {"\x1b[", waitPasses, "\x1bO", waitPasses},
       {ext(0x1A), ext(0x18)}},
      {"Alt with a blank is a blank", {"\x1b "}, {ch(' ')}},
      // Alt with a key that sends a control byte: the PC's extended keys.
      {"Alt-Backspace as DEL and as BS", {"\x1b\x7f\x1b\x08"}, {ext(0x0E), ext(0x0E)}},
      {"Alt-Tab and Alt-Enter", {"\x1b\t\x1b\r"}, {ext(0xA5), ext(0x1C)}},
      {"Alt-Enter split from its Esc", {"\x1b", "\r"}, {ext(0x1C)}},
      {"Alt with Ctrl and a letter or sign is Alt with that key",
       {"\x1b\x01\x1b\x1a\x1b\x1d\x1b\n"},
       {ext(0x1E), ext(0x2C), ext(0x1B), ext(0x24)}},
      {"Alt with Ctrl-@", {std::string("\x1b\0", 2)}, {ext(0x79)}},
      {"without a terminal ESC LF and ESC CR LF are one Alt-Enter each",
       {"\x1b\n\x1b\r\nx"},
       {ext(0x1C), ext(0x1C), ch('x')},
       "UTF-8",
       true},
      {"a control byte after the wait is no Alt",
       {"\x1b", waitPasses, "\x7f"},
       {ch(keys::escape), ch(keys::backspace)}},
      // The keypad in application mode.
      {"keypad Enter and digits",
       {"\x1bOM\x1bOp\x1bOq\x1bOu\x1bOy"},
       {ch(keys::enter), ch('0'), ch('1'), ch('5'), ch('9')}},
      {"keypad signs",
       {"\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX"},
       {ch('*'), ch('+'), ch(','), ch('-'), ch('.'), ch('/'), ch('=')}},
      {"ESC [ M is no keypad Enter", {"\x1b[Mx"}, {ch('x')}},
      {"Alt with a character without a US key is dropped",
       {"\x1b\xc3\xbc"
        "e"},
       {ch('e')}},
      {"a character after the wait is no Alt",
       {"\x1b", waitPasses, "d"},
       {ch(keys::escape), ch('d')}},
      // The terminal's charset.
      {"UTF-8 umlauts", {"\xc3\xbc\xc3\x84\xc3\x9f"}, {ch(0x81), ch(0x8E), ch(0xE1)}},
      {"UTF-8 split between reads", {"\xc3", "\xa4"}, {ch(0x84)}},
      {"characters without a code page 437 key",
       {"\xe2\x82\xac\xe2\x98\xba"
        "x"},
       {ch('x')}},
      {"broken UTF-8 is skipped",
       {"\xc3x", "\xff", "\xe2\x82y", "\xc0\xaf", "\xed\xa0\x80", "\x80z"},
       {ch('x'), ch('y'), ch('z')}},
      {"Latin-1", {"\xfc\xc4"}, {ch(0x81), ch(0x8E)}, "ISO-8859-1"},
  };
  for (const Case& c : cases) {
    // The lists must agree in order and length, so a byte that slips out of a swallowed sequence
    // fails the row. The remaining rows still run.
    EXPECT_EQ(decode(c), c.keys) << c.name;
  }
}

TEST(KeyDecoderTest, EndOfInputFinishesABegunEscapeAndClearForgets) {
  const Charset charset("UTF-8");
  KeyDecoder decoder(charset);
  decoder.take("\x1b");
  EXPECT_TRUE(decoder.inSequence());
  // No further byte can complete the sequence, so the pending Esc becomes a key of its own, as
  // after a time-out.
  decoder.takeEndOfInput();
  EXPECT_FALSE(decoder.inSequence());
  ASSERT_TRUE(decoder.hasKey());
  EXPECT_EQ(decoder.nextKey(), ch(keys::escape));

  // Leaves two finished keys unread and a sequence begun, so that clear() has both kinds of state
  // to drop.
  decoder.take("ab\x1b[1");
  decoder.clear();
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_FALSE(decoder.inSequence());
  // Had the begun ESC [ 1 survived, this A would belong to it and not come out as a character.
  decoder.take("A");
  EXPECT_EQ(decoder.nextKey(), ch('A'));
}

}  // namespace
}  // namespace kav
