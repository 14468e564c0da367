#pragma once

#include <cstdint>
#include <string_view>

namespace kav {

// Where a stream of output ends up, as far as the programs care: a terminal
// needs CR LF while the console is in raw mode, and the journal reads a
// priority in front of a line.
enum class OutputTarget : std::uint8_t { other, terminal, journal };

// The target of file descriptor `fd`. journalStream is the value of
// JOURNAL_STREAM (null when unset): "device:inode" of the stream the service
// manager connected to the journal; it counts only when fd is that stream,
// since the variable is inherited by processes whose output goes elsewhere.
OutputTarget outputTargetOf(int fd, const char* journalStream);
// True when fd is the stream that journalStream names; without the
// variable no system call is made.
bool isJournalStream(int fd, const char* journalStream);
// The target of this process's standard output.
OutputTarget standardOutputTarget();

// How much a line matters to whoever reads the journal: an error, a
// warning beside a run that goes on, or a notice worth a look.
enum class Priority : std::uint8_t { error, warning, notice };

// What a line at `priority` begins with on `target`: on the journal the
// prefix that files it at that level ("<3>", "<4>", "<5>"), anywhere else
// nothing. Every line of the programs asks here.
std::string_view linePrefix(OutputTarget target, Priority priority);

}  // namespace kav
