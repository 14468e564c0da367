/*
 * Holds the wording kavinit shows: the question before the files are created, the request for
 * another path, and the answers to --help and --version.
 */
#pragma once

#include <string_view>

#include "runtime/program_info.h"

// The texts of kavinit, in code page 437.
namespace kav::creator::text {

// The data path is written between the two parts. The second part starts with the file name and no
// space, so "/log/" reads as "/log/KAVLOR.DAT".
inline constexpr std::string_view createQuestionStart = "Soll die Datei ";
inline constexpr std::string_view createQuestionEnd = "KAVLOR.DAT erzeugt werden ? (J/N) ";
inline constexpr std::string_view newPathRequest =
    "Bitte geben Sie einen neuen Pfad ( z.B. C:\\START\\ ) ein:";

// --help and --version.
inline constexpr ProgramInfo programInfo{
    "kavinit",
    "Aufruf: kavinit [VERZEICHNIS/]\n"
    "        kavinit --help | --version\n"
    "\n"
    "Legt nach einer Frage ein neues Protokoll an: KAVLOR.DAT und KAVLOR.BAK\n"
    "in VERZEICHNIS/ mit Datum und Uhrzeit des Aufrufs, Status \"a\" (Computer\n"
    "in Betrieb) und 0 Betriebsstunden. Vorhandene Dateien werden ersetzt.\n"
    "Ohne VERZEICHNIS/ gilt das aktuelle Verzeichnis; das Verzeichnis endet\n"
    "mit \"/\".\n"
    "\n"
    "Mehr: man kavinit\n"};

}  // namespace kav::creator::text
