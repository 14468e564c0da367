// Properties of the key decoder on arbitrary bytes and escape waits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/charset.h"
#include "platform/key_decoder.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

void checkKey(const kav::Key& key) {
  using Kind = kav::Key::Kind;
  check(key.kind == Kind::character || key.kind == Kind::extended,
        "only characters and extended keys");
  if (key.kind == Kind::character) {
    // Zero would pose as the start of an extended key; Delete is Backspace.
    check(key.code != 0 && key.code != 0x7F, "no character 0 or 127");
  } else {
    check(key.code != 0, "an extended key has a scan code");
  }
}

}  // namespace

// The first byte chooses the charset; 0xFF in the input stands for the
// escape wait passing (a UTF-8 or Latin-1 terminal sends it too, then it
// tests the charset instead).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const kav::Charset utf8("UTF-8");
  static const kav::Charset latin1("ISO-8859-1");
  kav::KeyDecoder decoder((data[0] & 1) != 0 ? latin1 : utf8);
  decoder.setLineFeedIsEnter((data[0] & 2) != 0);
  const bool waitsAsBytes = (data[0] & 4) != 0;
  std::size_t keys = 0;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF && !waitsAsBytes) {
      decoder.timeOut();
      check(!decoder.inSequence(), "the escape wait ends every sequence");
    } else {
      decoder.take(data[i]);
    }
    while (decoder.hasKey()) {
      checkKey(decoder.nextKey());
      ++keys;
    }
  }
  // Every key takes at least one byte or wait of its own.
  check(keys < size, "no key out of nothing");
  decoder.takeEndOfInput();
  check(!decoder.inSequence(), "the end of input ends every sequence");
  while (decoder.hasKey()) checkKey(decoder.nextKey());
  decoder.take('x');
  check(decoder.hasKey() && decoder.nextKey() == kav::Key::character('x'),
        "after the end a plain byte is a plain key");
  return 0;
}
