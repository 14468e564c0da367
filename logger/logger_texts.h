/*
 * Supplies the command words and the German wording of a logger run, for its report, the clock
 * dialog and the help text. Many constants are fragments that code joins with numbers, so their
 * leading and trailing blanks belong to the finished sentence.
 */
#pragma once

#include <string_view>

#include "runtime/program_info.h"
#include "runtime/texts.h"

// The logger's own texts, code page 437 (0x81 is u-umlaut).
namespace kav::logger::text {

// run compares these with the typed word after toUpperAscii, so they have to stay in capitals; a
// typed "an" matches as well.
inline constexpr std::string_view commandOn = "AN";
inline constexpr std::string_view commandOff = "AUS";

inline constexpr std::string_view invalidParameters =
    " Ung\x81ltige Parameter !!!   ( \"AN\" oder \"AUS\"  +  evtl. Suchweg zu KAVLOR.DAT )";
using kav::text::dataFileErrorFirst;
using kav::text::dataFileErrorSecond;

// Report lines.
inline constexpr std::string_view alreadyRunningSince = "Der Computer ist bereits seit ";
inline constexpr std::string_view lastRunningAt = "Der Computer war zum letzten mal um ";
inline constexpr std::string_view wasRunningSince = "Der Computer war seit ";
inline constexpr std::string_view sinceDate = "dem ";
inline constexpr std::string_view afterSinceDate = ", ";
inline constexpr std::string_view onDate = " am ";
inline constexpr std::string_view inOperation = " in Betrieb.";

// Openings of the duration sentence.
inline constexpr std::string_view onlyJustOne = "Das ist erst ";
// German changes the verb with the number, so the Many forms say "sind" where the One forms say
// "ist".
inline constexpr std::string_view onlyJustMany = "Das sind erst ";
inline constexpr std::string_view merelyOne = "Das ist nur ";
inline constexpr std::string_view merelyMany = "Das sind nur ";

// Clock dialog.
inline constexpr std::string_view clockQuestion = "Ist es jetzt wirklich: ";
// askClockCorrect puts the time before this and the date after it.
inline constexpr std::string_view clockQuestionDate = " am ";
inline constexpr std::string_view clockQuestionEnd = " ?";
inline constexpr std::string_view answerPrompt = "Geben Sie \"J\" oder \"N\" ein: ";
inline constexpr std::string_view enterDateAndTime =
    "Bitte geben Sie das aktuelle Datum und die aktuelle Zeit ein.";
// parseDateEntry also takes single digits and a four-digit year, as in 3.1.1995; years from 2000
// on need all four digits.
inline constexpr std::string_view datePrompt = "Neues Datum (TT.MM.JJ): ";
// askUntilParsed prompts again after this line; an empty entry is the way out and keeps the date.
inline constexpr std::string_view invalidDate = "Ung\x81ltige Datumsangabe !";
// Minutes and seconds may be left off, and hundredths may follow the seconds after a comma, as in
// 14.05.30,75.
inline constexpr std::string_view timePrompt = "Neue Uhrzeit (HH.MM.SS): ";
inline constexpr std::string_view invalidTime = "Ung\x81ltige Zeitangabe !";

// --help and --version.
inline constexpr ProgramInfo programInfo{
    "kavlor",
    "Aufruf: kavlor AN [VERZEICHNIS/]\n"
    "        kavlor AUS [VERZEICHNIS/]\n"
    "        kavlor --help | --version\n"
    "\n"
    "Protokolliert die Betriebsstunden dieses Computers: \"AN\" nach dem\n"
    "Einschalten, \"AUS\" vor dem Ausschalten. Meldet, seit wann und wie lange\n"
    "der Computer in Betrieb ist oder war, und die Summe der Betriebsstunden.\n"
    "Die Daten stehen in VERZEICHNIS/KAVLOR.DAT und KAVLOR.BAK, ohne\n"
    "VERZEICHNIS/ im aktuellen Verzeichnis; das Verzeichnis endet mit \"/\".\n"
    "\n"
    "Mehr: man kavlor\n"};

}  // namespace kav::logger::text
