#include "common/real_platform.h"
#include "logger/kavlor.h"

int main(int argc, char** argv) {
  return kav::runWithRealPlatform(argc, argv, kav::logger::runKavlor);
}
