/*
 * Starts the editor on the real platform and hands it the access code that
 * KAVEDIT_ACCESS_CODE_VALUE supplies when compiling.
 */
#include "common/real_platform.h"
#include "editor/kavedit.h"

namespace {

int runWithAccessCode(kav::Platform& platform, const std::vector<std::string>& arguments) {
  return kav::editor::runKavedit(platform, arguments, static_cast<char>(KAVEDIT_ACCESS_CODE_VALUE));
}

}  // namespace

int main(int argc, char** argv) { return kav::runWithRealPlatform(argc, argv, runWithAccessCode); }
