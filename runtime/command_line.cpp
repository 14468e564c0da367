/*
 * Turns argv into a flat list of words: argumentsOf drops the program name, parameters splits each
 * argument further, and parameter picks one word of that result.
 */
#include "runtime/command_line.h"

namespace kav {

std::vector<std::string> argumentsOf(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::vector<std::string> parameters(const std::vector<std::string>& arguments) {
  // Without the cast, bytes from 128 up would be negative where char is signed and would count as
  // separators.
  const auto isSeparator = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::vector<std::string> words;
  // The blank that joins two arguments separates like any other.
  for (const auto& argument : arguments) {
    std::size_t i = 0;
    while (i < argument.size()) {
      while (i < argument.size() && isSeparator(argument[i])) ++i;
      const std::size_t start = i;
      while (i < argument.size() && !isSeparator(argument[i])) ++i;
      // Trailing separators or an empty argument leave start at the end, so no empty word arises.
      if (i > start) words.push_back(argument.substr(start, i - start));
    }
  }
  return words;
}

std::string parameter(const std::vector<std::string>& arguments, std::size_t index) {
  std::vector<std::string> words = parameters(arguments);
  return index < words.size() ? std::move(words[index]) : std::string();
}

}  // namespace kav
