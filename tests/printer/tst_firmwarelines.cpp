// What the lines of several firmwares say about the print: what acts on it, and what only
// looks as if it did.
#include "kvFirmwareLines.h"

#include <QtTest>

using Kv::FirmwareLines::Meaning;
using Kv::FirmwareLines::Scope;

// Registering both enums with Qt's meta-type system lets QTest::addColumn and QFETCH carry them as
// table columns. Without these two lines the data functions would not compile.
Q_DECLARE_METATYPE(Meaning)
Q_DECLARE_METATYPE(Scope)

class tst_firmwarelines : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a raw line as read from the printer, with its leading blanks and trailing
    // "\r" left in place. It also gives the meaning and scope that the classifier must return for
    // that line. Rows are grouped as action commands, restarts, greetings, halts and errors, idle
    // lines and blank.
    void meaningOf_data()
    {
        // QFETCH looks a column up by its name, so these names must match the QFETCH calls in
        // meaningOf exactly.
        QTest::addColumn<QString>("line");
        QTest::addColumn<Meaning>("meaning");
        QTest::addColumn<Scope>("scope");

        // A local is used only to keep rows short; it holds the same value as Scope::Always.
        const Scope tAlways = Scope::Always;
        // The Tovra's buttons act whatever the printer does; a firmware's screen acts on a
        // print under way only.
        QTest::newRow("Tovra cancel") << "HVT101" << Meaning::Cancel << tAlways;
        // A trailing carriage return, as a CR LF line ending leaves it, must not change the
        // result. Several groups below repeat this case.
        QTest::newRow("Tovra pause, line end") << "HVT102\r" << Meaning::Pause << tAlways;
        // Macros write the action with and without a blank after the slashes. Both forms expect
        // Cancel, so the blank is optional.
        QTest::newRow("Marlin 2 cancel") << "//action:cancel" << Meaning::Cancel << Scope::UnderWay;
        QTest::newRow("Klipper macro cancel")
            << "// action:cancel" << Meaning::Cancel << Scope::UnderWay;
        // Text after the action word, set off by a blank, still counts. In "cancelled" below,
        // letters run on and the result is Nothing, so the word must end at a blank or at the
        // line's end.
        QTest::newRow("macro cancel with words after it")
            << "//action:cancel now" << Meaning::Cancel << Scope::UnderWay;
        QTest::newRow("Marlin 2 pause") << "//action:pause" << Meaning::Pause << Scope::UnderWay;
        // "paused" and "resumed" map to the same meanings as "pause" and "resume". They are
        // therefore accepted as whole words of their own, not as run-on prefixes like "cancelled".
        QTest::newRow("Marlin 2 paused (M600)")
            << "//action:paused" << Meaning::Pause << Scope::UnderWay;
        QTest::newRow("Marlin 2 resume")
            << "//action:resume\r" << Meaning::Resume << Scope::UnderWay;
        QTest::newRow("Marlin 2 resumed")
            << "//action:resumed" << Meaning::Resume << Scope::UnderWay;
        // Notifications and prompts may name a cancel or a pause in their text. Only the word
        // right after "action:" decides the meaning, so these rows read as Nothing with scope
        // Always.
        QTest::newRow("notification naming a cancel")
            << "//action:notification Print cancelled" << Meaning::Nothing << tAlways;
        QTest::newRow("prompt naming a pause")
            << "//action:prompt_begin Paused" << Meaning::Nothing << tAlways;
        QTest::newRow("another action") << "//action:probe_failed" << Meaning::Nothing << tAlways;
        QTest::newRow("a word that only begins as one")
            << "//action:cancelled" << Meaning::Nothing << tAlways;
        // A restart: "start" alone. Glued to the end of other text, wherever a reset may
        // have cut a line, it is a restart only if the board's greeting follows.
        QTest::newRow("restart") << "start" << Meaning::Restart << tAlways;
        // Leading blanks and a trailing CR are dropped before "start" is compared, so this gives
        // Restart like the bare word.
        QTest::newRow("restart with blanks") << "  start\r" << Meaning::Restart << tAlways;
        const Meaning tCut = Meaning::CutRestart;
        // Each line here ends in "start" right after other text: a letter, blank, colon, digit or
        // junk byte. All of them give CutRestart rather than Restart, because the line alone
        // cannot show whether a reset cut it.
        QTest::newRow("cut inside a word") << "echo:busy: procstart" << tCut << tAlways;
        QTest::newRow("cut after a blank") << "echo:busy: start" << tCut << tAlways;
        QTest::newRow("cut after a colon") << "echo:start" << tCut << tAlways;
        QTest::newRow("cut ok") << "ok T:2start" << tCut << tAlways;
        QTest::newRow("cut ok after a blank") << "ok T:21.30 start" << tCut << tAlways;
        QTest::newRow("cut ok after a colon") << "ok T:start" << tCut << tAlways;
        QTest::newRow("cut after a junk byte") << "~start" << tCut << tAlways;
        QTest::newRow("cut position") << "X:10.00 Y:0start" << tCut << tAlways;
        QTest::newRow("cut error line") << "Error:Unknown command: \"G1 Xstart" << tCut << tAlways;
        // Lines that end so with no reset: their greeting never comes.
        QTest::newRow("M118 echo") << "echo:Autostart" << tCut << tAlways;
        // These lines end in "start" with no reset behind them. ruleOf still gives CutRestart,
        // since only a greeting on a following line can settle the case. ordinaryRuleOf, tested
        // below, reads such a line as an ordinary one.
        QTest::newRow("Klipper macro") << "// Running print_start" << tCut << tAlways;
        QTest::newRow("the word on a screen's line") << "echo:Press to start" << tCut << tAlways;
        QTest::newRow("a restart named")
            << "echo:Fix the error and use M999 to restart" << tCut << tAlways;
        QTest::newRow("host action") << "//action:start" << tCut << tAlways;
        // The match is case-sensitive. "RESTART" and "PRINT_START" end in upper case and give
        // Nothing, not CutRestart.
        QTest::newRow("a restart named, upper case")
            << "// Use the FIRMWARE_RESTART command" << Meaning::Nothing << tAlways;
        // "started" does not end in "start", so no restart is read from it.
        QTest::newRow("a word that holds it") << "echo:started" << Meaning::Nothing << tAlways;
        QTest::newRow("another case") << "// Running PRINT_START" << Meaning::Nothing << tAlways;
        // What a board says right after "start".
        const Meaning tHello = Meaning::Greeting;
        // Reset causes are accepted bare, after a leading blank, after "echo:" or "Info:", and
        // with a trailing CR.
        QTest::newRow("Marlin power up") << "PowerUp" << tHello << tAlways;
        QTest::newRow("Marlin external reset") << " External Reset" << tHello << tAlways;
        QTest::newRow("Marlin brown out") << " Brown out Reset\r" << tHello << tAlways;
        QTest::newRow("Marlin watchdog") << " Watchdog Reset" << tHello << tAlways;
        QTest::newRow("Marlin software reset") << " Software Reset" << tHello << tAlways;
        QTest::newRow("Marlin 1.1 power up") << "echo:PowerUp" << tHello << tAlways;
        QTest::newRow("Marlin 1.1 external reset") << "echo: External Reset" << tHello << tAlways;
        QTest::newRow("Repetier power up") << "Info:PowerUp" << tHello << tAlways;
        QTest::newRow("Repetier watchdog") << "Info:Watchdog Reset" << tHello << tAlways;
        // "Marlin" followed by a version gives Greeting. "Marlin is ready" further down gives
        // Nothing, so the text after the name decides.
        QTest::newRow("Marlin banner") << "Marlin bugfix-2.1.x" << tHello << tAlways;
        QTest::newRow("Marlin 1.1 banner") << "Marlin 1.1.9" << tHello << tAlways;
        // Marlin 1.x whose boot loader cleared the reset cause: "echo:" glued to its banner.
        QTest::newRow("Marlin 1.1 banner after echo") << "echo:Marlin 1.1.9" << tHello << tAlways;
        // The build line after "echo:" counts as a greeting, while "echo: Compiled:" further down
        // does not.
        QTest::newRow("Marlin build date")
            << "echo: Last Updated: 2023-01-07 | Author: (none, default config)" << tHello
            << tAlways;
        // Repetier whose boot loader cleared the reset cause: its memory as it boots.
        QTest::newRow("Repetier memory") << "Free RAM:3658" << tHello << tAlways;
        QTest::newRow("Repetier memory, CR LF") << "Free RAM:3658\r" << tHello << tAlways;
        // "Free RAM:" followed by digits alone is a greeting. Rows with a 9 and with a single
        // digit check the top of the digit range and the shortest number.
        QTest::newRow("Repetier memory with a 9") << "Free RAM:3949" << tHello << tAlways;
        QTest::newRow("Repetier memory of one digit") << "Free RAM:9" << tHello << tAlways;
        // The memory line counts only when it is bare. With an "echo:" or "// " prefix, with
        // words, with a unit, or with no number after the colon, it gives Nothing.
        QTest::newRow("memory echoed") << "echo:Free RAM:3658" << Meaning::Nothing << tAlways;
        QTest::newRow("memory in a macro's line")
            << "// Free RAM:3658" << Meaning::Nothing << tAlways;
        QTest::newRow("memory in words") << "Free RAM: low" << Meaning::Nothing << tAlways;
        QTest::newRow("memory with a unit") << "Free RAM:3658 bytes" << Meaning::Nothing << tAlways;
        QTest::newRow("memory without a number") << "Free RAM:" << Meaning::Nothing << tAlways;
        // Marlin's own memory report is not taken as a greeting.
        QTest::newRow("Marlin memory")
            << "echo: Free Memory: 0  PlannerBufferBytes: 1280" << Meaning::Nothing << tAlways;
        // Replies of a board that did not restart.
        QTest::newRow("identity reply")
            << "FIRMWARE_NAME:Marlin bugfix-2.1.x (Jan  7 2023 12:00:00) "
               "SOURCE_CODE_URL:github.com/MarlinFirmware/Marlin PROTOCOL_VERSION:1.0 "
               "MACHINE_TYPE:Halvarn_8x8 EXTRUDER_COUNT:1 UUID:cede2a2f"
            << Meaning::Nothing << tAlways;
        // A running board sends these replies on request, so they must give Nothing even when they
        // name the firmware.
        QTest::newRow("capability") << "Cap:EEPROM:1" << Meaning::Nothing << tAlways;
        QTest::newRow("build") << "echo: Compiled: Dec 12 2026" << Meaning::Nothing << tAlways;
        QTest::newRow("settings echo")
            << "echo:  M301 P22.20 I1.08 D114.00" << Meaning::Nothing << tAlways;
        QTest::newRow("settings loaded")
            << "echo:Hardcoded Default Settings Loaded" << Meaning::Nothing << tAlways;
        QTest::newRow("a sentence naming the firmware")
            << "Marlin is ready" << Meaning::Nothing << tAlways;
        QTest::newRow("an echoed sentence naming the firmware")
            << "echo:Marlin is ready" << Meaning::Nothing << tAlways;
        // A Prusa's version, which it says between "start" and its reset cause.
        QTest::newRow("Prusa version") << "echo: 3.13.2-7080" << Meaning::Nothing << tAlways;
        // A reset cause followed by more words gives Nothing, so the cause must fill the line.
        QTest::newRow("a reset cause in a sentence")
            << "echo:PowerUp done" << Meaning::Nothing << tAlways;
        // Halts act whatever the printer does; a refusal only on the print's own line.
        QTest::newRow("Marlin kill()")
            << "Error:Printer halted. kill() called!" << Meaning::Halt << tAlways;
        // Marlin 1.x's stop message gives Stopped, a meaning separate from Halt. The next row
        // shows that the same line, cut after "restart", still gives Stopped.
        QTest::newRow("Marlin 1.x stopped")
            << "Error:Printer stopped due to errors. Fix the error and use M999 to restart. "
               "(Temperature is reset. Set it after restarting)"
            << Meaning::Stopped << tAlways;
        QTest::newRow("Marlin 1.x stopped, cut after the word")
            << "Error:Printer stopped due to errors. Fix the error and use M999 to restart"
            << Meaning::Stopped << tAlways;
        // Klipper's "!!" lines that report a shutdown are Halt with scope Always. Other "!!"
        // lines, like the refusal below, are Error with scope PrintLine.
        QTest::newRow("Klipper shutdown") << "!! Shutdown due to M112" << Meaning::Halt << tAlways;
        QTest::newRow("Klipper MCU shutdown")
            << "!! MCU 'mcu' shutdown: Timer too close" << Meaning::Halt << tAlways;
        QTest::newRow("Klipper shut down") << "// Printer is shutdown" << Meaning::Halt << tAlways;
        QTest::newRow("Klipper refusal") << "!! Move out of range: 250.000 100.000 0.300 [10.000]"
                                         << Meaning::Error << Scope::PrintLine;
        // An "Error:" line that is neither a halt nor a stop is Error, scoped to the print's own
        // line.
        QTest::newRow("Marlin error") << "Error:MINTEMP triggered, system stopped! Heater_ID: 0"
                                      << Meaning::Error << Scope::PrintLine;
        // "Unknown command" and busy notices after "echo:" give Nothing.
        QTest::newRow("Marlin unknown command")
            << "echo:Unknown command: \"M101\"" << Meaning::Nothing << tAlways;
        QTest::newRow("Marlin keeping the host waiting")
            << "echo:busy: processing" << Meaning::Nothing << tAlways;
        QTest::newRow("Klipper state") << "// Klipper state: Ready" << Meaning::Nothing << tAlways;
        QTest::newRow("a report") << "ok T:210.0 /215.0 B:60.0 /60.0 @:127 B@:127"
                                  << Meaning::Nothing << tAlways;
        // The word "shutdown" in an echoed line gives Nothing, so the word alone does not mark a
        // halt.
        QTest::newRow("a shutdown named in no error")
            << "echo:shutdown pin set" << Meaning::Nothing << tAlways;
        // Lines that answer no line: Repetier's idle "wait", and what noise leaves.
        QTest::newRow("Repetier idle") << "wait" << Meaning::Waiting << tAlways;
        // "wait" with a CR is still Waiting. "waiting" is not, so the word must end the line.
        QTest::newRow("Repetier idle, CR LF") << "wait\r" << Meaning::Waiting << tAlways;
        QTest::newRow("a word that begins as it") << "waiting" << Meaning::Nothing << tAlways;
        // A line holding only blanks and a CR gives Blank, which is kept apart from Nothing.
        QTest::newRow("blank") << " \r" << Meaning::Blank << tAlways;
    }
    // Both entry points are checked on the same line. meaningOf must agree with ruleOf's meaning,
    // so changing one of them means keeping the other in step.
    void meaningOf()
    {
        QFETCH(QString, line);
        QFETCH(Meaning, meaning);
        QFETCH(Scope, scope);
        const Kv::FirmwareLines::Rule tRule = Kv::FirmwareLines::ruleOf(line);
        QCOMPARE(tRule.meaning, meaning);
        QCOMPARE(tRule.scope, scope);
        QCOMPARE(Kv::FirmwareLines::meaningOf(line), meaning);
    }

    // A line that ends in "start" with no greeting after it is read as a line of its own.
    void ordinaryRuleOf_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Meaning>("meaning");
        QTest::addColumn<Scope>("scope");
        // ordinaryRuleOf reads a line as if no reset had cut it. The M118 echo becomes Nothing,
        // and the cut error line becomes Error scoped to the print line, as it would be without
        // "start" at its end.
        QTest::newRow("M118 echo") << "echo:Autostart" << Meaning::Nothing << Scope::Always;
        QTest::newRow("refusal") << "Error:Unknown command: \"G1 Xstart" << Meaning::Error
                                 << Scope::PrintLine;
        // A bare "start" still gives Restart here, so ordinary reading keeps a whole restart line.
        QTest::newRow("restart") << "start" << Meaning::Restart << Scope::Always;
        // A halt line that ends in "restart" stays Halt with scope Always; the halt text decides
        // over the ending.
        QTest::newRow("halt") << "Error:Printer halted. kill() called! restart" << Meaning::Halt
                              << Scope::Always;
    }
    void ordinaryRuleOf()
    {
        QFETCH(QString, line);
        QFETCH(Meaning, meaning);
        QFETCH(Scope, scope);
        const Kv::FirmwareLines::Rule tRule = Kv::FirmwareLines::ordinaryRuleOf(line);
        QCOMPARE(tRule.meaning, meaning);
        QCOMPARE(tRule.scope, scope);
    }

    // These rows mark which lines count as an "ok" acknowledgement and which do not.
    void isOk_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        // "ok" must be the first word after any blanks or tabs. It may be followed by the line's
        // end, a CR, a blank or a colon.
        QTest::newRow("ok") << "ok" << true;
        QTest::newRow("CR LF") << "ok\r" << true;
        QTest::newRow("blanks before") << " \tok" << true;
        QTest::newRow("report") << "ok T:210.0 /215.0 B:60.0 /60.0" << true;
        QTest::newRow("line number") << "ok N12 P15 B3" << true;
        QTest::newRow("glued report") << "ok:T:21" << true;
        // "okay" fails, so "ok" must not run on into letters. "OK" fails, so case matters.
        // "echo:ok" fails, so "ok" must open the line. An empty line is false.
        QTest::newRow("a word") << "okay" << false;
        QTest::newRow("upper case") << "OK" << false;
        QTest::newRow("inside") << "echo:ok" << false;
        QTest::newRow("blank") << "" << false;
    }
    void isOk()
    {
        QFETCH(QString, line);
        QFETCH(bool, ok);
        QCOMPARE(Kv::FirmwareLines::isOk(line), ok);
    }
};

// QTEST_APPLESS_MAIN builds a main without an application object, which these tests do not need.
// Because the class with Q_OBJECT is declared in this .cpp file, the moc include that follows is
// required.
QTEST_APPLESS_MAIN(tst_firmwarelines)
#include "tst_firmwarelines.moc"
