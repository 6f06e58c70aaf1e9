// Reading replies line by line and acting on them: answers, reports, errors, buttons and
// firmware restarts.
#include "kvPrinter.h"

#include "kvCommandLines.h"
#include "kvFirmware.h"
#include "kvFirmwareLines.h"
#include "kvPrinterConfig.h"
#include "kvPrinterFile.h"
#include "kvTemperatureFields.h"
#include "kvWireNumber.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

using Kv::Wire::number;

// A reply fragment without a line end is given up as a response past this size.
constexpr int MaxFragmentBytes = 64 * 1024;

// Characters no firmware sends as text: control bytes other than the tab and the line
// ends, DEL, and bytes that are no UTF-8 (decoded as U+FFFD).
bool isNoise(QChar pChar)
{
    const ushort tCode = pChar.unicode();
    return (tCode < 0x20 && tCode != '\t' && tCode != '\r' && tCode != '\n') || tCode == 0x7F
        || tCode == 0xFFFD;
}

// Each line without its noise, wherever it stands ("ok\0", "o\xFFk", "\0ok"). What a line
// held before its last noise character is junk when text follows that character: the line is
// then that text, from the "ok" in it when that is no answer yet ("Qx" + noise + "ok").
// pDropped counts the characters dropped.
QString withoutNoise(const QString &pText, int &pDropped)
{
    pDropped = 0;
    if (std::none_of(pText.cbegin(), pText.cend(), isNoise)) {
        return pText;
    }
    static const QRegularExpression tOk(QStringLiteral("ok(?=\\s|$)"));
    QStringList tLines = pText.split(QLatin1Char('\n'));
    for (QString &tLine : tLines) {
        int tLast = tLine.size() - 1;
        while (tLast >= 0 && !isNoise(tLine.at(tLast))) {
            --tLast;
        }
        if (tLast < 0) {
            continue;
        }
        const QString tTail = tLine.mid(tLast + 1);
        QString tJoined;
        tJoined.reserve(tLine.size());
        for (const QChar tChar : qAsConst(tLine)) {
            if (!isNoise(tChar)) {
                tJoined.append(tChar);
            }
        }
        QString tRest;
        if (Kv::FirmwareLines::isOk(tJoined)) {
            tRest = tJoined;
        } else if (!tTail.trimmed().isEmpty()) {
            // Where the tail begins in the joined text; an "ok" the noise split begins
            // one character before it.
            const int tTailAt = tJoined.size() - tTail.size();
            const QRegularExpressionMatch tMatch = tOk.match(tJoined, qMax(0, tTailAt - 1));
            tRest = tMatch.hasMatch() ? tJoined.mid(tMatch.capturedStart()) : tTail;
        } else {
            tRest = tJoined;
        }
        pDropped += tLine.size() - tRest.size();
        tLine = tRest;
    }
    return tLines.join(QLatin1Char('\n'));
}

// Marlin's keep-alive while a command runs ("echo:busy: processing", "busy: paused for user").
bool saysItIsBusy(const QString &pLine)
{
    QString tSaid = pLine.trimmed();
    if (tSaid.startsWith(QLatin1String("echo:"))) {
        tSaid = tSaid.mid(5).trimmed();
    }
    return tSaid.startsWith(QLatin1String("busy:"));
}

// Whether a line is one a board says only while it runs, never between "start" and its
// greeting: an "ok", a temperature report, a busy line, Repetier's idle "wait".
bool tellsNoRestart(const QString &pLine, Kv::FirmwareLines::Rule pRule)
{
    return Kv::FirmwareLines::isOk(pLine) || kvPrinter::isTemperatureString(pLine)
        || saysItIsBusy(pLine) || pRule.meaning == Kv::FirmwareLines::Meaning::Waiting;
}

} // namespace

struct kvPrinter::Reply
{
    // Lines of the firmware as it is now, after its last restart: a report, the identity.
    QStringList current;
    QStringList errors;
    bool halted = false;
    bool errorStops = false;
    QStringList buttons;
    // Some line tells that the firmware is there: an answer to the watchdog.
    bool answers = false;
    bool restarted = false;
    // The heater commands not yet taken when the first temperature report was read.
    bool reportSeen = false;
    QVector<PendingTarget> pendingAtReport;
};

