#include "viewer/metrics.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <span>
#include <utility>

#include "accounting/true_period.h"
#include "datafiles/data_file_names.h"
#include "datafiles/data_file_writes.h"
#include "datafiles/data_lock.h"
#include "platform/output_target.h"
#include "runtime/error_locations.h"
#include "runtime/program_end.h"
#include "viewer/viewer_texts.h"

namespace kav::viewer {

HourUnits hourUnitsOf(double hours) {
  const std::optional<double> written = parseHistoryHours(historyHoursText(hours));
  return written ? std::llround(*written * 10000.0) : 0;
}

LogSums logSumsOf(const HistoryFile& history) {
  if (!history.sums) return {};
  return {history.sums->sessionUnits, static_cast<std::uint64_t>(history.sums->booked)};
}

namespace {

// The running session up to the sign of life, as a booking there counts
// it; none for a sign from before the switch-on. A clock set back since
// the sign changes nothing: the booking would still end at the sign.
std::optional<double> runningHoursAtSign(KavzeigRun& run) {
  if (!run.running || !run.signOfLife) return std::nullopt;
  const SignOfLife& sign = *run.signOfLife;
  if (instantOf(sign) < run.lastEvent.instant) return std::nullopt;
  HoursRecord counted = run.record;  // the count steps the record's date
  accounting::PeriodEnd end{sign.time, sign.utcOffset, sign.boot.value_or(BootMoment{})};
  const accounting::PeriodCount count =
      accounting::countRunningPeriod(run.session, counted, run.switchOnAnchor, end, nullptr);
  if (!count.known) return std::nullopt;
  return count.hours;
}

}  // namespace

MetricsInput metricsInputOf(KavzeigRun& run) {
  MetricsInput input;
  input.running = run.running;
  input.operatingHours = run.totalHours + run.sessionHours;
  input.lastEvent = run.lastEvent.instant;
  if (run.signOfLife) input.signOfLife = instantOf(*run.signOfLife);
  if (run.history.present && run.history.sums) input.log = logSumsOf(run.history);
  input.runningHoursAtSign = runningHoursAtSign(run);
  return input;
}

namespace {

using Handle = FileSystem::Handle;

// Nothing is escaped here, so help must hold neither a line break nor a backslash.
void metric(std::string& out, std::string_view name, std::string_view type, std::string_view help,
            const std::string& value) {
  const std::string metricName(name);
  out += "# HELP " + metricName + " " + std::string(help) + "\n";
  out += "# TYPE " + metricName + " " + std::string(type) + "\n";
  out += metricName + " " + value + "\n";
}

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// Exactly: a ten-thousandth of an hour is 0.36 s.
std::string secondsOf(HourUnits units) {
  const HourUnits hundredths = units * 36;
  char text[64];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "",
                static_cast<long long>(std::llabs(hundredths / 100)),
                static_cast<long long>(std::llabs(hundredths % 100)));
  return text;
}

}  // namespace

std::string metricsText(const MetricsInput& input) {
  std::string out;
  metric(out, "kavlor_operating_seconds", "gauge",
         "The total of KAVLOR.DAT with the running session so far, corrections included; "
         "a correction moves it either way.",
         number(input.operatingHours * 3600.0));
  if (input.log) {
    const HourUnits running = input.runningHoursAtSign ? hourUnitsOf(*input.runningHoursAtSign) : 0;
    metric(out, "kavlor_session_seconds_total", "counter",
           "Operating time of the sessions in KAVLOR.LOG, the running one up to its last sign "
           "of life; no correction lowers it.",
           secondsOf(input.log->sessions + running));
  }
  metric(out, "kavlor_running", "gauge", "1 while the log says the computer is running, else 0.",
         input.running ? "1" : "0");
  metric(out, "kavlor_last_event_timestamp_seconds", "gauge",
         "Time of the last switch-on or switch-off in KAVLOR.DAT, in seconds since 1970.",
         std::to_string(input.lastEvent));
  if (input.signOfLife) {
    metric(out, "kavlor_last_sign_of_life_timestamp_seconds", "gauge",
           "Time of the last sign of life in KAVLOR.LEB, in seconds since 1970.",
           std::to_string(*input.signOfLife));
  }
  if (input.log) {
    metric(out, "kavlor_booked_switch_offs_total", "counter",
           "Switch-offs booked after a power cut or crash, as KAVLOR.LOG counts them.",
           std::to_string(input.log->booked));
  }
  return out;
}

namespace {

// Writes `text` into the locked temporary `file`, readable by the
// exporter whatever the umask, and synced; it stays open, and so locked,
// until it has its final name.
IoError fill(FileSystem& fs, Handle directory, const std::string& temporary, Handle file,
             std::string_view text) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::size_t written = 0;
  IoError error = fs.truncate(file, 0);
  if (error == ioOk) error = fs.writeAt(file, 0, bytes, written);
  std::uint16_t step = metricsStep::write;
  if (error == ioOk && written != bytes.size()) {
    error = partlyWritten(temporary);
  }
  Entry made;
  if (error == ioOk) {
    error = fs.find(directory, temporary, made);
    step = metricsStep::identity;
  }
  if (error == ioOk) {
    FileStatus identity = made.status;
    identity.mode = 0644;
    error = fs.setIdentity(file, identity);
  }
  if (error == ioOk) {
    error = fs.sync(file);
    step = metricsStep::sync;
  }
  return std::move(error).at(step);
}

