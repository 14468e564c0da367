#pragma once

#include <cstdint>
#include <string_view>

// The texts of the data-file layer, which all programs share; code page 437
// (0x81 is u-umlaut, 0x84 a-umlaut).
namespace kav::text {

// The answers to the programs' yes-or-no questions, in capitals; a small
// letter counts the same.
inline constexpr std::uint8_t answerYes = 'J';
inline constexpr std::uint8_t answerNo = 'N';

inline constexpr std::string_view invalidPathWithExample =
    " Ung\x81ltiger Suchweg f\x81r KAVLOR.DAT !!!  ( richtig w\x84re z.B \"C:TOOLS\\START\\\" )";
inline constexpr std::string_view invalidPath = " Ung\x81ltiger Suchweg f\x81r KAVLOR.DAT !!!";

// A record the programs cannot work with (kavlor, kavzeig).
inline constexpr std::string_view dataFileErrorFirst = "Fehler in \"KAVLOR.DAT\" Datei.";
inline constexpr std::string_view dataFileErrorSecond = " Bitte M. Tolverk konsultieren !";

}  // namespace kav::text
