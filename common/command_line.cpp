/*
 * Turns the program's arguments into words and picks one of them by number, splitting them anew
 * whatever the shell's quoting.
 */
#include "common/command_line.h"

namespace kav {

std::vector<std::string> argumentsOf(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::string parameter(const std::vector<std::string>& arguments, std::size_t index) {
  std::string line;
  // The joining undoes quoting: "a b" and "c" give a, b and c, so index 1 is b.
  for (const auto& argument : arguments) {
    line += argument;
    line += ' ';
  }
  // Without the cast, bytes from 128 on could be negative and would count as separators.
  const auto isSeparator = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t i = 0;
  for (std::size_t word = 0;; ++word) {
    while (i < line.size() && isSeparator(line[i])) ++i;
    if (i == line.size()) return "";
    const std::size_t start = i;
    while (i < line.size() && !isSeparator(line[i])) ++i;
    if (word == index) return line.substr(start, i - start);
  }
}

}  // namespace kav
