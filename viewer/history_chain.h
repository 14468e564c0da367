#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "datafiles/record.h"
#include "sidefiles/history_file.h"
#include "viewer/history_line.h"

namespace kav::viewer {

// Where the history does not tell one unbroken story.
enum class BreakKind : std::uint8_t {
  damaged,      // a line that cannot be read: torn, a wrong CRC, another form
  unexplained,  // a line that does not follow the one before: one missing, changed or added
  noted,        // gap=: the writer found lines missing before this one
  afterRecord,  // a line later than the record's last event: one added after it
  endMissing,   // the record's last event is later than the history's: its line is missing
};

struct ChainBreak {
  std::size_t line = 0;  // in KAVLOR.LOG, from 1
  BreakKind kind = BreakKind::unexplained;
  std::string endedWith;   // the total of the sound line before, 4 decimals; empty: none
  std::string startsFrom;  // the total this line starts from; empty: none
};

// Follows the history line by line: each AUS and NACH line adds its hours
// to the total of the line before, AN keeps it, EDIT names the old values
// it replaced, NEU starts anew (and names the total it replaced), and each
// starts from the status the one before left. Any line but EDIT also sets
// the record's stamp, as does an EDIT of the time or date.
class HistoryChain {
 public:
  // The break that the sound line `event` at `line` makes, if any.
  std::optional<ChainBreak> follow(const LoggedEvent& event, std::size_t line);
  // A line that could not be read: a break of its own, after which the
  // next line starts anew.
  ChainBreak damaged(std::size_t line);
  // After the last line: a break at the line that last stamped the
  // record where the record's stamp is another.
  std::optional<ChainBreak> end(const HoursRecord& record) const;

 private:
  std::optional<RecordBefore> after_;  // what the last sound line left
  std::optional<WallClockTime> stamp_;
  std::size_t stampLine_ = 0;
};

}  // namespace kav::viewer
