#pragma once

#include <string_view>

#include "runtime/program_info.h"

// The texts of kavnach, in code page 437 (0x84 is a-umlaut).
namespace kav::booker::text {

// Compared with the first argument after that is raised to upper case, so it must stay in
// capitals; "lebt" is accepted too.
inline constexpr std::string_view commandSignOfLife = "LEBT";

// The booked switch-off: "Das Ausschalten am 3.1.1995 um 16:00.00 ...".
inline constexpr std::string_view bookedOpening = "Das Ausschalten am ";
inline constexpr std::string_view bookedAt = " um ";
inline constexpr std::string_view bookedClosing = " war nicht gemeldet und wurde nachgebucht.";
// Openings handed to writeDurationSentence: this one for exactly 1 hour or 1 minute.
inline constexpr std::string_view addedOne = "Nachgebucht wird ";
inline constexpr std::string_view addedMany = "Nachgebucht werden ";
// After the booked line when the switch-on's boot left no sign of life.
inline constexpr std::string_view bookedAtSwitchOn =
    "Kein Lebenszeichen seit diesem Einschalten: das Ausschalten ist beim Einschalten gebucht, "
    "mit 0 Stunden.";

// Why nothing was booked.
inline constexpr std::string_view notRunning =
    "Nichts nachzubuchen: Der Computer ist nicht als in Betrieb protokolliert.";
inline constexpr std::string_view switchedOnThisBoot =
    "Nichts nachzubuchen: Der Computer wurde seit dem letzten Start eingeschaltet.";
// Where only the clock put the switch-on in this boot and it reads a time
// before it: the clock or the record is wrong, and which, no one here knows.
inline constexpr std::string_view clockBeforeSwitchOn =
    "Nichts nachzubuchen: Die Uhr zeigt eine Zeit vor dem gespeicherten Einschalten.";
// Also the answer when the file is there but does not decode. Where boot ids decide, the
// switch-off is booked at the switch-on instead.
inline constexpr std::string_view noSignOfLife =
    "Nichts nachzubuchen: Es gibt kein Lebenszeichen (KAVLOR.LEB).";
// The sign must be later than the switch-on and no later than the boot's start.
inline constexpr std::string_view noSignInPeriod =
    "Nichts nachzubuchen: Kein Lebenszeichen zwischen dem Einschalten und dem letzten Start.";

// --help and --version.
inline constexpr ProgramInfo programInfo{
    "kavnach",
    "Aufruf: kavnach [VERZEICHNIS/]\n"
    "        kavnach LEBT [VERZEICHNIS/]\n"
    "        kavnach --help | --version\n"
    "\n"
    "Bucht beim Start ein Ausschalten nach, das nicht gemeldet wurde (Stromausfall,\n"
    "Absturz): steht KAVLOR.DAT noch auf \"in Betrieb\" seit einem Einschalten vor\n"
    "diesem Start, wird das Ausschalten zum letzten Lebenszeichen in KAVLOR.LEB\n"
    "gebucht, mit den Stunden bis dahin. Sonst wird nichts ge\x84ndert.\n"
    "\"LEBT\" schreibt das Lebenszeichen: die Uhrzeit und den Start dieses Betriebs.\n"
    "Die Dateien stehen in VERZEICHNIS/, ohne VERZEICHNIS/ im aktuellen\n"
    "Verzeichnis; das Verzeichnis endet mit \"/\".\n"
    "\n"
    "Mehr: man kavnach\n"};

}  // namespace kav::booker::text
