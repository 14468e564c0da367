#include "viewer/metrics.h"

#include <cstdio>
#include <span>
#include <utility>

#include "common/data_file_names.h"
#include "common/data_file_writes.h"
#include "common/data_files.h"
#include "common/data_lock.h"
#include "common/error_locations.h"
#include "common/program_end.h"

namespace kav::viewer {

namespace {

using Handle = FileSystem::Handle;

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

}  // namespace

std::string metricsText(const KavzeigRun& run) {
  std::string out;
  metric(out, "kavlor_operating_seconds_total", "counter",
         "Operating time logged in KAVLOR.DAT, the running session so far included.",
         number((run.totalHours + run.sessionHours) * 3600.0));
  metric(out, "kavlor_running", "gauge", "1 while the log says the computer is running, else 0.",
         run.running ? "1" : "0");
  metric(out, "kavlor_last_event_timestamp_seconds", "gauge",
         "Time of the last switch-on or switch-off in KAVLOR.DAT, in seconds since 1970.",
         std::to_string(run.lastEvent.instant));
  if (run.signOfLife) {
    metric(out, "kavlor_last_sign_of_life_timestamp_seconds", "gauge",
           "Time of the last sign of life in KAVLOR.LEB, in seconds since 1970.",
           std::to_string(instantOf(*run.signOfLife)));
  }
  if (run.history.present) {
    std::size_t booked = 0;
    for (const LoggedEvent& event : run.history.events) {
      if (event.kind() == HistoryEvent::booked) ++booked;
    }
    metric(out, "kavlor_booked_switch_offs_total", "counter",
           "Switch-offs booked after a power cut or crash, as KAVLOR.LOG counts them.",
           std::to_string(booked));
  }
  return out;
}

namespace {

// Writes `text` into the new temporary `file`, readable by the exporter
// whatever the umask, synced, and closes it.
IoError fillAndClose(FileSystem& fs, Handle directory, const std::string& temporary, Handle file,
                     std::string_view text) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::size_t written = 0;
  IoError error = fs.writeAt(file, 0, bytes, written);
  std::uint16_t step = metricsStep::write;
  if (error == ioOk && written != bytes.size()) {
    error = ioerr::shortWrite;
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
  IoError closed = fs.close(file);
  if (error == ioOk && closed != ioOk) {
    error = std::move(closed);
    step = metricsStep::close;
  }
  return std::move(error).at(step);
}

}  // namespace

void writeMetricsFile(KavzeigRun& run, const std::string& target, std::string_view text) {
  Session& session = run.session;
  // The directory and its lock as the data files have them: one writer at
  // a time for the temporary name.
  DataFiles place(session, target);
  if (place.open()) {
    return;
  }
  takeLock(place, location::writeMetrics);
  FileSystem& fs = place.fileSystem();
  const Handle directory = place.directory();
  const std::string name = fileOf(formFileName(target, metricsFileName));
  const std::string temporary = temporaryFor(name);
  const auto stop = [&](IoError error, std::uint16_t step) {
    static_cast<void>(fs.remove(directory, temporary));
    stopWithRuntimeError(session, error, {location::writeMetrics, step});
  };
  // Left by a killed run; under the lock nobody else writes it.
  Entry leftover;
  if (const IoError error = fs.find(directory, temporary, leftover)) {
    stop(error, metricsStep::find);
  }
  if (leftover.status.exists) {
    static_cast<void>(fs.remove(directory, leftover.name));
  }
  Handle file = -1;
  if (const IoError error = fs.createFile(directory, temporary, 0644, file)) {
    stop(error, metricsStep::create);
  }
  IoError failure = fillAndClose(fs, directory, temporary, file, text);
  IoError& error = failure;
  std::uint16_t& step = failure.step;
  if (error == ioOk) {
    error = fs.rename(directory, temporary, name);
    step = metricsStep::rename;
  }
  if (error != ioOk) {
    stop(error, step);
  }
  if (const IoError synced = fs.sync(directory)) {
    stopWithRuntimeError(session, synced, {location::writeMetrics, metricsStep::syncDirectory});
  }
}

}  // namespace kav::viewer