void kvPrinter::onSerialReadData()
{
    m_readBuffer.append(m_serialPort.readAll());

    // Complete lines of this read are one response; a trailing fragment waits for its end.
    const int tEnd = m_readBuffer.lastIndexOf('\n');
    QByteArray tResponse;
    if (tEnd >= 0) {
        tResponse = m_readBuffer.left(tEnd + 1);
        m_readBuffer.remove(0, tEnd + 1);
    } else if (m_readBuffer.size() > MaxFragmentBytes) {
        tResponse.swap(m_readBuffer);
    } else {
        return;
    }
    // Line noise (a loose cable, a board starting up) must not hide the answer it stands in.
    int tDropped = 0;
    const QString tText
        = withoutNoise(QString::fromUtf8(tResponse.constData(), tResponse.size()), tDropped);
    if (tDropped > 0) {
        printerDebug(QStringLiteral("onReadData: dropped ") + QString::number(tDropped)
            + QStringLiteral(" characters of line noise"));
    }
    handleResponse(tText);
    settleStop();
    sendNextLine();
}

bool kvPrinter::actsNow(Kv::FirmwareLines::Scope pScope) const
{
    using Kv::FirmwareLines::Scope;
    switch (pScope) {
    case Scope::Always:
        return true;
    case Scope::UnderWay:
        return m_printState != PrintState::Idle;
    case Scope::PrintLine:
        return m_unacknowledged > 0 && m_lastWrittenOfPrint;
    }
    return false;
}

void kvPrinter::handleResponse(const QString &pResponse)
{
    // The port is closing: replies only pace the last lines out.
    const bool tActs = !m_closing;
    if (tActs) {
        printerDebug(QStringLiteral("kvPrinter::onReadData(") + m_serialPort.portName()
            + QStringLiteral("): ") + pResponse);
        setPrinterResponse(pResponse.trimmed());
    }
    // Every "ok" of the read is counted before anything it leads to is written.
    Reply tReply;
    int tStart = 0;
    while (tStart <= pResponse.size()) {
        int tEnd = pResponse.indexOf(QLatin1Char('\n'), tStart);
        if (tEnd < 0) {
            tEnd = pResponse.size();
        }
        readLine(pResponse.mid(tStart, tEnd - tStart), tReply);
        tStart = tEnd + 1;
    }
    // A board that greeted while it was asked who it is speaks on: it is given time. A
    // "wait" tells nothing.
    if (m_greetedInHandshake && tReply.answers) {
        m_greetingHeardAt = m_clock();
        m_greetingTimer->start(GreetingMs);
    }
    if (tActs) {
        finishReply(tReply, pResponse);
    }
}

void kvPrinter::readLine(const QString &pLine, Reply &pReply)
{
    using Kv::FirmwareLines::Meaning;
    const Kv::FirmwareLines::Rule tRule = Kv::FirmwareLines::ruleOf(pLine);
    if (tRule.meaning == Meaning::Blank) {
        return;
    }
    if (m_cutRestart) {
        // The first line after the cut one that tells settles it, however late it comes: a
        // greeting makes it a restart, an answer an ordinary line. Other lines (a version, a
        // setting's echo) tell neither and are read as they come.
        if (tRule.meaning == Meaning::Greeting) {
            m_cutRestart.reset();
            noteRestart(pReply);
        } else if (tRule.meaning == Meaning::CutRestart || tellsNoRestart(pLine, tRule)) {
            settleCutRestart(pReply);
        }
    }
    if (tRule.meaning == Meaning::CutRestart) {
        m_cutRestart = CutRestart {pLine, m_linesWritten};
        m_afterStart = false;
        pReply.answers = true;
        return;
    }
    actOnLine(pLine, tRule, pReply);
}

