#pragma once

#include <QString>

namespace Kv {
namespace FirmwareLines {

// What a firmware's line says about the print, whichever firmware's dialect says it.
enum class Meaning
{
    Nothing, // a line of its own that acts on nothing: an answer all the same
    Blank, // no line at all: a line end alone, or noise the link dropped
    Waiting, // the firmware waits for a line (Repetier's "wait"): no answer to the one in flight
    Home, // the printer's home button
    Cancel, // its cancel button, or Stop chosen on its screen
    Pause, // its pause button, or Pause chosen on its screen
    Resume, // its resume button, or Resume chosen on its screen
    Restart, // the firmware started again: "start" alone on its line
    // "start" glued to the end of other text: a line a reset cut short, or an ordinary line
    // that ends so ("echo:Autostart"). A restart only when the next line that is not blank is
    // the board's greeting, however late it comes; otherwise the line is read by its own rule
    // (ordinaryRuleOf).
    CutRestart,
    // What a board says right after "start": its reset cause, its banner, or what it says
    // only as it boots.
    Greeting,
    Halt, // the firmware stopped itself: it takes no print line until it is restarted
    // Marlin's stopped state: it answers every line but refuses moves until "M999" ends it
    Stopped,
    Error // an error the firmware goes on after
};

// Whose line a meaning acts for, and so when it acts.
enum class Scope
{
    Always, // whatever the printer is doing: its own buttons, a halt, a restart
    UnderWay, // a print under way (heating, printing, paused, or waiting for its slice)
    PrintLine // the line it answers, the one in flight, is one of the print's own
};

struct Rule
{
    Meaning meaning = Meaning::Nothing;
    Scope scope = Scope::Always;
};

// The rule of one line of a reply: that of the first row of the table that matches it.
Rule ruleOf(const QString &pLine);
inline Meaning meaningOf(const QString &pLine)
{
    return ruleOf(pLine).meaning;
}
// The rule of a line taken as a whole line of its own, never as one a reset cut short: what
// a CutRestart line is when no greeting follows it.
Rule ordinaryRuleOf(const QString &pLine);

// Whether a line is an "ok": the word alone or first on its line ("ok T:210.0 /215.0").
bool isOk(const QString &pLine);

// Whether a line tells that the firmware is there and answering: any line but a blank one
// and a "wait".
inline bool isAnswer(Meaning pMeaning)
{
    return pMeaning != Meaning::Blank && pMeaning != Meaning::Waiting;
}

} // namespace FirmwareLines
} // namespace Kv
