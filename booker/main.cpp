/*
 * Runs runKavnach through runWithRealPlatform and returns its result as exit status.
 */
#include "booker/kavnach.h"
#include "runtime/real_platform.h"

int main(int argc, char** argv) {
  return kav::runWithRealPlatform(argc, argv, kav::booker::runKavnach);
}
