/*
 * Runs the editor on the real platform and hands it KAVEDIT_ACCESS_CODE_VALUE, as one char, for
 * the opening key.
 */
#include "editor/kavedit.h"
#include "runtime/real_platform.h"

namespace {

int runWithAccessCode(kav::Platform& platform, const std::vector<std::string>& arguments) {
  return kav::editor::runKavedit(platform, arguments, static_cast<char>(KAVEDIT_ACCESS_CODE_VALUE));
}

}  // namespace

int main(int argc, char** argv) { return kav::runWithRealPlatform(argc, argv, runWithAccessCode); }
