/*
 * Sorts the G-code lines the link sends into the kinds its pacing and heating state watch for:
 * long silent commands, heating waits and what ends them, heater targets and tool changes. Each
 * check trims the line and matches it against a case-insensitive regular expression anchored at
 * its start, built once as a function static. heaterOf and targetSetBy both parse the line through
 * heaterWords.
 */
#include "kvCommandLines.h"

#include <QRegularExpression>

namespace Kv {
namespace CommandLines {

namespace {

// Trimming first lets leading blanks through, so the "^" in each pattern anchors at the command
// itself.
bool startsWithWord(const QRegularExpression &pWords, const QString &pLine)
{
    return pWords.match(pLine.trimmed()).hasMatch();
}

} // namespace

bool keepsSilent(const QString &pLine)
{
    // The (?![0-9]) lookahead stops a short code from matching a longer one, so "M1" matches "M1
    // S5" but not "M104".
    static const QRegularExpression tBlocking(
        QStringLiteral("^(M0|M1|M48|M109|M116|M190|M191|M226|M303|M400|M600|M701|M702|G4|G12|"
                       "G28|G29|G30|G33|G34|G35|G76|G80)(?![0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    return startsWithWord(tBlocking, pLine);
}

bool isHeatingWait(const QString &pLine)
{
    static const QRegularExpression tWait(QStringLiteral("^(M109|M116|M190|M191)(?![0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    return startsWithWord(tWait, pLine);
}

bool endsHeatingWait(const QString &pLine)
{
    static const QRegularExpression tEnd(
        QStringLiteral("^M108(?![0-9])"), QRegularExpression::CaseInsensitiveOption);
    return startsWithWord(tEnd, pLine);
}

namespace {

// The words of a heater command: its heater, and its S and R values.
struct HeaterWords
{
    int heater = HeaterTarget::Bed;
    std::optional<float> s;
    std::optional<float> r;
};

std::optional<HeaterWords> heaterWords(const QString &pLine)
{
    // Capture 2 stops at ";", so words in a trailing comment are never read.
    static const QRegularExpression tHeater(
        QStringLiteral("^(M104|M109|M140|M190)(?![0-9])([^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    // A letter and its number; the letter follows a blank or the number before it.
    static const QRegularExpression tWord(
        QStringLiteral("(?:^|\\s|(?<=\\d))([SRT])\\s*([-+]?\\d*\\.?\\d+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch tLine = tHeater.match(pLine.trimmed());
    if (!tLine.hasMatch()) {
        return std::nullopt;
    }
    // M140 and M190 end in 0 and M104 and M109 do not, so the last digit tells the bed from an
    // extruder.
    const bool tBed = tLine.captured(1).endsWith(QLatin1Char('0'));
    HeaterWords tWords;
    tWords.heater = tBed ? HeaterTarget::Bed : HeaterTarget::ActiveExtruder;
    QRegularExpressionMatchIterator tFound = tWord.globalMatch(tLine.captured(2));
    while (tFound.hasNext()) {
        const QRegularExpressionMatch tMatch = tFound.next();
        const QChar tLetter = tMatch.captured(1).at(0).toUpper();
        if (tLetter == QLatin1Char('T')) {
            // A T word on a bed command is skipped, and a negative index is raised to 0.
            if (!tBed) {
                tWords.heater = qMax(0, tMatch.captured(2).toInt());
            }
        } else {
            std::optional<float> &tValue = tLetter == QLatin1Char('S') ? tWords.s : tWords.r;
            // Only the first S and the first R are kept, so "M104 S200 S210" sets 200.
            if (!tValue) {
                tValue = tMatch.captured(2).toFloat();
            }
        }
    }
    return tWords;
}

} // namespace

std::optional<int> heaterOf(const QString &pLine)
{
    const std::optional<HeaterWords> tWords = heaterWords(pLine);
    return tWords ? std::optional<int>(tWords->heater) : std::nullopt;
}

std::optional<HeaterTarget> targetSetBy(const QString &pLine)
{
    const std::optional<HeaterWords> tWords = heaterWords(pLine);
    if (!tWords) {
        return std::nullopt;
    }
    // S takes precedence over R: "M109 R180" gives 180, and "M109 S200 R180" gives 200.
    const std::optional<float> tTarget = tWords->s ? tWords->s : tWords->r;
    if (!tTarget) {
        return std::nullopt;
    }
    HeaterTarget tSet;
    tSet.heater = tWords->heater;
    tSet.target = *tTarget;
    return tSet;
}

std::optional<int> toolSelectedBy(const QString &pLine)
{
    static const QRegularExpression tTool(
        QStringLiteral("^T(\\d{1,3})(?=\\s|;|$)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch tMatch = tTool.match(pLine.trimmed());
    return tMatch.hasMatch() ? std::optional<int>(tMatch.captured(1).toInt()) : std::nullopt;
}

} // namespace CommandLines
} // namespace Kv
