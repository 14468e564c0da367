#pragma once

#include <string_view>

// Every text the programs show, in code page 437 (0x81 is u-umlaut,
// 0x84 a-umlaut, 0x8E A-umlaut).
namespace kav::text {

inline constexpr std::string_view invalidParameters =
    " Ung\x81ltige Parameter !!!   ( \"AN\" oder \"AUS\"  +  evtl. Suchweg zu KAVLOR.DAT )";
inline constexpr std::string_view invalidPathWithExample =
    " Ung\x81ltiger Suchweg f\x81r KAVLOR.DAT !!!  ( richtig w\x84re z.B \"C:TOOLS\\START\\\" )";
inline constexpr std::string_view invalidPath = " Ung\x81ltiger Suchweg f\x81r KAVLOR.DAT !!!";
inline constexpr std::string_view dataFileErrorFirst = "Fehler in \"KAVLOR.DAT\" Datei.";
inline constexpr std::string_view dataFileErrorSecond = " Bitte M. Tolverk konsultieren !";
inline constexpr std::string_view notAuthorised =
    "Sie sind nicht berechtigt, diese Daten zu editieren !!!";

}  // namespace kav::text
