#include <cstdlib>

#include "logger/kavlor.h"
#include "runtime/real_platform.h"

int main(int argc, char** argv) {
  return kav::runWithRealPlatform(
      argc, argv, [](kav::Platform& platform, const std::vector<std::string>& arguments) {
        // Set by the suspend unit; only the history tells it.
        const char* cause = std::getenv("KAVLOR_CAUSE");
        return kav::logger::runKavlor(platform, arguments, cause != nullptr ? cause : "");
      });
}