void kvPrinter::actOnLine(
    const QString &pLine, Kv::FirmwareLines::Rule pRule, Reply &pReply, bool pOkAnswers)
{
    using Kv::FirmwareLines::Meaning;
    pReply.answers = pReply.answers || Kv::FirmwareLines::isAnswer(pRule.meaning);
    switch (pRule.meaning) {
    case Meaning::Nothing:
    case Meaning::Blank:
    case Meaning::Waiting:
    case Meaning::Greeting:
    case Meaning::CutRestart:
        break;
    case Meaning::Restart:
        noteRestart(pReply);
        m_afterStart = true;
        return;
    case Meaning::Halt:
    case Meaning::Stopped:
        pReply.halted = true;
        pReply.errors.append(pLine.trimmed());
        break;
    case Meaning::Error:
        pReply.errorStops = pReply.errorStops || actsNow(pRule.scope);
        pReply.errors.append(pLine.trimmed());
        break;
    case Meaning::Home:
    case Meaning::Cancel:
    case Meaning::Pause:
    case Meaning::Resume:
        pReply.buttons.append(pLine);
        break;
    }
    const OkTaken tOkBefore = std::exchange(m_okTaken, OkTaken::None);
    if (pLine.contains(QLatin1String("FIRMWARE_NAME"))) {
        noteIdentityReply(tOkBefore);
    }
    // An "ok" answers the oldest line in flight, whoever's output it follows; the one right
    // after "start" is the board's own.
    if (Kv::FirmwareLines::isOk(pLine) && !m_afterStart && pOkAnswers) {
        takeOk();
        if (m_greetedInHandshake) {
            m_greetedInHandshake = false;
            m_greetingTimer->stop();
        }
    }
    m_afterStart = false;
    // While it works on a long command the firmware tells that it lives: from then on its
    // silence counts as for any line.
    const bool tReport = isTemperatureString(pLine);
    if (tReport || saysItIsBusy(pLine)) {
        m_silenceCounts = true;
        m_workSaidAt = m_clock();
    }
    if (tReport && !pReply.reportSeen) {
        pReply.reportSeen = true;
        pReply.pendingAtReport = m_pendingTargets;
    }
    pReply.current.append(pLine);
}

void kvPrinter::settleCutRestart(Reply &pReply)
{
    const CutRestart tCut = *m_cutRestart;
    m_cutRestart.reset();
    printerDebug(QStringLiteral("onReadData: no greeting after \"") + tCut.line.trimmed()
        + QStringLiteral("\": no restart"));
    // Its "ok", held back meanwhile, answers the line it followed if that is still in flight.
    actOnLine(tCut.line, Kv::FirmwareLines::ordinaryRuleOf(tCut.line), pReply,
        tCut.written == m_linesWritten);
}

void kvPrinter::takeOk()
{
    if (m_asideAt != 0) {
        m_okTaken = m_unacknowledged > 0 ? OkTaken::Line : OkTaken::None;
        acknowledge(1);
        return;
    }
    // It reaches an "M115" asked again. Its identity reply came: the "ok" is its own.
    if (m_asideAnswered) {
        m_asideAt = -1;
        return;
    }
    // With no line behind it, it answers nothing known (the "ok" of the first "M115" when the
    // board ended another host's command with an "ok" of its own): the "M115" may still be
    // answered. With one, the board never got the "M115", and the "ok" answers that line.
    if (m_unacknowledged == 0) {
        m_okTaken = OkTaken::ReachedAside;
        return;
    }
    m_asideAt = -1;
    acknowledge(1);
    m_okTaken = OkTaken::PassedAside;
}

void kvPrinter::noteIdentityReply(OkTaken pBefore)
{
    if (!m_identityReplyRead) {
        // The handshake's "M115" is answered. A firmware whose "ok" for it came right before
        // its reply says "ok" before its output, unless it said meanwhile that it worked on a
        // command: that "ok" may have ended another host's.
        m_identityReplyRead = true;
        m_okFirst = pBefore == OkTaken::Line && !m_workSaidAt;
        return;
    }
    // A later reply answers an "M115" asked again (or one typed in the console, answered in
    // order). Its "ok" comes next, or, from a firmware that says "ok" first, was the one just
    // read: if that was taken for the line behind, that line is owed again.
    if (!m_okFirst) {
        m_asideAnswered = m_asideAt >= 0;
    } else if (pBefore == OkTaken::ReachedAside || pBefore == OkTaken::PassedAside) {
        m_asideAt = -1;
        m_unacknowledged += pBefore == OkTaken::PassedAside ? 1 : 0;
    }
}

