// Reading replies and dispatching them: temperature reports, firmware restarts;
// the heaters and the temperature rule.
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

// Whether a line written asks the firmware who it is.
bool asksIdentity(const QString &pLine)
{
    static const QRegularExpression tM115(
        QStringLiteral("^M115(?![0-9])"), QRegularExpression::CaseInsensitiveOption);
    return tM115.match(pLine).hasMatch();
}

// "T:" or "T0:" at the start of a word, followed by a number, or by what a broken sensor
// reads ("nan", "inf").
bool hasTemperatureReading(const QString &pResponse)
{
    static const QRegularExpression tReading(
        QStringLiteral("(?:^|\\s)T0?:\\s*[-+]?(?:\\d|\\.\\d|(?i:nan|inf)(?![a-z]))"));
    return tReading.match(pResponse).hasMatch();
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
        // The board's next line settles the cut one, however late it comes: its greeting makes
        // it a restart, any other line an ordinary one.
        if (tRule.meaning == Meaning::Greeting) {
            m_cutRestart.reset();
            noteRestart(pReply);
        } else {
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
    if (pLine.contains(QLatin1String("FIRMWARE_NAME"))) {
        m_inIdentityReply = true;
    }
    // An "ok" answers the line in flight, the one it follows; the one right after "start"
    // is the board's own. The one that ends an identity reply answers an "M115" only: a board
    // asked twice while it booted answers twice.
    if (Kv::FirmwareLines::isOk(pLine) && !m_afterStart && pOkAnswers) {
        if (!m_inIdentityReply || asksIdentity(m_lastWritten)) {
            acknowledge(1);
        }
        m_inIdentityReply = false;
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

void kvPrinter::noteRestart(Reply &pReply)
{
    // What the board said before it started again is of the firmware it was, a cut line
    // that waited for its greeting too.
    m_cutRestart.reset();
    m_inIdentityReply = false;
    pReply.current.clear();
    pReply.answers = true;
    if (!m_isConnected && m_connectTimeOutTimer->isActive()) {
        // A board that starts as its port opens greets first: the "M115" in flight stays
        // asked. If nothing answers it after the greeting, it may have been lost and is asked
        // again.
        printerDebug(QStringLiteral("onReadData: the printer started"));
        m_greetedInHandshake = true;
        m_greetingHeardAt = m_clock();
        m_greetingTimer->start(GreetingMs);
        return;
    }
    pReply.restarted = true;
}

void kvPrinter::onGreetingTimeOut()
{
    if (m_greetedInHandshake) {
        // Quiet is measured on the link's clock.
        const qint64 tQuiet = m_clock() - m_greetingHeardAt;
        if (tQuiet < GreetingMs) {
            m_greetingTimer->start(int(GreetingMs - qMax<qint64>(0, tQuiet)));
            return;
        }
        m_greetedInHandshake = false;
        if (!m_isConnected && m_connectTimeOutTimer->isActive() && canSend()) {
            // Its "M115" may have been lost: it is asked again, ahead of the lines waiting
            // behind it. A board that was only slow answers both; the second answer identifies
            // nothing and its "ok" answers no other line.
            printerDebug(QStringLiteral("onGreetingTimeOut: no answer after the greeting"));
            acknowledge(m_unacknowledged);
            m_outgoing.prepend({QStringLiteral("M115"), false});
            sendNextLine();
        }
    }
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
    m_halted = true;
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

// ---- Temperatures and heating

bool kvPrinter::isTemperatureString(const QString &pResponse)
{
    const bool tHasT = pResponse.contains(QLatin1String("T:"));
    if ((!tHasT && !pResponse.contains(QLatin1String("T0:")))
        || pResponse.contains(QLatin1String("COUNT"))) {
        return false;
    }
    if (tHasT
        && (pResponse.contains(QLatin1String("B@"))
            || (pResponse.contains(QLatin1String("B:"))
                && pResponse.contains(QLatin1String("@:"))))) {
        return true;
    }
    // Some firmwares leave out the heater power ("T:21.3/0.0 B:20.1/0.0").
    return hasTemperatureReading(pResponse);
}

bool kvPrinter::isWatched(int pExtruder) const
{
    switch (m_activeExtruder) {
    case Kv::Defines::ActiveExtruderFirst:
        return pExtruder == 0;
    case Kv::Defines::ActiveExtruderSecond:
        return pExtruder == 1;
    default:
        return true;
    }
}

bool kvPrinter::isTovraType() const
{
    return m_printerSettings
        && m_printerSettings->firmwareName().toUpper().contains(QLatin1String("TOVRA"));
}

void kvPrinter::parseHeatResponse(QString pResponse)
{
    parseHeatResponse(pResponse, m_pendingTargets);
}

void kvPrinter::parseHeatResponse(const QString &pResponse, const QVector<PendingTarget> &pPending)
{
    printerDebug(QStringLiteral("kvPrinter::parseHeatResponse"));

    // Applied in one order, whatever the report's: the active extruder, the bed, each extruder,
    // the heater powers.
    const Kv::TemperatureFields::Report tReport
        = Kv::TemperatureFields::read(pResponse, extruderCount());
    if (tReport.extruder) {
        m_lastTemp = tReport.extruder->current;
        m_lastSetTemp = tReport.extruder->target;
        if (extruderCount() == 1) {
            setExtruderTemp(0, m_lastTemp);
            setExtruderSetTemp(0, m_lastSetTemp);
        }
    }
    if (tReport.bed) {
        setBedTemp(tReport.bed->current);
        setBedSetTemp(tReport.bed->target);
    }
    for (int i = 0; i < tReport.extruders.size(); ++i) {
        if (tReport.extruders.at(i)) {
            setExtruderTemp(i, tReport.extruders.at(i)->current);
            setExtruderSetTemp(i, tReport.extruders.at(i)->target);
        }
    }
    if (tReport.extruderPower) {
        setExtruderWatt(*tReport.extruderPower);
    }
    if (tReport.bedPower) {
        setBedWatt(*tReport.bedPower);
    }
    // A report that shows a heater at the target a command set tells that the firmware took
    // it; one that shows another target was written before, and the heating state waits for
    // one written after.
    using Kv::CommandLines::HeaterTarget;
    const auto tShown = [&](int pHeater) -> std::optional<float> {
        std::optional<Kv::TemperatureFields::Reading> tField;
        if (pHeater == HeaterTarget::Bed) {
            tField = tReport.bed;
        } else if (pHeater == HeaterTarget::ActiveExtruder) {
            tField = tReport.extruder;
        } else if (pHeater < tReport.extruders.size() && tReport.extruders.at(pHeater)) {
            tField = tReport.extruders.at(pHeater);
        } else if (pHeater == 0 && extruderCount() == 1) {
            tField = tReport.extruder;
        }
        return tField ? std::optional<float>(tField->target) : std::nullopt;
    };
    // The firmware took a heater's commands when the report shows the last target they set.
    const auto tLastTarget = [](const QVector<PendingTarget> &pList, int pHeater) {
        std::optional<float> tLast;
        for (const PendingTarget &tPending : pList) {
            if (tPending.heater == pHeater) {
                tLast = tPending.target;
            }
        }
        return tLast;
    };
    const auto tTaken = [&](const QVector<PendingTarget> &pList, int pHeater) {
        const std::optional<float> tTarget = tShown(pHeater);
        const std::optional<float> tLast = tLastTarget(pList, pHeater);
        return tTarget && tLast && std::fabs(*tTarget - *tLast) < 1.0f;
    };
    bool tStale = false;
    for (const PendingTarget &tPending : pPending) {
        tStale = tStale || (tShown(tPending.heater) && !tTaken(pPending, tPending.heater));
    }
    // Commands written that the report shows taken are done with; those still queued wait to
    // be written.
    const QVector<PendingTarget> tBefore = m_pendingTargets;
    m_pendingTargets.erase(std::remove_if(m_pendingTargets.begin(), m_pendingTargets.end(),
                               [&](const PendingTarget &pPending) {
                                   return pPending.line > 0 && tTaken(tBefore, pPending.heater);
                               }),
        m_pendingTargets.end());
    if (tStale) {
        printerDebug(QStringLiteral(
            "kvPrinter::parseHeatResponse: written before the firmware took a heater command; "
            "the heating state stays"));
        return;
    }

    bool tAnyHeating = false;
    bool tExtrudersHeated = true;
    for (int i = 0; i < extruderCount(); ++i) {
        if (!isWatched(i) || m_extruderSetTemps.at(i) == 0.0f) {
            continue;
        }
        tAnyHeating = true;
        if (m_extruderTemps.at(i) < m_desiredExtruderTemps.at(i) - 1.0f) {
            tExtrudersHeated = false;
        }
    }
    tExtrudersHeated = tExtrudersHeated && tAnyHeating;
    const bool tBedHeated = m_bedTemp <= 0.0f || m_bedTemp >= m_desiredBedTemp - 1.0f;

    if (!anyTargetReported()) {
        // The heaters are off, whoever turned them off.
        m_desiredTargetsSent = false;
    }
    if (!(tExtrudersHeated && tBedHeated)) {
        setIsHeated(false);
        // The heaters are on while the firmware has a target for one, whoever set it.
        setIsHeating(anyTargetReported());
    } else if (!isPrinting()) {
        printerDebug(QStringLiteral(
            "kvPrinter::parseHeatResponse: if (tExtrudersHeated && tBedHeated && !isPrinting())"));
        setIsHeating(false);
        setIsHeated(true);
        if (isWaitingToPrint() && m_printerFile) {
            printerDebug(QStringLiteral(
                "kvPrinter::parseHeatResponse: if (isWaitingToPrint() && m_printerFile != NULL)"));
            fire(PrintEvent::HeatReached);
        }
    }

    if (!m_isHeated && !m_isHeating && !isPrinting() && isWaitingToPrint()) {
        printerDebug(QStringLiteral("kvPrinter::parseHeatResponse: if (!isHeated() && "
                                    "!isHeating() && !isPrinting() && isWaitingToPrint())"));
        heatPrinter(true);
    }

    // While printing, the report's "ok" (if it has one) lets the next line go.
}

int kvPrinter::getHeatTimerDelta() const
{
    if (!m_lastTempCheck) {
        return 0;
    }
    const qint64 tDelta = m_clock() - *m_lastTempCheck;
    return int(
        qBound<qint64>(std::numeric_limits<int>::min(), tDelta, std::numeric_limits<int>::max()));
}

void kvPrinter::onCheckHeatTimerTick(bool pSkipIntervalCheck)
{
    printerDebug(QStringLiteral("OnCheckHeatTimer"));
    noteSilence();
    goOnAfterSilence();
    const int tDelta = getHeatTimerDelta();
    printerDebug(QStringLiteral("OnCheckHeatTimer: tDelta: ") + QString::number(tDelta));
    if (tDelta < HeatCheckIntervalMs && !pSkipIntervalCheck) {
        if (m_timeCheckCount != 0) {
            printerDebug(QStringLiteral("OnCheckHeatTimer: did not check temp"));
            return;
        }
        m_timeCheckCount = 1;
    } else {
        ++m_timeCheckCount;
    }
    printerDebug(
        QStringLiteral("OnCheckHeatTimer: m_timeCheckCount: ") + QString::number(m_timeCheckCount));
    // One check waiting behind a busy firmware is enough.
    const QString tCheck = QStringLiteral("M105");
    if (m_isConnected && m_serialPort.isOpen()
        && std::none_of(m_outgoing.cbegin(), m_outgoing.cend(),
            [&](const Outgoing &pLine) { return pLine.text == tCheck; })) {
        printerDebug(QStringLiteral("OnCheckHeatTimer: sending command to printer!"));
        sendCommandToPrinter(tCheck);
    }
    m_lastTempCheck = m_clock();
}

void kvPrinter::startCheckHeatTimer()
{
    if (!m_isConnected || !m_serialPort.isOpen()) {
        return;
    }
    m_lastTempCheck = m_clock();
    onCheckHeatTimerTick(true);
    m_checkHeatTimer->start();
}

void kvPrinter::sendHeatExtruder(bool pValue, int pExtruder, float pTemp)
{
    if (pValue) {
        sendCommandToPrinter(QStringLiteral("M104 S") + number(pTemp) + QStringLiteral(" T")
            + QString::number(pExtruder));
        setStatusString(QStringLiteral("Heating Extruder ") + QString::number(pExtruder));
    } else {
        sendCommandToPrinter(QStringLiteral("M104 S0 T") + QString::number(pExtruder));
        setStatusString(
            QStringLiteral("Tuning OFF heat to extruder ") + QString::number(pExtruder));
    }
}

void kvPrinter::sendHeatBed(bool pValue, float pTemp)
{
    if (pValue) {
        sendCommandToPrinter(QStringLiteral("M140 S") + number(pTemp));
        setStatusString(QStringLiteral("Heating Bed"));
    } else {
        sendCommandToPrinter(QStringLiteral("M140 S0"));
        setStatusString(QStringLiteral("Tunring OFF heat to the bed"));
    }
}

void kvPrinter::sendHeatExtruders(bool pValue, float pTemp)
{
    for (int i = 0; i < extruderCount(); ++i) {
        sendHeatExtruder(pValue, i, pTemp);
    }
}

void kvPrinter::heatPrinter(bool pValue)
{
    // Heaters that cannot be told anything keep the state they have.
    if (!canSend() || m_halted) {
        return;
    }
    if (pValue) {
        // Heaters someone else turned on are given the targets the print waits for.
        if (m_isHeating && m_desiredTargetsSent) {
            return;
        }
        {
            const QScopedValueRollback<bool> tDesired(m_sendingDesired, true);
            for (int i = 0; i < extruderCount(); ++i) {
                if (isWatched(i)) {
                    sendHeatExtruder(true, i, m_desiredExtruderTemps.at(i));
                }
            }
            sendHeatBed(true, m_desiredBedTemp);
        }
        m_desiredTargetsSent = true;
        setIsHeating(true);
    } else {
        for (int i = 0; i < extruderCount(); ++i) {
            sendHeatExtruder(false, i, 0.0f);
        }
        sendHeatBed(false, 0.0f);
        setIsHeating(false);
    }
}

void kvPrinter::noteHeaterCommand(const QString &pCommand)
{
    const std::optional<Kv::CommandLines::HeaterTarget> tSet
        = Kv::CommandLines::targetSetBy(pCommand);
    if (!tSet) {
        return;
    }
    m_pendingTargets.append({tSet->heater, tSet->target, 0});
    if (!m_sendingDesired) {
        m_desiredTargetsSent = false;
    }
    if (tSet->target > 0.0f) {
        setIsHeating(true);
    }
}

bool kvPrinter::anyTargetReported() const
{
    return m_bedSetTemp > 0.0f
        || std::any_of(m_extruderSetTemps.cbegin(), m_extruderSetTemps.cend(),
            [](float pTarget) { return pTarget > 0.0f; });
}

void kvPrinter::updateDesiredTemps()
{
    if (isTovraType()) {
        setDesiredBedTemp(100.0f);
        setDesiredExtruderTemp(230.0f);
    } else {
        setDesiredBedTemp(105.0f);
        setDesiredExtruderTemp(215.0f);
    }
}

void kvPrinter::setFilamentType(Kv::Defines::kvFilamentType pType)
{
    const bool tTovra = isTovraType();
    m_filamentType = pType;
    if (pType == Kv::Defines::FilamentTypeABS) {
        setDesiredBedTemp(tTovra ? 100.0f : 105.0f);
        setDesiredExtruderTemp(tTovra ? 230.0f : 215.0f);
    } else if (pType == Kv::Defines::FilamentTypePLA) {
        setDesiredBedTemp(50.0f);
        setDesiredExtruderTemp(190.0f);
    }
    if (m_isHeating || m_isHeated || isWaitingToPrint() || m_extruderWatt != 0.0f
        || m_bedWatt != 0.0f) {
        sendHeatBed(true, m_desiredBedTemp);
        for (int i = 0; i < extruderCount(); ++i) {
            sendHeatExtruder(true, i, m_desiredExtruderTemps.at(i));
        }
    }
}

void kvPrinter::setExtruderTemp(int pExtruder, float pValue)
{
    if (pExtruder < 0 || pExtruder >= extruderCount()) {
        return;
    }
    m_extruderTemps[pExtruder] = pValue;
    emit ExtruderTempChange(this, pExtruder, pValue);
    updateWindows();
}

void kvPrinter::setExtruderSetTemp(int pExtruder, float pValue)
{
    if (pExtruder < 0 || pExtruder >= extruderCount()) {
        return;
    }
    m_extruderSetTemps[pExtruder] = pValue;
    emit ExtruderSetTempChange(this, pExtruder, pValue);
    updateWindows();
}

void kvPrinter::setBedTemp(float pValue)
{
    m_bedTemp = pValue;
    m_bedIsHeated = pValue > 0.0f;
    emit BedTempChange(this, pValue);
    updateWindows();
}

void kvPrinter::setBedSetTemp(float pValue)
{
    m_bedSetTemp = pValue;
    emit BedSetTempChange(this, pValue);
    updateWindows();
}

void kvPrinter::setIsHeating(bool pValue)
{
    if (m_isHeating == pValue) {
        return;
    }
    m_isHeating = pValue;
    emit IsHeatingChanged(this, pValue);
    updateWindows();
}

void kvPrinter::setIsHeated(bool pValue)
{
    if (m_isHeated == pValue) {
        return;
    }
    m_isHeated = pValue;
    emit IsHeatedChanged(this, pValue);
    updateWindows();
}

void kvPrinter::setDesiredExtruderTemp(float pValue)
{
    printerDebug(QStringLiteral("setDesiredExtruderTemp(float pValue)"));
    m_desiredExtruderTemps.fill(pValue);
}

void kvPrinter::setDesiredExtruderTemp(int pExtruder, float pValue)
{
    if (pExtruder >= 0 && pExtruder < extruderCount()) {
        m_desiredExtruderTemps[pExtruder] = pValue;
    }
}

void kvPrinter::setExtruderToldToHeat(int pExtruder, bool pValue)
{
    if (pExtruder >= 0 && pExtruder < extruderCount()) {
        m_extruderToldToHeat[pExtruder] = pValue;
    }
}

bool kvPrinter::extruderToldToHeat(int pExtruder) const
{
    return pExtruder >= 0 && pExtruder < extruderCount() && m_extruderToldToHeat.at(pExtruder);
}

float kvPrinter::extruderTemp(int pExtruder) const
{
    return (pExtruder >= 0 && pExtruder < extruderCount()) ? m_extruderTemps.at(pExtruder)
                                                           : -100.0f;
}

float kvPrinter::extruderDesiredTemp(int pExtruder) const
{
    return (pExtruder >= 0 && pExtruder < extruderCount()) ? m_desiredExtruderTemps.at(pExtruder)
                                                           : 0.0f;
}

float kvPrinter::extruderSetTemp(int pExtruder) const
{
    return (pExtruder >= 0 && pExtruder < extruderCount()) ? m_extruderSetTemps.at(pExtruder)
                                                           : 0.0f;
}

bool kvPrinter::extruderTurnOffAfterPrint(int pExtruder) const
{
    return pExtruder >= 0 && pExtruder < extruderCount()
        && m_extruderTurnOffAfterPrint.at(pExtruder);
}

void kvPrinter::onPrinterConfigHeatBed(bool pValue, float pTemp)
{
    if (!canSend()) {
        updateWindows();
        return;
    }
    setDesiredBedTemp(pTemp);
    sendHeatBed(pValue, pTemp);
    setBedToldToHeat(pValue);
    updateWindows();
}

void kvPrinter::onPrinterConfigHeatExtruder(int pExtruder, bool pValue, float pTemp)
{
    if (!canSend()) {
        updateWindows();
        return;
    }
    const bool tKnown = pExtruder >= 0 && pExtruder < extruderCount();
    if (tKnown) {
        setDesiredExtruderTemp(pExtruder, pTemp);
    }
    sendHeatExtruder(pValue, pExtruder, pTemp);
    if (tKnown) {
        setExtruderToldToHeat(pExtruder, pValue);
    }
    updateWindows();
}

void kvPrinter::onExtruderTurnOffAfterPrint(int pExtruder, bool pValue)
{
    if (pExtruder >= 0 && pExtruder < extruderCount()) {
        m_extruderTurnOffAfterPrint[pExtruder] = pValue;
    }
}

void kvPrinter::onBedTurnOffAfterPrint(bool pValue)
{
    m_bedTurnOffAfterPrint = pValue;
}
