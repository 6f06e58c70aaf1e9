// Temperature reports, the temperature poll, the heaters and the heated rule.
#include "kvPrinter.h"

#include "kvCommandLines.h"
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

// "T:" or "T0:" at the start of a word, followed by a number, or by what a broken sensor
// reads ("nan", "inf").
bool hasTemperatureReading(const QString &pResponse)
{
    static const QRegularExpression tReading(
        QStringLiteral("(?:^|\\s)T0?:\\s*[-+]?(?:\\d|\\.\\d|(?i:nan|inf)(?![a-z]))"));
    return tReading.match(pResponse).hasMatch();
}

} // namespace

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
    // The poll's own last check is an interval ago, give or take a timer that fires a little
    // early or late: a tick checks unless another check came within half an interval.
    constexpr int tRecentMs = HeatCheckIntervalMs / 2;
    if (tDelta < tRecentMs && !pSkipIntervalCheck) {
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
