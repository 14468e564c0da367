/*
 * Checks that parameter and parameters cut the argument list into the same words, however shell
 * words, blanks and control characters are mixed.
 */
#include "runtime/command_line.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(CommandLine, ParametersAreSplitOnControlCharactersAndBlanks) {
  using Args = std::vector<std::string>;
  struct Case {
    Args arguments;
    std::string first, second;
  };
  // The last literal is in two pieces because a hex escape takes all hex digits that follow: \x01B
  // would be one character.
  const Case cases[] = {
      {{}, "", ""},
      {{"AN"}, "AN", ""},
      {{"an", "c:\\daten\\"}, "an", "c:\\daten\\"},
      {{"AN\t/tmp/x/"}, "AN", "/tmp/x/"},              // a tab inside one shell word
      {{"  AN ", "", " /d/ ", "third"}, "AN", "/d/"},  // blanks around, a third word ignored
      {{"AN /a/ /b/"}, "AN", "/a/"},
      {{std::string("A\x01"
                    "B")},
       "A",
       "B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parameter(c.arguments, 0), c.first);
    EXPECT_EQ(parameter(c.arguments, 1), c.second);
    // All at once, the same words.
    const std::vector<std::string> all = parameters(c.arguments);
    // Goes one index past the end, so that a missing parameter is seen to be empty.
    for (std::size_t i = 0; i < all.size() + 1; ++i) {
      EXPECT_EQ(parameter(c.arguments, i), i < all.size() ? all[i] : "");
    }
    EXPECT_EQ(all.size() > 1 ? all[1] : "", c.second);
  }
  EXPECT_EQ(parameter({"a", "b", "c"}, 2), "c");
}

}  // namespace
}  // namespace kav
