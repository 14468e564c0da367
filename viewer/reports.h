#pragma once

#include <string>
#include <string_view>

#include "viewer/model.h"

namespace kav::viewer {

// What goes to standard output: the text in the locale's charset, one
// line after another ending in a line feed; JSON and CSV in UTF-8.
std::string statusReport(KavzeigRun& run);
// VERLAUF, written as the history is read: the memory it takes does not
// grow with the history.
void writeHistoryReport(KavzeigRun& run);

// Code page 437 lines as the terminal shows them; line feeds stay.
std::string inLocale(const Console& console, std::string_view cp437);

}  // namespace kav::viewer
