#include "accounting/account.h"

#include "common/error_locations.h"
#include "common/float_bits.h"
#include "common/program_end.h"

namespace kav::accounting {

void stopWithRangeError(Session& session, std::uint16_t step) {
  stopWithRuntimeError(session, toInt(ExitCode::recordOutOfRange), {location::logger, step});
}

void addPeriodToTotal(Account& account, double period) {
  // Kept as it reads back from the file, so the total line shows what is stored.
  const auto total = roundToSixByteReal(decodeSixByteReal(account.record.totalHours) + period);
  const auto stored = total ? encodeSixByteReal(*total) : std::nullopt;
  if (!stored) {
    stopWithRangeError(account.session, outOfRangeStep::totalTooLarge);
  }
  account.record.totalHours = *stored;
}

}  // namespace kav::accounting