// A line of its own on standard error, then the end of the run.
[[noreturn]] void refuse(KavzeigRun& run, const std::string& why, int exitCode) {
  writeStandardErrorLine(run.session, Priority::error, why);
  throw ProgramEnd{exitCode};
}

// The target directory opened, or -1 when it is missing or cannot be
// opened; a link on the way ends the run.
Handle openTarget(KavzeigRun& run, const std::string& target) {
  if (target.empty() || target.back() != '/') {
    refuse(run, "--ziel=" + target + std::string(text::targetWithoutSlash),
           toInt(ExitCode::wrongCommand));
  }
  Handle directory = -1;
  const IoError error = run.platform.files.openDirectoryNoFollow(target, directory);
  if (error.systemError == ELOOP) {
    refuse(run, describe(error) + std::string(text::metricsNotWritten), ioerr::accessDenied);
  }
  return error ? -1 : directory;
}

// Whether `name` in `directory` leads to the open `file`, and not through a link.
bool namesFile(FileSystem& fs, Handle directory, const std::string& name, Handle file) {
  Entry named;
  FileStatus open;
  return fs.find(directory, name, named) == ioOk && fs.statusOf(file, open) == ioOk &&
         !named.status.isSymlink && named.status.sameFileAs(open);
}

// The lock of the temporary file, waited for a slice at a time: ioOk once
// locked, lockBusy when still held after `slices`. Until it is complete
// the file has mode 0600, so only the writers can open and lock it; a lock
// on the directory could be held by anyone who may read it.
IoError lockTemporary(KavzeigRun& run, Handle file, int slices) {
  for (int slice = 1;; ++slice) {
    IoError error = run.platform.files.lock(file, lockSlice);
    if (error == ioOk || (error == ioerr::lockBusy && slice == slices)) return error;
    if (error != ioerr::lockBusy) {
      stopWithRuntimeError(run.session, error, {location::writeMetrics, data_step::lock});
    }
    run.session.terminal.checkBreak();
  }
}

// Another METRIK is waited for 5 s at most. A file that others may read
// already is complete, its writer no more than a sync and a rename away.
constexpr int temporaryLockSlices = 100;
constexpr int completeFileSlices = 20;

// The temporary file opened or made, and locked; one a killed run left is
// taken over. A writer that held the lock before may have renamed it away
// meanwhile: then once more, with the name's new file. A complete file
// whose lock stays held is someone else's: its name is freed instead.
Handle lockedTemporary(KavzeigRun& run, Handle directory, const std::string& temporary,
                       const std::function<void(IoError, std::uint16_t)>& stop) {
  FileSystem& fs = run.platform.files;
  for (;;) {
    Handle file = -1;
    bool created = false;
    std::uint64_t size = 0;
    if (const IoError error = fs.openForAppend(directory, temporary, 0600, file, created, size)) {
      if (error.systemError == EEXIST) continue;  // made by another writer after our look
      stop(error, metricsStep::create);
    }
    FileStatus locked;
    if (const IoError error = fs.statusOf(file, locked)) stop(error, metricsStep::find);
    const bool complete = (locked.mode & 0044U) != 0;
    if (const IoError busy =
            lockTemporary(run, file, complete ? completeFileSlices : temporaryLockSlices)) {
      if (!complete) {
        stopWithRuntimeError(run.session, busy, {location::writeMetrics, data_step::lock});
      }
      static_cast<void>(fs.remove(directory, temporary));
      static_cast<void>(fs.close(file));
      continue;
    }
    if (namesFile(fs, directory, temporary, file)) return file;
    static_cast<void>(fs.close(file));
  }
}

void replaceIn(KavzeigRun& run, Handle directory, std::string_view text) {
  Session& session = run.session;
  FileSystem& fs = run.platform.files;
  const std::string name(metricsFileName);
  const std::string temporary = temporaryFor(name);
  Handle file = -1;
  // The name is removed only while it is this run's file.
  const auto stop = [&](IoError error, std::uint16_t step) {
    if (file >= 0 && namesFile(fs, directory, temporary, file)) {
      static_cast<void>(fs.remove(directory, temporary));
    }
    stopWithRuntimeError(session, error, {location::writeMetrics, step});
  };
  file = lockedTemporary(run, directory, temporary, stop);
  IoError failure = fill(fs, directory, temporary, file, text);
  if (failure == ioOk) {
    failure = fs.rename(directory, temporary, name).at(metricsStep::rename);
  }
  if (failure != ioOk) {
    stop(failure, failure.step);
  }
  if (const IoError closed = fs.close(file)) {
    stopWithRuntimeError(session, closed, {location::writeMetrics, metricsStep::close});
  }
  if (const IoError synced = fs.sync(directory)) {
    stopWithRuntimeError(session, synced, {location::writeMetrics, metricsStep::syncDirectory});
  }
}

}  // namespace

void writeMetricsFile(KavzeigRun& run, const std::string& target, std::string_view text) {
  const Handle directory = openTarget(run, target);
  if (directory < 0) return;
  replaceIn(run, directory, text);
  static_cast<void>(run.platform.files.close(directory));
}

}  // namespace kav::viewer
