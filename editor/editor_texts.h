/*
 * Supplies the German wording that kavedit.cpp puts on the screen, from the access refusal to the
 * question before an overwrite, as constants without logic. The edit prompts double as data:
 * promptBeyondValue copies their characters back where a long entry has run over them, so their
 * layout has to match edit_screen::valueColumn.
 */
#pragma once

#include <string_view>

#include "runtime/program_info.h"

// The editor's own screen texts, in code page 437 (0x84 is a-umlaut,
// 0x8E A-umlaut). Every prompt has its colon in column 18 and a blank in
// column 19, so entries and values start in column 20.
namespace kav::editor::text {

inline constexpr std::string_view notAuthorised =
    "Sie sind nicht berechtigt, diese Daten zu editieren !!!";

inline constexpr std::string_view title = "Daten der Datei KAVLOR.DAT editieren.";
inline constexpr std::string_view titleRule = "-------------------------------------";

inline constexpr std::string_view statusLabel = "  Status         : ";
inline constexpr std::string_view timeLabel = "  Zeit           : ";
inline constexpr std::string_view dateLabel = "  Datum          : ";
inline constexpr std::string_view hoursLabel = "  Betriebsstunden: ";

inline constexpr std::string_view passHeader =
    "Bitte neue Eingaben.   (ENTER => keine \x8E"
    "nderung)";

// applyEntry stores the first character typed, whatever it is, so the two letters named here are a
// hint and not a check.
inline constexpr std::string_view statusPrompt =
    "  Status         :       (a: Computer l\x84uft, l: Computer wurde ausgeschaltet.)";
// The blanks after the colon reach to column 29 and wipe the value an earlier pass left there.
inline constexpr std::string_view hourPrompt = "  Zeit:       Std:           ";
inline constexpr std::string_view minutePrompt = "              Min:           ";
inline constexpr std::string_view secondPrompt = "              Sek:           ";
inline constexpr std::string_view dayPrompt = "  Datum:      Tag:           ";
inline constexpr std::string_view monthPrompt = "            Monat:           ";
inline constexpr std::string_view yearPrompt = "             Jahr:           ";
// With 100 stored, the entry +5 gives 105 and the entry 5 gives 5.
inline constexpr std::string_view hoursPrompt =
    "  Betriebsstunden:              (+ [Wert], - [Wert] oder neuen Wert eingeben.)";

// editPass takes Enter alone as consent; any other key, not just N, starts another pass over the
// values as edited so far.
inline constexpr std::string_view question =
    "Sind Sie mit den \x8E"
    "nderungen zufrieden ? ( \"N\" oder ENTER, wenn Ja.)";

// --help and --version.
inline constexpr ProgramInfo programInfo{
    "kavedit",
    "Aufruf: kavedit [VERZEICHNIS/]\n"
    "        kavedit --help | --version\n"
    "\n"
    "Zeigt den Satz in VERZEICHNIS/KAVLOR.DAT und fragt jedes Feld neu ab:\n"
    "Status, Zeit, Datum und Betriebsstunden. Das Programm beginnt erst nach\n"
    "der richtigen Zugangstaste. Ohne VERZEICHNIS/ gilt das aktuelle\n"
    "Verzeichnis; das Verzeichnis endet mit \"/\".\n"
    "\n"
    "Mehr: man kavedit\n"};

// When KAVLOR.DAT was changed by another run while the editor was open.
inline constexpr std::string_view changedMeanwhile =
    " KAVLOR.DAT wurde inzwischen von einem anderen Programm ge\x84ndert !!!";
// Enter does not count as yes here: confirmOverwrite repeats this line until J or N is pressed, in
// either case.
inline constexpr std::string_view overwriteQuestion =
    "Sollen Ihre \x8E"
    "nderungen trotzdem gespeichert werden ? (J/N)";
inline constexpr std::string_view editsDropped =
    "Ihre \x8E"
    "nderungen wurden nicht gespeichert.";

}  // namespace kav::editor::text