void kvPrinter::noteRestart(Reply &pReply)
{
    // What the board said before it started again is of the firmware it was, a cut line
    // that waited for its greeting too; a halt with it.
    m_halted = false;
    m_cutRestart.reset();
    pReply.current.clear();
    pReply.answers = true;
    if (!m_isConnected && m_connectTimeOutTimer->isActive()) {
        // A board that starts as its port opens greets first: the "M115" in flight stays
        // asked. If nothing answers it after the greeting, it may have been lost and is asked
        // again.
        printerDebug(QStringLiteral("onReadData: the printer started"));
        // It forgot an "M115" asked again too, and may be asked once more.
        m_asideAt = -1;
        m_identityAskedAgain = false;
        m_greetedInHandshake = true;
        m_greetingHeardAt = m_clock();
        m_greetingTimer->start(GreetingMs);
        return;
    }
    pReply.restarted = true;
}

void kvPrinter::finishReply(const Reply &pReply, const QString &pText)
{
    // The watchdog measures silence: an answer starts it over. A "wait", or noise the link
    // dropped, leaves the line in flight as unanswered as silence does.
    if (pReply.answers) {
        m_waitingSince = m_clock();
        noteHeard();
        if (m_unacknowledged > 0) {
            m_waitingResponseTimer->start();
        }
        m_silenceReported = false;
    }

    handleZOffsetCalibration(pText);
    handleEEPROMSettings(pText);

    // A halted firmware has ended the print; it takes no line until it restarts.
    if (!pReply.errors.isEmpty()
        && handleFirmwareErrors(pReply.errors, pReply.halted, pReply.errorStops)) {
        return;
    }
    if (pReply.restarted) {
        handlePrinterReset();
    }
    const QString tCurrent = pReply.current.join(QLatin1Char('\n'));
    if (isTemperatureString(tCurrent)) {
        parseHeatResponse(tCurrent, pReply.reportSeen ? pReply.pendingAtReport : m_pendingTargets);
    } else if (pReply.buttons.isEmpty() && tCurrent.contains(QLatin1String("FIRMWARE_NAME"))) {
        m_greetedInHandshake = false;
        // One identification per connection: a second reply (a board asked twice, an "M115"
        // typed in the console) identifies nothing again.
        if (m_identityAsked) {
            m_identityAsked = false;
            parseFirmware(tCurrent);
        }
    }
    // A button is a line of its own: one read may bring it beside a report.
    for (const QString &tButton : pReply.buttons) {
        parseHalvarnTovraResponse(tButton);
    }
    // Each "ok" was counted as it was read; the next line goes once all are (onSerialReadData).
}

bool kvPrinter::handleFirmwareErrors(const QStringList &pErrors, bool pHalted, bool pStopsPrint)
{
    const QString tWords = pErrors.join(QLatin1Char(' '));
    printerDebug(QStringLiteral("handleFirmwareErrors: ") + tWords);
    const QString tStopped = QStringLiteral(" The print was stopped.");
    if (!pHalted) {
        // The firmware goes on. A part it refused a line of is spoiled: the print stops as
        // Stop stops it, and the nozzle leaves the part. A refusal of the user's own line
        // leaves the print as it is.
        setStatusString(pStopsPrint && fire(PrintEvent::Error) ? tWords + tStopped : tWords);
        return false;
    }
    const bool tHadPrint = m_printState != PrintState::Idle;
    noteHalt(pErrors);
    fire(PrintEvent::Halt);
    setStatusString(tHadPrint ? tWords + tStopped : tWords);
    return true;
}

void kvPrinter::handlePrinterReset()
{
    printerDebug(QStringLiteral("handlePrinterReset: the printer restarted"));
    m_halted = false;
    // Lines in flight or waiting were meant for the firmware before its restart.
    forgetOutgoing();
    if (!m_isConnected) {
        return;
    }
    // The firmware forgot its heater targets and the print.
    const bool tHadPrint = m_printState != PrintState::Idle;
    fire(PrintEvent::Restart);
    setStatusString(tHadPrint ? QStringLiteral("The printer restarted; the print was stopped.")
                              : QStringLiteral("The printer restarted."));
}
