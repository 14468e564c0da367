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

// Put in front of a line, it files the line at the journal's error level.
inline constexpr std::string_view journalErrorPriority = "<3>";
inline constexpr std::string_view journalWarningPriority = "<4>";
// And at its notice level: worth a look, no error.
inline constexpr std::string_view journalNoticePriority = "<5>";

}  // namespace kav
