/*
 * Sets up the state of one run and derives two things from it: the running session as a history
 * row, and whether history and record agree. Both leave a bad record aside, so that nothing is
 * counted from it.
 */
#include "viewer/model.h"

#include "sidefiles/field_codecs.h"
#include "viewer/format_helpers.h"
#include "viewer/viewer_texts.h"

namespace kav::viewer {

// The class declares messages, messagesPlatform and session in this order, and each is built from
// the one before.
KavzeigRun::KavzeigRun(Platform& platformOfRun)
    : platform(platformOfRun),
      messages(platformOfRun.console),
      messagesPlatform{messages,
                       platformOfRun.clock,
                       platformOfRun.bootClock,
                       platformOfRun.files,
                       platformOfRun.standardError,
                       platformOfRun.standardError,
                       platformOfRun.user},
      session(messagesPlatform, text::programInfo.name) {}

std::optional<HistoryRow> runningSession(const KavzeigRun& run) {
  if (!run.running || run.recordBad) return std::nullopt;
  HistoryRow row;
  row.kind = HistoryRow::Kind::session;
  row.start = run.lastEvent;
  row.end = run.now;
  row.hours = run.sessionHours;
  row.how = SessionEnd::running;
  // The session is added in: 100.5 stored and 2.25 running give 102.7500.
  row.totalText = decimalText(run.totalHours + run.sessionHours);
  return row;
}

bool historyAgrees(const KavzeigRun& run) {
  if (!run.history.present || run.recordBad) return true;  // said otherwise
  // A history that is there but has no last total counts as a disagreement.
  if (!run.history.last) return false;
  // As the writer wrote it: its rounding of a tie is not printf's.
  return run.history.last->totalText == historyHoursText(run.totalHours);
}

}  // namespace kav::viewer
