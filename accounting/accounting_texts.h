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

// Total line.
inline constexpr std::string_view totalOpening = "Bis jetzt insgesamt ";
inline constexpr std::string_view totalClosing = " Betriebsstunden.";

}  // namespace kav::accounting::text
