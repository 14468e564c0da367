#pragma once

#include <string_view>

// The texts of kavinit, in code page 437.
namespace kav::creator::text {

inline constexpr std::string_view createQuestionStart = "Soll die Datei ";
inline constexpr std::string_view createQuestionEnd = "KAVLOR.DAT erzeugt werden ? (J/N) ";
inline constexpr std::string_view newPathRequest =
    "Bitte geben Sie einen neuen Pfad ( z.B. C:\\START\\ ) ein:";

}  // namespace kav::creator::text
