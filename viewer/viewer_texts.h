#pragma once

#include <string_view>

#include "common/program_info.h"

// The texts of kavzeig, in code page 437 (0x81 is u-umlaut, 0x84
// a-umlaut, 0x9A U-umlaut).
namespace kav::viewer::text {

inline constexpr std::string_view commandStatus = "STAND";
inline constexpr std::string_view commandHistory = "VERLAUF";
inline constexpr std::string_view commandMetrics = "METRIK";

inline constexpr std::string_view invalidParameters =
    " Ung\x81ltige Parameter !!!   ( \"kavzeig --help\" zeigt die richtigen )";

// The status.
inline constexpr std::string_view since = "Der Computer ist seit dem ";
inline constexpr std::string_view afterDate = ", ";
inline constexpr std::string_view running = " in Betrieb.";
inline constexpr std::string_view switchedOff = " ausgeschaltet.";
inline constexpr std::string_view sessionOpening = "Dieser Betrieb dauert bis jetzt ";
inline constexpr std::string_view sessionClosing = " Stunden.";
inline constexpr std::string_view clockBeforeSwitchOn =
    "Die Uhr steht vor dem Einschalten: Dieser Betrieb z\x84hlt 0 Stunden.";
inline constexpr std::string_view withSessionOpening = "Mit diesem Betrieb insgesamt ";
inline constexpr std::string_view hoursClosing = " Betriebsstunden.";

// What the history says beside the record.
inline constexpr std::string_view historyMissing = "Kein Verlauf: KAVLOR.LOG fehlt.";
inline constexpr std::string_view historyUnreadable = "Kein Verlauf: KAVLOR.LOG ist nicht lesbar.";
inline constexpr std::string_view recordBad =
    "Achtung: KAVLOR.DAT ist fehlerhaft; gezeigt wird nur KAVLOR.LOG.";
inline constexpr std::string_view historyEmpty = "Achtung: KAVLOR.LOG hat keinen lesbaren Eintrag.";
inline constexpr std::string_view historyDiffersOpening = "Achtung: Der Verlauf endet mit ";
inline constexpr std::string_view historyDiffersMiddle = " Betriebsstunden, KAVLOR.DAT hat ";
inline constexpr std::string_view historyDiffersClosing = ".";
inline constexpr std::string_view skippedOpening =
    "\x9A"
    "bersprungen: ";
inline constexpr std::string_view skippedOne = " unlesbare Zeile in KAVLOR.LOG.";
inline constexpr std::string_view skippedMany = " unlesbare Zeilen in KAVLOR.LOG.";

// Where the history is not one unbroken story.
inline constexpr std::string_view breaksOpening = "Achtung: ";
inline constexpr std::string_view breaksOne = " Bruch im Verlauf";
inline constexpr std::string_view breaksMany =
    " Br\x81"
    "che im Verlauf";
inline constexpr std::string_view breaksFirstLine = ", zuerst in Zeile ";
inline constexpr std::string_view breakLine = "!! Zeile ";
inline constexpr std::string_view breakDamaged = ": unlesbar";
inline constexpr std::string_view breakNoted =
    ": L\x81"
    "cke, vom Schreiber vermerkt";
inline constexpr std::string_view breakUnexplained = ": folgt nicht auf die Zeile davor";
inline constexpr std::string_view breakAfterRecord = ": nach dem letzten Ereignis von KAVLOR.DAT";
inline constexpr std::string_view breakEndMissing =
    ": danach fehlt das letzte Ereignis von KAVLOR.DAT";

// The history.
inline constexpr std::string_view switchedOnColumn = "Eingeschaltet";
inline constexpr std::string_view switchedOffColumn = "Ausgeschaltet";
inline constexpr std::string_view hoursColumn = "Stunden";
inline constexpr std::string_view endColumn = "Ende";
inline constexpr std::string_view stillRunning = "in Betrieb";
inline constexpr std::string_view endOff = "AUS";
inline constexpr std::string_view endBooked = "NACH";
inline constexpr std::string_view endSuspend = "RUHE";
inline constexpr std::string_view endRunning = "AN";
inline constexpr std::string_view correction = "KORREKTUR: ";
inline constexpr std::string_view created = "NEU: neues Protokoll, ";
inline constexpr std::string_view createdClosing = " Stunden";
inline constexpr std::string_view createdReplaced = ", zuvor ";
inline constexpr std::string_view changedTo = " -> ";
inline constexpr std::string_view changeSeparator = ", ";
inline constexpr std::string_view fieldStatus = "Status ";
inline constexpr std::string_view fieldTime = "Zeit ";
inline constexpr std::string_view fieldDate = "Datum ";
inline constexpr std::string_view fieldTotal = "Stunden ";
inline constexpr std::string_view dayColumn = "Tag";
inline constexpr std::string_view monthColumn = "Monat";
inline constexpr std::string_view yearColumn = "Jahr";
inline constexpr std::string_view sumOpening = "Zusammen ";
inline constexpr std::string_view sumClosing = " Stunden.";

// Lines on standard error about the target of METRIK --ziel=.
inline constexpr std::string_view targetWithoutSlash =
    ": the target must end with \"/\"; kavlor.prom not written";
inline constexpr std::string_view metricsNotWritten = "; kavlor.prom not written";

// --help and --version.
inline constexpr ProgramInfo programInfo{
    "kavzeig",
    "Aufruf: kavzeig [STAND] [--json] [VERZEICHNIS/]\n"
    "        kavzeig VERLAUF [--tag | --monat | --jahr] [--von=JJJJ-MM-TT]\n"
    "                [--bis=JJJJ-MM-TT] [--json | --csv] [VERZEICHNIS/]\n"
    "        kavzeig METRIK [--ziel=ZIEL/] [VERZEICHNIS/]\n"
    "        kavzeig --help | --version\n"
    "\n"
    "Zeigt das Protokoll der Betriebsstunden, ohne etwas zu aendern:\n"
    "\"STAND\" (ohne Wort ebenso): seit wann der Computer laeuft oder aus ist und\n"
    "die Summe der Betriebsstunden. \"VERLAUF\": jeder Betrieb aus KAVLOR.LOG mit\n"
    "Ein- und Ausschalten, Stunden und Ende, dazu Korrekturen; mit --tag, --monat\n"
    "oder --jahr die Summen je Zeitraum, mit --von und --bis nur diese Tage.\n"
    "--json und --csv geben dasselbe maschinenlesbar aus.\n"
    "\"METRIK\": die Werte fuer Prometheus; mit --ziel=ZIEL/ in ZIEL/kavlor.prom,\n"
    "ersetzt in einem Schritt, und nichts, wenn ZIEL/ fehlt.\n"
    "Die Dateien stehen in VERZEICHNIS/, ohne VERZEICHNIS/ im aktuellen\n"
    "Verzeichnis; das Verzeichnis endet mit \"/\".\n"
    "\n"
    "Mehr: man kavzeig\n"};

}  // namespace kav::viewer::text
