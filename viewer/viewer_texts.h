/*
 * Holds the German wording of the command line tool: command words, complaints about the command
 * line, the status, history and break lines, and the help pages. A sentence that carries values is
 * cut into pieces, and the quotes, blanks and punctuation around a value sit at the cut ends, so
 * the pieces join without adding any. The bytes are code page 437 and need a conversion such as
 * inLocale before a terminal or UTF-8 output can take them. Until then one byte is one character,
 * so size() gives the width for padding; after a conversion to UTF-8 an umlaut counts as two
 * bytes.
 */
#pragma once

#include <string_view>

#include "runtime/program_info.h"

// The texts of kavzeig, in code page 437 (0x81 is u-umlaut, 0x84
// a-umlaut, 0x94 o-umlaut, 0x9A U-umlaut, 0xE1 sharp s).
namespace kav::viewer::text {

// The help accepts a command in any mix of upper and lower case, so a typed word has to be folded
// to capitals before it is compared with these three. The same words are spelled out again in
// unknownCommandClosing and in the help pages; renaming one means changing it there too.
inline constexpr std::string_view commandStatus = "STAND";
inline constexpr std::string_view commandHistory = "VERLAUF";
inline constexpr std::string_view commandMetrics = "METRIK";

// What is wrong with a command line, on standard error after "kavzeig: ".
inline constexpr std::string_view unknownCommandOpening = "Unbekannter Befehl \"";
// Starts with the quote that unknownCommandOpening left open. It also mentions the slash because
// that is what marks a word as a directory: a directory typed without it can look like a command.
inline constexpr std::string_view unknownCommandClosing =
    "\": STAND, VERLAUF oder METRIK; ein Verzeichnis endet mit \"/\" (\"kavzeig --help\" zeigt "
    "alles).";
// Closed by quoteClosing, whose first character is the matching quote: Unbekannte Option "--xyz"
// ("kavzeig --help" zeigt die Optionen).
inline constexpr std::string_view unknownOptionOpening = "Unbekannte Option \"";
inline constexpr std::string_view quoteClosing = "\" (\"kavzeig --help\" zeigt die Optionen).";
inline constexpr std::string_view missingValueOpening = "Der Option \"";
inline constexpr std::string_view missingValueClosing = "\" fehlt ihr Wert.";
// The complaint covers days the calendar lacks, such as 31.02.2026, and names both accepted
// spellings. The help promises the same two, with leading zeros optional, so the three places must
// agree.
inline constexpr std::string_view badDateOpening = "Kein Tag des Kalenders: \"";
inline constexpr std::string_view badDateClosing = "\" (ein Tag wie 24.12.2026 oder 2026-12-24).";
inline constexpr std::string_view noSlashOpening = "Das Verzeichnis \"";
inline constexpr std::string_view noSlashClosing = "\" endet nicht mit \"/\".";
// Output form (--json, --csv) and grouping (--tag, --monat, --jahr) may each be chosen once. The
// text between the quotes is the second choice, the one that clashes with an earlier option.
inline constexpr std::string_view twiceOpening = "Nur eine Form und eine Gruppierung: \"";
inline constexpr std::string_view twiceClosing = "\" ist die zweite.";
inline constexpr std::string_view notForCommand =
    "Diese Optionen geh\x94ren zu einem anderen Befehl (\"kavzeig --help\" zeigt, welche wozu).";
// A whole sentence without a value. Both days belong to the period, so --von and --bis on the same
// day are a valid period of one day; only an earlier --bis is backwards.
inline constexpr std::string_view periodBackwards =
    "Der Zeitraum endet vor seinem Anfang: --bis liegt vor --von.";

// The status.
inline constexpr std::string_view since = "Der Computer ist seit dem ";
// Stands between date and time, after which either running or switchedOff ends the sentence: "Der
// Computer ist seit dem 24.12.2026, 08:15 in Betrieb."
inline constexpr std::string_view afterDate = ", ";
inline constexpr std::string_view running = " in Betrieb.";
inline constexpr std::string_view switchedOff = " ausgeschaltet.";
inline constexpr std::string_view sessionOpening = "Dieser Betrieb dauert bis jetzt ";
inline constexpr std::string_view sessionClosing = " Stunden.";
// For a clock that reads earlier than the switch-on, where the difference would be negative. The
// session then counts 0 hours, so the total with this session equals the recorded total. The JSON
// status reports the same case as clock_before_switch_on.
inline constexpr std::string_view clockBeforeSwitchOn =
    "Die Uhr steht vor dem Einschalten: Dieser Betrieb z\x84hlt 0 Stunden.";
inline constexpr std::string_view withSessionOpening = "Mit diesem Betrieb insgesamt ";
inline constexpr std::string_view hoursClosing = " Betriebsstunden.";

// What the history says beside the record.
inline constexpr std::string_view historyMissing = "Kein Verlauf: KAVLOR.LOG fehlt.";
inline constexpr std::string_view historyUnreadable = "Kein Verlauf: KAVLOR.LOG ist nicht lesbar.";
// A faulty record does not suppress the history: the log is still shown, and the help gives return
// value 3 for it, whereas a missing or unreadable log gives 9.
inline constexpr std::string_view recordBad =
    "Achtung: KAVLOR.DAT ist fehlerhaft; gezeigt wird nur KAVLOR.LOG.";
inline constexpr std::string_view historyEmpty = "Achtung: KAVLOR.LOG hat keinen lesbaren Eintrag.";
// With 1200 hours at the end of the log and 1250 in the record, the pieces give "Achtung: Der
// Verlauf endet mit 1200 Betriebsstunden, KAVLOR.DAT hat 1250." The help counts such a mismatch
// under return value 8.
inline constexpr std::string_view historyDiffersOpening = "Achtung: Der Verlauf endet mit ";
inline constexpr std::string_view historyDiffersMiddle = " Betriebsstunden, KAVLOR.DAT hat ";
inline constexpr std::string_view historyDiffersClosing = ".";
// The literal is split because a hex escape takes in as many hex digits as follow. Written in one
// piece, the b and e of the next word would join \x9A and make a value too large for a char.
// Escapes are resolved before neighbouring literals are joined, so the split keeps the byte
// intact. The same holds wherever an escape comes before a letter from a to f, as in "Br\x81"
// "che"; before r, h, n or u no split is needed.
inline constexpr std::string_view skippedOpening =
    "\x9A"
    "bersprungen: ";
inline constexpr std::string_view skippedOne = " unlesbare Zeile in KAVLOR.LOG.";
inline constexpr std::string_view skippedMany = " unlesbare Zeilen in KAVLOR.LOG.";

// Where the history is not one unbroken story.
inline constexpr std::string_view breaksOpening = "Achtung: ";
// Singular and plural differ in the noun, so the count picks the piece: 1 takes breaksOne, other
// counts breaksMany. breaksFirstLine brings its own comma and can follow either, as in "Achtung: 3
// Br\x81che im Verlauf, zuerst in Zeile 17".
inline constexpr std::string_view breaksOne = " Bruch im Verlauf";
inline constexpr std::string_view breaksMany =
    " Br\x81"
    "che im Verlauf";
inline constexpr std::string_view breaksFirstLine = ", zuerst in Zeile ";
// Followed by the line number and one of the reasons below, each starting with its own colon: "!!
// Zeile 17: unlesbar".
inline constexpr std::string_view breakLine = "!! Zeile ";
inline constexpr std::string_view breakDamaged = ": unlesbar";
inline constexpr std::string_view breakNoted =
    ": L\x81"
    "cke, vom Schreiber vermerkt";
inline constexpr std::string_view breakUnexplained = ": folgt nicht auf die Zeile davor";
inline constexpr std::string_view breakAfterRecord = ": nach dem letzten Ereignis von KAVLOR.DAT";
// Unlike the other reasons, this one is about what comes after the named line: the log stops there
// although the record has a later event.
inline constexpr std::string_view breakEndMissing =
    ": danach fehlt das letzte Ereignis von KAVLOR.DAT";

// The history.
inline constexpr std::string_view switchedOnColumn = "Eingeschaltet";
inline constexpr std::string_view switchedOffColumn = "Ausgeschaltet";
inline constexpr std::string_view hoursColumn = "Stunden";
inline constexpr std::string_view endColumn = "Ende";
inline constexpr std::string_view stillRunning = "in Betrieb";
// Short words for the Ende column. In JSON the same four ends are off, booked, suspend and
// running, in the order of these constants; the help for VERLAUF lists both sets, so a new end
// needs an entry in each.
inline constexpr std::string_view endOff = "AUS";
inline constexpr std::string_view endBooked = "NACH";
inline constexpr std::string_view endSuspend = "RUHE";
inline constexpr std::string_view endRunning = "AN";
// Followed by the changed fields, each as name, old value, changedTo and new value, with
// changeSeparator between them: "KORREKTUR: Status a -> l, Stunden 100 -> 120". The field names
// end in a blank for this reason, unlike the column heads.
inline constexpr std::string_view correction = "KORREKTUR: ";
inline constexpr std::string_view created = "NEU: neues Protokoll, ";
inline constexpr std::string_view createdClosing = " Stunden";
// Carries its own leading comma, so it can be left out when the new record replaced no known
// total.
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
// Under the list: what the rows add up to, and the totals around them.
inline constexpr std::string_view sumOpening = "Zusammen ";
// The list has one sentence for both sums. In an unbroken history they account for the step
// between the totals below: 100 hours before, 12 of running and 3 of correction give 115 after.
inline constexpr std::string_view sumSessions = " Stunden Betrieb und ";
inline constexpr std::string_view sumCorrections = " Stunden Korrektur.";
inline constexpr std::string_view totalsOpening = "Stand vorher ";
inline constexpr std::string_view totalsMiddle = ", nachher ";
inline constexpr std::string_view totalsClosing = " Betriebsstunden.";
inline constexpr std::string_view totalsClosingRunning = " Betriebsstunden mit diesem Betrieb.";
inline constexpr std::string_view periodOpening = "Zeitraum: ";
// Neither this nor periodTo starts with a blank, so each can directly follow periodOpening when
// only one bound is given; with both, a blank has to be put between them.
inline constexpr std::string_view periodFrom = "ab ";
inline constexpr std::string_view periodTo = "bis ";
// The list and the sums treat the edge of a period differently, and these two endings say which
// applies. A session from 22:00 to 02:00, with the period set to its first day, stands in the list
// with its full 4 hours, but gives the sums only the 2 hours before midnight.
inline constexpr std::string_view periodWholeSessions = "; jeder Betrieb, der hineinreicht, ganz.";
inline constexpr std::string_view periodPartsOnly = "; nur die Stunden darin.";
// Under the sums.
inline constexpr std::string_view sumSessionsOnly = " Stunden Betrieb.";
// Grouped sums hold running time alone. Corrections therefore get a sentence of their own, which
// says that they are in none of the rows.
inline constexpr std::string_view correctionsOpening = "Dazu Korrekturen: ";
inline constexpr std::string_view correctionsClosing = " Stunden, in keiner Summe.";

// Lines on standard error about the target of METRIK --ziel=.
inline constexpr std::string_view targetWithoutSlash =
    ": the target must end with \"/\"; kavlor.prom not written";
// Starts with a semicolon because it is added to the end of another message, while
// targetWithoutSlash starts with a colon and follows the name it complains about.
inline constexpr std::string_view metricsNotWritten = "; kavlor.prom not written";

// --help and --version; --help after a command tells of that command.
inline constexpr ProgramInfo programInfo{
    "kavzeig",
    "Aufruf: kavzeig [STAND] [--json] [VERZEICHNIS/]\n"
    "        kavzeig VERLAUF [--tag | --monat | --jahr] [--von=TAG] [--bis=TAG]\n"
    "                [--json | --csv] [VERZEICHNIS/]\n"
    "        kavzeig METRIK [--ziel=ZIEL/] [VERZEICHNIS/]\n"
    "        kavzeig [BEFEHL] --help\n"
    "        kavzeig --version\n"
    "\n"
    "Zeigt das Protokoll der Betriebsstunden, ohne etwas zu \x84ndern.\n"
    "\n"
    "Befehle (in beliebiger Schreibung):\n"
    "  STAND    auch ohne Befehl: seit wann der Computer l\x84uft oder aus ist, die\n"
    "           Summe der Betriebsstunden und der laufende Betrieb\n"
    "  VERLAUF  jeder Betrieb aus KAVLOR.LOG mit Ein- und Ausschalten, Stunden und\n"
    "           Ende, dazu Korrekturen und neue Protokolle\n"
    "  METRIK   die Werte f\x81r Prometheus\n"
    "\"kavzeig BEFEHL --help\" zeigt die Felder des Befehls.\n"
    "\n"
    "Optionen (vor oder nach den W\x94rtern; \"--\" beendet sie):\n"
    "  --json                 STAND und VERLAUF als JSON\n"
    "  --csv                  VERLAUF als CSV\n"
    "  --tag, --monat, --jahr VERLAUF: die Summen je Tag, Monat oder Jahr\n"
    "  --von=TAG, --bis=TAG   VERLAUF: nur diese Tage, beide eingeschlossen; TAG\n"
    "                         wie 24.12.2026 oder 2026-12-24, Nullen nach Wahl\n"
    "  --ziel=ZIEL/           METRIK: nach ZIEL/kavlor.prom statt ausgeben\n"
    "  --help, --version      diese Hilfe, die Version\n"
    "Die Dateien stehen in VERZEICHNIS/, ohne VERZEICHNIS/ im aktuellen\n"
    "Verzeichnis; das Verzeichnis endet mit \"/\".\n"
    "\n"
    "R\x81"
    "ckgabewerte:\n"
    "  0      gezeigt; METRIK --ziel= auch, wenn ZIEL/ fehlt\n"
    "  2      KAVLOR.DAT fehlt, oder die Befehlszeile passt nicht (eine Zeile\n"
    "         auf der Standardfehlerausgabe sagt, was)\n"
    "  3      der Status in KAVLOR.DAT ist weder a noch l (VERLAUF: oder der\n"
    "         Monat ist falsch; der Verlauf wird trotzdem gezeigt)\n"
    "  8      VERLAUF: der Verlauf ist nicht ganz (ein Bruch, eine unlesbare\n"
    "         Zeile, oder er endet nicht wie KAVLOR.DAT)\n"
    "  9      VERLAUF: KAVLOR.LOG fehlt oder ist nicht lesbar\n"
    "  201    ein Wert in KAVLOR.DAT liegt au\xE1"
    "erhalb seines Bereichs\n"
    "  255    abgebrochen (Strg-C, SIGINT, SIGTERM)\n"
    "  sonst  ein Dateifehler: die Zeile \"Runtime error NNN\"\n"
    "\n"
    "Mehr: man kavzeig\n"};
// The field names and format_version 1 describe the JSON that scripts read, so a change to that
// output has to be made here as well. total_hours is the recorded sum alone;
// total_with_session_hours adds the running session, so the two differ only while the computer
// runs.
inline constexpr std::string_view statusUsage =
    "Aufruf: kavzeig [STAND] [--json] [VERZEICHNIS/]\n"
    "\n"
    "Seit wann der Computer l\x84uft oder aus ist und die Summe der Betriebsstunden\n"
    "in KAVLOR.DAT; solange er l\x84uft, auch dieser Betrieb, wie \"kavlor AUS\" ihn\n"
    "jetzt z\x84hlen w\x81rde.\n"
    "\n"
    "Felder von --json:\n"
    "  format_version, now             die Form (1) und die Zeit der Abfrage\n"
    "  running, status                 l\x84uft er; der Status aus KAVLOR.DAT\n"
    "  last_event                      Zeit und Datum in KAVLOR.DAT\n"
    "  total_hours                     die Summe in KAVLOR.DAT\n"
    "  session_hours                   der laufende Betrieb (null, wenn aus)\n"
    "  clock_before_switch_on          die Uhr steht vor dem Einschalten\n"
    "  total_with_session_hours        die Summe mit dem laufenden Betrieb\n"
    "  history                         present, access, lines, skipped_lines,\n"
    "                                  breaks, break_lines, last_total_hours,\n"
    "                                  agrees_with_record\n"
    "Zeiten in ISO 8601 mit ihrem Abstand zu UTC, Stunden mit 4 Dezimalen.\n"
    "R\x81"
    "ckgabewerte: \"kavzeig --help\". Mehr: man kavzeig\n";
// The history JSON has its own format_version, 2, counted apart from the 1 of the status. With a
// grouping, entries gives way to grouping and sums, and CSV shrinks to period and hours. Hours use
// a point as decimal sign in these forms, whatever the language of the screen texts.
inline constexpr std::string_view historyUsage =
    "Aufruf: kavzeig VERLAUF [--tag | --monat | --jahr] [--von=TAG] [--bis=TAG]\n"
    "                [--json | --csv] [VERZEICHNIS/]\n"
    "\n"
    "Jeder Betrieb aus KAVLOR.LOG: Ein- und Ausschalten, Stunden und Ende (AUS,\n"
    "RUHE, NACH, AN f\x81r den laufenden), dazu Korrekturen (KORREKTUR) und neue\n"
    "Protokolle (NEU). Darunter: Betrieb und Korrekturen zusammen und der Stand\n"
    "vorher und nachher. Mit --tag, --monat oder --jahr die Summen je Zeitraum,\n"
    "eine Sitzung \x81"
    "ber Mitternacht geteilt; mit --von und --bis nur diese Tage\n"
    "(TAG wie 24.12.2026 oder 2026-12-24).\n"
    "\n"
    "Felder von --json: format_version (2), now, from, to, entries (oder\n"
    "grouping und sums mit period und hours), session_hours_sum,\n"
    "correction_hours_sum, total_hours_before, total_hours_after, history.\n"
    "  ein Eintrag  type (session, edit, new, break), total_hours (die Summe\n"
    "               danach; nicht bei break)\n"
    "  session      switched_on, switched_off, hours, end (off, suspend, booked,\n"
    "               running), boot_id\n"
    "  edit         time, changes (field, old, new), uid, user\n"
    "  new          time, status, replaced_total_hours\n"
    "  break        line, kind, ended_with_hours, starts_from_hours\n"
    "Spalten von --csv: type, time, switched_on, switched_off, hours, end,\n"
    "boot_id, total_hours, changes; mit Summen period, hours.\n"
    "Zeiten in ISO 8601 mit ihrem Abstand zu UTC, Stunden mit 4 Dezimalen und\n"
    "einem Punkt. R\x81"
    "ckgabewerte: \"kavzeig --help\". Mehr: man kavzeig\n";
// Replacing kavlor.prom in one step keeps a collector from reading a half-written file. A missing
// target directory is no failure: nothing is written and, as the general help says, the return
// value stays 0.
inline constexpr std::string_view metricsUsage =
    "Aufruf: kavzeig METRIK [--ziel=ZIEL/] [VERZEICHNIS/]\n"
    "\n"
    "Die Werte f\x81r Prometheus im Textformat des node exporter. Mit --ziel=ZIEL/\n"
    "nichts auf der Standardausgabe, sondern ZIEL/kavlor.prom, in einem Schritt\n"
    "ersetzt; fehlt ZIEL/, geschieht nichts. Das Verzeichnis endet mit \"/\".\n"
    "Die Reihen und ihre Bedeutung: man kavzeig (METRIK).\n"
    "R\x81"
    "ckgabewerte: \"kavzeig --help\".\n";

}  // namespace kav::viewer::text
