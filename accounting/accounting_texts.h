#pragma once

#include <string_view>

// The texts of a counted period, shared by the logger and kavnach.
namespace kav::accounting::text {

// Duration sentence.
inline constexpr std::string_view fullHours = "Das sind glatte ";
inline constexpr std::string_view oneHour = "1 Stunde ";
inline constexpr std::string_view hoursUnit = " Stunden ";
inline constexpr std::string_view hoursAndMinutes = "und ";
inline constexpr std::string_view oneMinute = "1 Minute ";
inline constexpr std::string_view minutesUnit = " Minuten ";
inline constexpr std::string_view sentenceEnd = "!";

// A clock set during the session (0x84 is a-umlaut, 0x81 u-umlaut):
// "Die Uhr wurde während des Betriebs um 3:00.12 Stunden vorgestellt; ...".
inline constexpr std::string_view clockSetOpening = "Die Uhr wurde w\x84hrend des Betriebs um ";
inline constexpr std::string_view clockSetForward =
    " Stunden vorgestellt; gez\x84hlt ist die Zeit, die der Computer lief.";
inline constexpr std::string_view clockSetBack =
    " Stunden zur\x81"
    "ckgestellt; gez\x84hlt ist die Zeit, die der Computer lief.";

// Total line.
inline constexpr std::string_view totalOpening = "Bis jetzt insgesamt ";
inline constexpr std::string_view totalClosing = " Betriebsstunden.";

}  // namespace kav::accounting::text
