#pragma once

#include <string>
#include <vector>

namespace kav {

// The words after the program name, as the shell gave them.
std::vector<std::string> argumentsOf(int argc, char** argv);

// Parameter `index` (from 0) of the command line: the arguments are joined
// with blanks and split again on runs of characters 0 to 32, so a tab
// separates like a blank. Empty when there is no such parameter.
std::string parameter(const std::vector<std::string>& arguments, std::size_t index);
// Every parameter at once, split as `parameter` splits them, in one pass.
std::vector<std::string> parameters(const std::vector<std::string>& arguments);

}  // namespace kav
