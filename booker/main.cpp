#include "booker/boot_clock.h"
#include "booker/kavnach.h"
#include "common/real_platform.h"

int main(int argc, char** argv) {
  return kav::runWithRealPlatform(
      argc, argv, [](kav::Platform& platform, const std::vector<std::string>& arguments) {
        kav::booker::SystemBootClock bootClock;
        return kav::booker::runKavnach(platform, bootClock, arguments);
      });
}
