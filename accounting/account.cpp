#include "accounting/account.h"

#include <string>
#include <string_view>

#include "datafiles/data_file_names.h"
#include "platform/float_bits.h"
#include "runtime/error_locations.h"
#include "runtime/program_end.h"

namespace kav::accounting {

namespace {

// Why the stored record cannot be worked with, as the step says.
std::string_view rangeReasonOf(std::uint16_t step) {
  switch (step) {
    case outOfRangeStep::negativeMinuteOrSecond:
      return "a stored minute or second below 0";
    case outOfRangeStep::monthOutOfRange:
      return "a stored month outside 1 to 12";
    case outOfRangeStep::dateOverflow:
      return "a day or year that would leave the 16-bit range while counting on";
    default:
      return "a new total that the six-byte real cannot hold";
  }
}

}  // namespace

void stopWithRangeError(Session& session, std::uint16_t step) {
  const IoError error(toInt(ExitCode::recordOutOfRange), std::string(dataFileName), {}, 0,
                      rangeReasonOf(step));
  stopWithRuntimeError(session, error, {location::logger, step});
}

void checkStoredTime(Session& session, const HoursRecord& record) {
  if (record.minute < 0 || record.second < 0) {
    stopWithRangeError(session, outOfRangeStep::negativeMinuteOrSecond);
  }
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
