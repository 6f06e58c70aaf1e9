// The firmware lines that act on the print, one row each: a new dialect is a new row.
#include "kvFirmwareLines.h"

namespace Kv {
namespace FirmwareLines {

namespace {

enum class Match
{
    Contains, // the line holds the text
    Whole, // the line, without blanks at its ends, is the text
    EndsIn, // the line ends in the text glued to other bytes before it
    HostAction, // "//action:" and the text as its word ("// action:" as Klipper's macros say it)
    Error, // an error line ("Error:" or "!!" first) that holds the text, in any case
    ErrorLine, // an error line that starts with the text
    Said, // the line, without "echo:" or "Info:" before it and blanks, is the text
    SaidFirst, // that line begins with the text
    Banner, // what the line says (as for Said) is the text, a blank and one word (a version)
    Amount // the line is the text and a whole number
};

struct Row
{
    Match match;
    QLatin1String text;
    Meaning meaning;
    Scope scope;
};

const Row Table[] = {
    // The Tovra's own buttons.
    {Match::Contains, QLatin1String("HVT100"), Meaning::Home, Scope::Always},
    {Match::Contains, QLatin1String("HVT101"), Meaning::Cancel, Scope::Always},
    {Match::Contains, QLatin1String("HVT102"), Meaning::Pause, Scope::Always},
    {Match::Contains, QLatin1String("HVT103"), Meaning::Resume, Scope::Always},
    // Host action commands: the printer's own screen (Marlin 2). A firmware says them of
    // its own doings too (a filament change of its own): they act on a print under way only.
    {Match::HostAction, QLatin1String("cancel"), Meaning::Cancel, Scope::UnderWay},
    {Match::HostAction, QLatin1String("pause"), Meaning::Pause, Scope::UnderWay},
    {Match::HostAction, QLatin1String("paused"), Meaning::Pause, Scope::UnderWay},
    {Match::HostAction, QLatin1String("resume"), Meaning::Resume, Scope::UnderWay},
    {Match::HostAction, QLatin1String("resumed"), Meaning::Resume, Scope::UnderWay},
    // A reset board starts anew with "start" alone on its line.
    {Match::Whole, QLatin1String("start"), Meaning::Restart, Scope::Always},
    // What a board says right after "start": Marlin's and Repetier's reset causes (Marlin 1.1
    // says them after "echo:", Repetier after "Info:"), Marlin's banner (after "echo:" on a
    // Marlin 1.x whose boot loader cleared the reset cause) and build date.
    {Match::Said, QLatin1String("PowerUp"), Meaning::Greeting, Scope::Always},
    {Match::Said, QLatin1String("External Reset"), Meaning::Greeting, Scope::Always},
    {Match::Said, QLatin1String("Brown out Reset"), Meaning::Greeting, Scope::Always},
    {Match::Said, QLatin1String("Watchdog Reset"), Meaning::Greeting, Scope::Always},
    {Match::Said, QLatin1String("Software Reset"), Meaning::Greeting, Scope::Always},
    {Match::Banner, QLatin1String("Marlin"), Meaning::Greeting, Scope::Always},
    {Match::SaidFirst, QLatin1String("Last Updated:"), Meaning::Greeting, Scope::Always},
    // Repetier on a board whose boot loader clears the reset cause starts with its memory.
    {Match::Amount, QLatin1String("Free RAM:"), Meaning::Greeting, Scope::Always},
    // Halts: Marlin's kill(), a Klipper shutdown (its reason on a "!!" line, its state on a
    // "//" line). Marlin's stopped state, which "M999" ends: it answers "ok" to every line and
    // refuses moves.
    {Match::Error, QLatin1String("Printer halted"), Meaning::Halt, Scope::Always},
    {Match::Error, QLatin1String("kill() called"), Meaning::Halt, Scope::Always},
    {Match::Error, QLatin1String("Printer stopped due to errors"), Meaning::Stopped, Scope::Always},
    {Match::Error, QLatin1String("shutdown"), Meaning::Halt, Scope::Always},
    {Match::Contains, QLatin1String("Printer is shutdown"), Meaning::Halt, Scope::Always},
    // "start" glued to the bytes of a line a reset cut short, wherever the cut fell; an error
    // line too, which the board's greeting may show cut short.
    {Match::EndsIn, QLatin1String("start"), Meaning::CutRestart, Scope::Always},
    // Any other error: the firmware refused the line it answers and goes on. A refusal of the
    // user's own line (a jog, a console command) leaves the print as it is.
    {Match::ErrorLine, QLatin1String("Error:"), Meaning::Error, Scope::PrintLine},
    {Match::ErrorLine, QLatin1String("!!"), Meaning::Error, Scope::PrintLine},
    // Repetier's idle line: its buffer is empty and nothing came.
    {Match::Whole, QLatin1String("wait"), Meaning::Waiting, Scope::Always},
};

bool isBlank(QChar pChar)
{
    return pChar == QLatin1Char(' ') || pChar == QLatin1Char('\t') || pChar == QLatin1Char('\r');
}

int skipSpaces(const QString &pText, int pAt)
{
    while (pAt < pText.size() && pText.at(pAt).isSpace()) {
        ++pAt;
    }
    return pAt;
}

// Where the word of a host action line stands, as its position and size; size 0 for none.
void findHostAction(const QString &pTrimmed, int &pAt, int &pSize)
{
    pAt = 0;
    pSize = 0;
    if (!pTrimmed.startsWith(QLatin1String("//"))) {
        return;
    }
    int tAt = skipSpaces(pTrimmed, 2);
    const QLatin1String tAction("action:");
    if (pTrimmed.midRef(tAt, tAction.size()) != tAction) {
        return;
    }
    tAt += tAction.size();
    int tEnd = tAt;
    while (tEnd < pTrimmed.size() && !pTrimmed.at(tEnd).isSpace()) {
        ++tEnd;
    }
    pAt = tAt;
    pSize = tEnd - tAt;
}

// Where what a line says begins, after "echo:" or "Info:" and blanks.
int saidFrom(const QString &pTrimmed)
{
    for (const QLatin1String tPrefix : {QLatin1String("echo:"), QLatin1String("Info:")}) {
        if (pTrimmed.startsWith(tPrefix)) {
            return skipSpaces(pTrimmed, tPrefix.size());
        }
    }
    return 0;
}

// What the rows ask of a line, found once for all of them. It holds positions into its own
// text, never references, so that a copy reads its own.
struct Line
{
    explicit Line(const QString &pLine)
        : whole(pLine)
        , trimmed(pLine.trimmed())
        , isError(trimmed.startsWith(QLatin1String("Error:"))
              || trimmed.startsWith(QLatin1String("!!")))
        , saidAt(saidFrom(trimmed))
    {
        findHostAction(trimmed, actionAt, actionSize);
    }
    QStringRef action() const { return trimmed.midRef(actionAt, actionSize); }
    QStringRef said() const { return trimmed.midRef(saidAt); }

