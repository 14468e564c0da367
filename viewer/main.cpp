/*
 * Starts kavzeig on the real platform and returns its exit code.
 */
#include "runtime/real_platform.h"
#include "viewer/kavzeig.h"

int main(int argc, char** argv) {
  return kav::runWithRealPlatform(argc, argv, kav::viewer::runKavzeig);
}
