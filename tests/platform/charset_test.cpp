/*
 * Checks the conversion between code page 437 and the terminal's character set in both directions.
 * The compiled-in glyphs are held against iconv and their reverse lookup against the glyphs. The
 * Charset tests then go outward with glyph and fromCp437 and back with toCp437 and decode. What
 * has no counterpart becomes a question mark in text and an empty result in a lookup. The last
 * test covers the choice of the character set from the locale variables.
 */
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <array>
#include <string>

#include "platform/cp437.h"

namespace kav {
namespace {

// The compiled-in glyphs of 0x20..0xFF against the C library's own table.
TEST(Cp437Test, CompiledInGlyphsMatchTheSystemsCodePage) {
  const iconv_t cd = iconv_open("UTF-8", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (unsigned b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;  // a control character there, a house on the screen
    char in = static_cast<char>(b);
    std::array<char, 8> out{};
    char* inPos = &in;
    std::size_t inLeft = 1;
    // iconv moves outPos past what it wrote, so the glyph is the bytes from the start of out up to
    // outPos.
    char* outPos = out.data();
    std::size_t outLeft = out.size();
    ASSERT_NE(iconv(cd, &inPos, &inLeft, &outPos, &outLeft), static_cast<std::size_t>(-1));
    EXPECT_EQ(cp437::utf8Glyphs[b].text(), std::string(out.data(), outPos)) << std::hex << b;
  }
  iconv_close(cd);
}

TEST(Cp437Test, EveryGlyphLeadsBackToItsByte) {
  // Byte 0 is left out: it shows as a blank, as 0x20 does.
  for (unsigned b = 1; b < 0x100; ++b) {
    EXPECT_EQ(cp437::fromCodePoint(cp437::glyphs[b]), b) << std::hex << b;
  }
  EXPECT_EQ(cp437::fromCodePoint(U'\u20AC'), std::nullopt);
}

// U+0080 to U+009F are control characters; code page 437 has none of
// them, whatever its bytes 0x80 to 0x9F look like.
TEST(Cp437Test, TheC1ControlsHaveNoByte) {
  for (char32_t c = 0x80; c < 0xA0; ++c) {
    EXPECT_EQ(cp437::fromCodePoint(c), std::nullopt) << std::hex << static_cast<unsigned>(c);
  }
  // The two bytes are one character, U+0080, and give one question mark. The literal is split
  // because the b would otherwise be read as another hex digit.
  EXPECT_EQ(Charset("UTF-8").toCp437("a\xc2\x80"
                                     "b"),
            "a?b");
  EXPECT_EQ(Charset("ISO-8859-1")
                .toCp437("a\x80"
                         "b"),
            "a?b");
  EXPECT_EQ(Charset("UTF-8").decode("\xc2\x80").cp437, std::nullopt);
}

TEST(CharsetTest, GlyphsInTheTerminalsCharset) {
  const Charset utf8("UTF-8");
  EXPECT_TRUE(utf8.isUtf8());
  EXPECT_EQ(utf8.glyph(0x81), "\xc3\xbc");
  EXPECT_EQ(utf8.glyph(0x1B), "\xe2\x86\x90");  // ←
  EXPECT_EQ(utf8.glyph(0x00), " ");
  EXPECT_EQ(utf8.glyph('A'), "A");

  const Charset latin1("ISO-8859-1");
  EXPECT_FALSE(latin1.isUtf8());
  EXPECT_EQ(latin1.glyph(0x81), "\xfc");
  EXPECT_EQ(latin1.glyph(0xDB), "?");     // no full block in Latin-1
  EXPECT_EQ(latin1.glyph(0x9B), "\xa2");  // ¢
  EXPECT_EQ(latin1.glyph(0x07), "?");     // the bullet of the bell, never the bell itself

  const Charset unknown("NO-SUCH-CHARSET");
  // A name the system does not know falls back to UTF-8 instead of failing.
  EXPECT_TRUE(unknown.isUtf8());
}

TEST(CharsetTest, CommandLineTextShownInCodePage437) {
  struct Case {
    const char* charset;
    std::string local;
    std::string shown;
  };
  // One question mark stands for one character without a glyph, so the three bytes of the euro
  // sign give one. A stray 0xFF and a sequence cut short give one each.
  const Case cases[] = {
      {"UTF-8", "/home/j\xc3\xbcrgen/", "/home/j\x81rgen/"},
      {"UTF-8",
       "a\xe2\x82\xac"
       "b",
       "a?b"},  // € has no glyph
      {"UTF-8",
       "a\xff"
       "b\xc3",
       "a?b?"},                           // not UTF-8; cut short
      {"UTF-8", "\x01\x1b", "\x01\x1b"},  // shown later as their glyphs
      {"ISO-8859-1", "j\xfcrgen", "j\x81rgen"},
      {"ISO-8859-1", "\xa4", "?"},  // the currency sign
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Charset(c.charset).toCp437(c.local), c.shown) << c.charset << " " << c.local;
  }
}

TEST(CharsetTest, TypedTextAsAFileName) {
  EXPECT_EQ(Charset("UTF-8").fromCp437("/tmp/gr\x81n/"), "/tmp/gr\xc3\xbcn/");
  EXPECT_EQ(Charset("ISO-8859-1").fromCp437("/tmp/gr\x81n/"), "/tmp/gr\xfcn/");
  EXPECT_EQ(Charset("ISO-8859-1").fromCp437("\xdb"), "?");
  const Charset utf8("UTF-8");
  // Each byte from 0x20 up must survive the way to UTF-8 and back.
  for (unsigned b = 0x20; b < 0x100; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(utf8.toCp437(utf8.fromCp437(one)), one) << std::hex << b;
  }
}

TEST(CharsetTest, LocaleVariablesNameTheCharset) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* charset;
  };
  // The first variable that is set and not empty decides, in the order of the parameters. "C"
  // therefore wins over the Latin-1 in lang and gives UTF-8, as do a locale without a character
  // set and plain ASCII. The modifier after the @ is dropped.
  const Case cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "UTF-8"},
      {"", "de_DE.ISO-8859-1@euro", "de_DE.UTF-8", "ISO-8859-1"},
      {"C", nullptr, "de_DE.ISO-8859-1", "UTF-8"},
      {nullptr, nullptr, "de_DE", "UTF-8"},
      {nullptr, nullptr, "en_US.ANSI_X3.4-1968", "UTF-8"},
      {nullptr, nullptr, nullptr, "UTF-8"},
  };
  for (const Case& c : cases) {
    // A null pointer must not be streamed, hence the empty text in its place.
    EXPECT_EQ(localeCharset(c.lcAll, c.lcCtype, c.lang), c.charset) << (c.lang ? c.lang : "");
  }
}

}  // namespace
}  // namespace kav