    QString whole;
    QString trimmed;
    bool isError = false;
    int saidAt = 0;
    int actionAt = 0;
    int actionSize = 0;
};

bool isBanner(const QStringRef &pTrimmed, QLatin1String pName)
{
    if (!pTrimmed.startsWith(pName) || pTrimmed.size() < pName.size() + 2
        || pTrimmed.at(pName.size()) != QLatin1Char(' ')) {
        return false;
    }
    for (int i = pName.size() + 1; i < pTrimmed.size(); ++i) {
        if (pTrimmed.at(i).isSpace()) {
            return false;
        }
    }
    return true;
}

bool isAmount(const QString &pTrimmed, QLatin1String pName)
{
    if (!pTrimmed.startsWith(pName) || pTrimmed.size() == pName.size()) {
        return false;
    }
    for (int i = pName.size(); i < pTrimmed.size(); ++i) {
        const ushort tCode = pTrimmed.at(i).unicode();
        if (tCode < '0' || tCode > '9') {
            return false;
        }
    }
    return true;
}

bool matches(const Row &pRow, const Line &pLine)
{
    switch (pRow.match) {
    case Match::Contains:
        return pLine.whole.contains(pRow.text);
    case Match::Whole:
        return pLine.trimmed == pRow.text;
    case Match::EndsIn:
        return pLine.trimmed.size() > pRow.text.size() && pLine.trimmed.endsWith(pRow.text);
    case Match::HostAction:
        return pLine.action() == pRow.text;
    case Match::Error:
        return pLine.isError && pLine.trimmed.contains(pRow.text, Qt::CaseInsensitive);
    case Match::ErrorLine:
        return pLine.trimmed.startsWith(pRow.text);
    case Match::Said:
        return pLine.said() == pRow.text;
    case Match::SaidFirst:
        return pLine.said().startsWith(pRow.text);
    case Match::Banner:
        return isBanner(pLine.said(), pRow.text);
    case Match::Amount:
        return isAmount(pLine.trimmed, pRow.text);
    }
    return false;
}

Rule firstRule(const QString &pLine, bool pCutRestart)
{
    const Line tLine(pLine);
    // A blank line (the end of a reply) matches no row.
    if (tLine.trimmed.isEmpty()) {
        return {Meaning::Blank, Scope::Always};
    }
    for (const Row &tRow : Table) {
        if ((pCutRestart || tRow.meaning != Meaning::CutRestart) && matches(tRow, tLine)) {
            return {tRow.meaning, tRow.scope};
        }
    }
    return {};
}

} // namespace

Rule ruleOf(const QString &pLine)
{
    return firstRule(pLine, true);
}

Rule ordinaryRuleOf(const QString &pLine)
{
    return firstRule(pLine, false);
}

bool isOk(const QString &pLine)
{
    int tAt = 0;
    while (tAt < pLine.size() && isBlank(pLine.at(tAt))) {
        ++tAt;
    }
    if (pLine.midRef(tAt, 2) != QLatin1String("ok")) {
        return false;
    }
    if (tAt + 2 == pLine.size()) {
        return true;
    }
    const ushort tNext = pLine.at(tAt + 2).unicode();
    return !((tNext >= 'a' && tNext <= 'z') || (tNext >= 'A' && tNext <= 'Z'));
}

} // namespace FirmwareLines
} // namespace Kv
