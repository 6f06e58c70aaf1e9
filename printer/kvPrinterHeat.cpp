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

    using Kv::TemperatureFields::Reading;
    const Kv::TemperatureFields::Report tReport
        = Kv::TemperatureFields::read(pResponse, extruderCount());
    // Each extruder's field: its own ("T0:"), or else the "T:" of a printer of one extruder, or
    // of the extruder a wait for heat is for (a firmware that reports only "T:" while it waits).
    QVector<std::optional<Reading>> tExtruders = tReport.extruders;
    if (tReport.extruder) {
        m_lastTemp = tReport.extruder->current;
        m_lastSetTemp = tReport.extruder->target.value_or(m_lastSetTemp);
        const int tOf = extruderCount() == 1 ? 0 : extruderWaitedFor();
        if (tOf >= 0 && tOf < tExtruders.size() && !tExtruders.at(tOf)) {
            tExtruders[tOf] = tReport.extruder;
        }
    }
    // Applied in one order, whatever the report's: the bed, each extruder, the heater powers. A
    // field without a target leaves the target as it was.
    if (tReport.bed) {
        setBedTemp(tReport.bed->current);
        if (tReport.bed->target) {
            m_targetsReported = true;
            setBedSetTemp(*tReport.bed->target);
        }
    }
    for (int i = 0; i < tExtruders.size(); ++i) {
        if (tExtruders.at(i)) {
            setExtruderTemp(i, tExtruders.at(i)->current);
            if (tExtruders.at(i)->target) {
                m_targetsReported = true;
                setExtruderSetTemp(i, *tExtruders.at(i)->target);
            }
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
        std::optional<Reading> tField;
        if (pHeater == HeaterTarget::Bed) {
            tField = tReport.bed;
        } else if (pHeater == HeaterTarget::ActiveExtruder) {
            tField = tReport.extruder;
        } else if (pHeater >= 0 && pHeater < tExtruders.size()) {
            tField = tExtruders.at(pHeater);
        }
        return tField ? tField->target : std::nullopt;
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

    // The targets the report shows are as it tells them now.
    for (auto tIt = m_toldTargets.begin(); tIt != m_toldTargets.end();) {
        tIt = tShown(tIt.key()) ? m_toldTargets.erase(tIt) : std::next(tIt);
    }
    if (!anyTargetReported() || !holdsDesiredTargets()) {
        // The heaters are off, or others gave them targets of their own.
        m_desiredTargetsSent = false;
    }
    if (!heatedForPrint()) {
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

    // A print that waits gives the heaters its own targets again when others changed them.
    if (!m_isHeated && !isPrinting() && isWaitingToPrint()) {
        printerDebug(QStringLiteral("kvPrinter::parseHeatResponse: if (!isHeated() && "
                                    "!isPrinting() && isWaitingToPrint())"));
        heatPrinter(true);
    }

    // While printing, the report's "ok" (if it has one) lets the next line go.
}

int kvPrinter::extruderWaitedFor() const
{
    if (m_unacknowledged == 0 || !Kv::CommandLines::isHeatingWait(m_lastWritten)) {
        return -1;
    }
    return Kv::CommandLines::heaterOf(m_lastWritten).value_or(-1);
}

namespace {

// A heater is at a print's target when its reading lies from 1 degree below the target (as
// the firmware's own wait for heat counts it) to 3 above it (as close as Marlin counts a
// heater that holds its target); a heater left hotter by another print is not.
constexpr float BelowTargetC = 1.0f;
constexpr float AboveTargetC = 3.0f;

bool nearTarget(float pReading, float pTarget)
{
    return pReading >= pTarget - BelowTargetC && pReading <= pTarget + AboveTargetC;
}

bool sameTarget(float pReported, float pTarget)
{
    return std::fabs(pReported - pTarget) < 1.0f;
}

} // namespace

bool kvPrinter::holdsDesiredTargets() const
{
    // A firmware that never reports its targets is taken at its word.
    if (!m_targetsReported) {
        return true;
    }
    for (int i = 0; i < extruderCount(); ++i) {
        if (isWatched(i) && !sameTarget(m_extruderSetTemps.at(i), m_desiredExtruderTemps.at(i))) {
            return false;
        }
    }
    // A bed that reads 0 or below is no bed.
    return m_bedTemp <= 0.0f || sameTarget(m_bedSetTemp, m_desiredBedTemp);
}

bool kvPrinter::heatedForPrint() const
{
    bool tAnyWatched = false;
    for (int i = 0; i < extruderCount(); ++i) {
        if (!isWatched(i)) {
            continue;
        }
        tAnyWatched = true;
        if (!nearTarget(m_extruderTemps.at(i), m_desiredExtruderTemps.at(i))) {
            return false;
        }
    }
    return tAnyWatched && holdsDesiredTargets()
        && (m_bedTemp <= 0.0f || nearTarget(m_bedTemp, m_desiredBedTemp));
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
    // The status numbers the extruders as their labels do, from 1.
    if (pValue) {
        sendCommandToPrinter(QStringLiteral("M104 S") + number(pTemp) + QStringLiteral(" T")
            + QString::number(pExtruder));
        setStatusString(QStringLiteral("Heating Extruder ") + QString::number(pExtruder + 1));
    } else {
        sendCommandToPrinter(QStringLiteral("M104 S0 T") + QString::number(pExtruder));
        setStatusString(
            QStringLiteral("Tuning OFF heat to extruder ") + QString::number(pExtruder + 1));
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
        if (!(m_isHeating && m_desiredTargetsSent)) {
            sendDesiredTargets();
        }
    } else {
        for (int i = 0; i < extruderCount(); ++i) {
            sendHeatExtruder(false, i, 0.0f);
        }
        sendHeatBed(false, 0.0f);
        setIsHeating(false);
    }
}

void kvPrinter::sendDesiredTargets()
{
    if (!canSend() || m_halted) {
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
}

void kvPrinter::switchHeatersOff()
{
    if (!(m_isHeating || m_isHeated || m_bedToldToHeat || m_extruderToldToHeat.contains(true))
        || !canSend() || m_halted) {
        return;
    }
    heatPrinter(false);
    // Once these lines are out nothing heats: no heater is shown heating, heated or told to.
    setIsHeated(false);
    m_bedToldToHeat = false;
    m_extruderToldToHeat.fill(false);
    setBedSetTemp(0.0f);
    for (int i = 0; i < extruderCount(); ++i) {
        setExtruderSetTemp(i, 0.0f);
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
    // An extruder command without "T" is for the only extruder there is.
    const bool tTheOnly
        = tSet->heater == Kv::CommandLines::HeaterTarget::ActiveExtruder && extruderCount() == 1;
    m_toldTargets.insert(tTheOnly ? 0 : tSet->heater, tSet->target);
    if (!m_sendingDesired) {
        m_desiredTargetsSent = false;
    }
    if (tSet->target > 0.0f) {
        setIsHeating(true);
    }
}

void kvPrinter::noteHeaterLineWritten(const QString &pCommand)
{
    const std::optional<Kv::CommandLines::HeaterTarget> tSet
        = Kv::CommandLines::targetSetBy(pCommand);
    if (!tSet) {
        return;
    }
    for (PendingTarget &tPending : m_pendingTargets) {
        if (tPending.line == 0) {
            tPending.line = m_linesWritten;
            break;
        }
    }
    // A heater going off is no longer at the print's target, whatever the last report said.
    if (tSet->target <= 0.0f) {
        setIsHeated(false);
    }
}

bool kvPrinter::anyTargetReported() const
{
    return m_bedSetTemp > 0.0f
        || std::any_of(m_extruderSetTemps.cbegin(), m_extruderSetTemps.cend(),
            [](float pTarget) { return pTarget > 0.0f; });
}

void kvPrinter::prepareTools()
{
    m_toolsHeated.resize(extruderCount());
    for (int i = 0; i < extruderCount(); ++i) {
        m_toolsHeated[i] = isWatched(i);
    }
    // With one extruder there is nothing to choose, and with all of them none to select.
    m_toolToSelect = -1;
    if (extruderCount() > 1 && m_activeExtruder != Kv::Defines::ActiveExtruderAll) {
        m_toolToSelect = m_toolsHeated.indexOf(true);
    }
}

bool kvPrinter::selectChosenTool()
{
    if (m_toolToSelect < 0) {
        return false;
    }
    const int tTool = m_toolToSelect;
    m_toolToSelect = -1;
    sendCommandToPrinter(QStringLiteral("T") + QString::number(tTool));
    return true;
}

void kvPrinter::heatToolBefore(const QString &pLine)
{
    const std::optional<int> tTool = Kv::CommandLines::toolSelectedBy(pLine);
    if (!tTool || *tTool >= extruderCount()) {
        return;
    }
    if (m_toolsHeated.size() != extruderCount()) {
        // A print started without its tools prepared (the resume button on an idle printer):
        // the extruders chosen count as heated, and none is selected now.
        prepareTools();
        m_toolToSelect = -1;
    }
    if (m_toolsHeated.at(*tTool)) {
        return;
    }
    m_toolsHeated[*tTool] = true;
    sendCommandToPrinter(QStringLiteral("M109 S") + number(m_desiredExtruderTemps.at(*tTool))
        + QStringLiteral(" T") + QString::number(*tTool));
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
    // The filament is that of the extruders chosen; the others keep their targets. Another
    // value changes no target.
    const auto tSet = [this](float pBed, float pExtruder) {
        setDesiredBedTemp(pBed);
        for (int i = 0; i < extruderCount(); ++i) {
            if (isWatched(i)) {
                setDesiredExtruderTemp(i, pExtruder);
            }
        }
    };
    if (pType == Kv::Defines::FilamentTypeABS) {
        tSet(tTovra ? 100.0f : 105.0f, tTovra ? 230.0f : 215.0f);
    } else if (pType == Kv::Defines::FilamentTypePLA) {
        tSet(50.0f, 190.0f);
    }
    // Only what heats gets its new target.
    if (heaterOn(Kv::CommandLines::HeaterTarget::Bed)) {
        sendHeatBed(true, m_desiredBedTemp);
    }
    for (int i = 0; i < extruderCount(); ++i) {
        if (isWatched(i) && heaterOn(i)) {
            sendHeatExtruder(true, i, m_desiredExtruderTemps.at(i));
        }
    }
}

bool kvPrinter::heaterOn(int pHeater) const
{
    // The last target told since the last report that counted, else the one it reported.
    const auto tTold = m_toldTargets.constFind(pHeater);
    if (tTold != m_toldTargets.constEnd()) {
        return *tTold > 0.0f;
    }
    return pHeater == Kv::CommandLines::HeaterTarget::Bed ? m_bedSetTemp > 0.0f
                                                          : extruderSetTemp(pHeater) > 0.0f;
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
