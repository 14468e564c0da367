/*
 * Hands the command line and runKavinit to runWithRealPlatform.
 */
#include "common/real_platform.h"
#include "creator/kavinit.h"

int main(int argc, char** argv) {
  return kav::runWithRealPlatform(argc, argv, kav::creator::runKavinit);
}
