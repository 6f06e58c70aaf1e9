// Manual commands (moves, homing, extrusion, Z offset) and the printer's windows:
// the printer window and the Z-offset calibration.
#include "kvPrinter.h"

#include "kvCommandLines.h"
#include "kvFirmware.h"
#include "kvLogging.h"
#include "kvPrinterConfig.h"
#include "kvPrinterFile.h"
#include "kvPrinterZOffsetCalibration.h"
#include "kvWireNumber.h"

#include <QRegularExpression>
#include <QTimer>

namespace {

using Kv::Wire::number;

// Any coordinate other than X, Y or Z gives an empty string: move() then sends nothing, and
// moveHome() homes all axes.
QString axisLetter(Kv::Defines::kvCoordinate pAxis)
{
    switch (pAxis) {
    case Kv::Defines::CoordinateX:
        return QStringLiteral("X");
    case Kv::Defines::CoordinateY:
        return QStringLiteral("Y");
    case Kv::Defines::CoordinateZ:
        return QStringLiteral("Z");
    default:
        return QString();
    }
}

// Whether a trimmed line is the command pWord ("M112", not "M1120"), in any case.
bool isCommand(const QString &pLine, QLatin1String pWord)
{
    // The line must already be trimmed, since leading blanks defeat startsWith. For "M1120", the
    // prefix matches but the character after the word is the digit '0', so the result is false.
    // "M112" alone matches on equal size, and "m112 S0" matches because a blank follows.
    return pLine.startsWith(pWord, Qt::CaseInsensitive)
        && (pLine.size() == pWord.size() || !pLine.at(pWord.size()).isDigit());
}

} // namespace

// Switches to relative positioning (G91) for the single move and back to absolute (G90)
// afterwards, so later commands keep absolute coordinates. For X and 10 the middle line is "G1 X"
// followed by number(10) and " F4800".
void kvPrinter::move(Kv::Defines::kvCoordinate pDirection, float pValue)
{
    const QString tAxis = axisLetter(pDirection);
    if (tAxis.isEmpty()) {
        return;
    }
    sendCommandToPrinter(QStringLiteral("G91"));
    sendCommandToPrinter(QStringLiteral("G1 ") + tAxis + number(pValue) + QStringLiteral(" F4800"));
    sendCommandToPrinter(QStringLiteral("G90"));
}

void kvPrinter::moveHome(Kv::Defines::kvCoordinate pDirection)
{
    const QString tAxis = axisLetter(pDirection);
    // An empty axis sends a bare "G28", which homes every axis; otherwise one axis is homed, as in
    // "G28 X0".
    sendCommandToPrinter(tAxis.isEmpty() ? QStringLiteral("G28")
                                         : QStringLiteral("G28 ") + tAxis + QStringLiteral("0"));
}

// Homes X and Y first, then makes one relative move of minus half the bed size on each axis. For a
// 200 by 220 bed, the move line carries X and Y values of number(-100) and number(-110).
void kvPrinter::onPrinterConfigMoveCenter()
{
    moveHome(Kv::Defines::CoordinateX);
    moveHome(Kv::Defines::CoordinateY);
    const kvVector3D tBed = m_printerSettings->bedSize();
    sendCommandToPrinter(QStringLiteral("G91"));
    sendCommandToPrinter(QStringLiteral("G1 X") + number(tBed.x() * -0.5f) + QStringLiteral(" Y")
        + number(tBed.y() * -0.5f) + QStringLiteral(" F4800"));
    sendCommandToPrinter(QStringLiteral("G90"));
}

// The tool change T<n> comes first so that the E move acts on the chosen extruder. The length is
// made positive and sent slowly at F120, between G91 and G90 like a manual move.
void kvPrinter::extrude(int pExtruder, int pValue)
{
    sendCommandToPrinter(QStringLiteral("T") + QString::number(pExtruder));
    sendCommandToPrinter(QStringLiteral("G91"));
    sendCommandToPrinter(
        QStringLiteral("G1 E") + QString::number(pValue) + QStringLiteral(" F120"));
    sendCommandToPrinter(QStringLiteral("G90"));
}

void kvPrinter::retract(int pExtruder, int pValue)
{
    // Same sequence as extrude(), but the E length is negated and the feed rate is F1800.
    sendCommandToPrinter(QStringLiteral("T") + QString::number(pExtruder));
    sendCommandToPrinter(QStringLiteral("G91"));
    sendCommandToPrinter(
        QStringLiteral("G1 E-") + QString::number(pValue) + QStringLiteral(" F1800"));
    sendCommandToPrinter(QStringLiteral("G90"));
}

void kvPrinter::setZOffset(float pValue)
{
    // M851 sets the probe's Z offset; the M500 that follows stores the settings, so the offset is
    // kept across a restart.
    sendCommandToPrinter(QStringLiteral("M851 Z") + number(pValue));
    sendCommandToPrinter(QStringLiteral("M500"));
}

void kvPrinter::onPrinterConfigMove(Kv::Defines::kvCoordinate pDirection, float pValue)
{
    move(pDirection, pValue);
}

void kvPrinter::onPrinterConfigMoveHome(Kv::Defines::kvCoordinate pDirection)
{
    moveHome(pDirection);
}

void kvPrinter::onPrinterConfigExtrudeFilament(int pExtruder, int pValue)
{
    extrude(pExtruder, pValue);
}

void kvPrinter::onPrinterConfigRetractFilament(int pExtruder, int pValue)
{
    retract(pExtruder, pValue);
}

void kvPrinter::onPrinterConfigGCodeClicked(QString pGCode)
{
    // The halt checks use the trimmed text, but the normal path at the end sends pGCode as given.
    // While halted with sending possible, every non-empty command stops in this block, including
    // M108 and M112. When sending is not possible, or the text is empty, the command falls through
    // to the checks below.
    const QString tCommand = pGCode.trimmed();
    if (m_halted && canSend() && !tCommand.isEmpty()) {
        // Marlin's stopped state ends on "M999": the printer is ready once it has answered.
        if (m_haltIsStop && isCommand(tCommand, QLatin1String("M999"))) {
            // The line is queued on m_outgoing directly rather than through sendCommandToPrinter,
            // so that endsStop can be set on it. sendNextLine() is then called to start sending.
            Outgoing tLine {tCommand};
            tLine.endsStop = true;
            m_outgoing.enqueue(tLine);
            sendNextLine();
            return;
        }
        if (m_haltIsStop) {
            setStatusString(QStringLiteral("The printer has stopped on an error: \"") + tCommand
                + QStringLiteral("\" was not sent. Send \"M999\", or reset it."));
        } else {
            setStatusString(QStringLiteral("The printer has halted: \"") + tCommand
                + QStringLiteral("\" was not sent. Reset it, or disconnect and connect it again."));
        }
        return;
    }
    // "M108" ends a wait for heat and "M112" stops the firmware: they go at once, not behind
    // the line in flight.
    if (Kv::CommandLines::endsHeatingWait(tCommand) || isCommand(tCommand, QLatin1String("M112"))) {
        writeAtOnce(tCommand);
        return;
    }
    sendCommandToPrinter(pGCode);
}

void kvPrinter::onShowZCalibration()
{
    showZCalibration();
}

void kvPrinter::onSetNewZOffset(float pValue)
{
    setZOffset(pValue);
}

void kvPrinter::onRunZCalibrationTest()
{
    // The calibration homes and probes the bed: never over a part being printed.
    if (m_printState != PrintState::Idle) {
        setStatusString(QStringLiteral("The calibration cannot run while the printer is busy "
                                       "with a print."));
        return;
    }
    if (!canSend() || !m_isConnected) {
        setStatusString(QStringLiteral("The printer is not connected."));
        return;
    }
    // Both flags are set before M851 is sent. Its "Z Offset" reply, and the later probe and
    // coefficient lines, are then picked up by handleZOffsetCalibration().
    m_awaitingZOffset = true;
    m_calibrationRunning = true;
    sendCommandToPrinter(QStringLiteral("M851"));

    // The printer's own file, wired as every file it holds.
    setPrinterFile(QStringLiteral(":/ZOffsetCalibration.gcode"));
    m_printerFile->setUseRawGCode(true);
    m_printerFile->loadZOffsetCalibrationFile();
}

void kvPrinter::handleZOffsetCalibration(QString pResponse)
{
    // For a line such as "echo:Probe Z Offset: -1.25", the first ": " is the one after "Offset",
    // so tRest is "-1.25". Without a ": ", everything after the first character is used. The flag
    // is cleared, so only the first matching reply is taken.
    if (m_awaitingZOffset && pResponse.contains(QLatin1String("Z Offset"))) {
        m_awaitingZOffset = false;
        const int tAt = pResponse.indexOf(QLatin1String(": "));
        const QString tRest = (tAt >= 0 ? pResponse.mid(tAt + 2) : pResponse.mid(1)).trimmed();
        // The whole number: up to the first blank or line end.
        static const QRegularExpression tBlank(QStringLiteral("\\s"));
        const QString tValue = tRest.section(tBlank, 0, 0);
        if (m_zOffsetCalibration) {
            m_zOffsetCalibration->setZOffset(tValue);
        }
        return;
    }
    // The remaining checks compare the upper-cased text, so the firmware's letter case does not
    // matter.
    const QString tUpper = pResponse.toUpper();
    if (!m_calibrationRunning) {
        // Outside a calibration, a coefficients line seen during a print restarts the printing
        // status timer.
        if (isPrinting() && tUpper.contains(QLatin1String("EQN COEFFICIENTS"))) {
            m_printingStatusTimer->start();
        }
        return;
    }
    // While the calibration runs, each probe line goes to the window. The coefficients line also
    // ends the calibration by clearing m_calibrationRunning. Both lines are dropped when the
    // window has not been created.
    if (tUpper.contains(QLatin1String("BED X:"))) {
        if (m_zOffsetCalibration) {
            m_zOffsetCalibration->setProbeData(pResponse);
        }
    } else if (tUpper.contains(QLatin1String("EQN COEFFICIENTS"))) {
        if (m_zOffsetCalibration) {
            m_zOffsetCalibration->setEgnCoefficients(pResponse);
        }
        m_calibrationRunning = false;
    }
}

void kvPrinter::handleEEPROMSettings(QString pResponse)
{
    // Only "echo:" lines that name one of the listed settings codes are logged, and each such line
    // is logged once even if it names several codes. All other replies are ignored here.
    if (!pResponse.contains(QLatin1String("echo:"))) {
        return;
    }
    static const char *const tCodes[] = {"M92", "M201", "M203", "M204", "M205", "M206", "M301"};
    for (const char *tCode : tCodes) {
        if (pResponse.contains(QLatin1String(tCode))) {
            qCDebug(lcPrinter).noquote() << pResponse.trimmed();
            return;
        }
    }
}

void kvPrinter::setPrinterCommand(QString pCommand)
{
    if (m_printerConfig) {
        m_printerConfig->setPrinterCommand(pCommand);
    }
}

void kvPrinter::setPrinterResponse(QString pResponse)
{
    if (m_printerConfig) {
        m_printerConfig->setPrinterResponse(pResponse);
    }
}

void kvPrinter::showPrinterConfig()
{
    // The window is created once, on first use, and its signals are connected only then, so
    // showing it again adds no duplicate connections.
    if (!m_printerConfig) {
        m_printerConfig = new kvPrinterConfig();
        kvPrinterConfig *tWindow = m_printerConfig;
        connect(
            tWindow, &kvPrinterConfig::GCodeClicked, this, &kvPrinter::onPrinterConfigGCodeClicked);
        connect(tWindow, &kvPrinterConfig::HeatBed, this, &kvPrinter::onPrinterConfigHeatBed);
        connect(
            tWindow, &kvPrinterConfig::HeatExtruder, this, &kvPrinter::onPrinterConfigHeatExtruder);
        connect(tWindow, &kvPrinterConfig::Move, this, &kvPrinter::onPrinterConfigMove);
        connect(tWindow, &kvPrinterConfig::MoveHome, this, &kvPrinter::onPrinterConfigMoveHome);
        connect(tWindow, &kvPrinterConfig::ShowZCalibration, this, &kvPrinter::onShowZCalibration);
        connect(tWindow, &kvPrinterConfig::ExtrudeFilament, this,
            &kvPrinter::onPrinterConfigExtrudeFilament);
        connect(tWindow, &kvPrinterConfig::RetractFilament, this,
            &kvPrinter::onPrinterConfigRetractFilament);
        connect(tWindow, &kvPrinterConfig::ExtruderTurnOffAfterPrint, this,
            &kvPrinter::onExtruderTurnOffAfterPrint);
        connect(tWindow, &kvPrinterConfig::BedTurnOffAfterPrint, this,
            &kvPrinter::onBedTurnOffAfterPrint);
        connect(tWindow, &kvPrinterConfig::MoveCenter, this, &kvPrinter::onPrinterConfigMoveCenter);
    }
    // The title, set on every call, reads as "name (port)". The window is also refreshed from the
    // printer state before it is shown.
    m_printerConfig->setTitle(
        name() + QStringLiteral(" (") + m_serialPort.portName() + QStringLiteral(")"));
    updateWindows();
    // hide() followed by show() shows the window again even when it is already open.
    m_printerConfig->hide();
    m_printerConfig->show();
}

void kvPrinter::showZCalibration()
{
    if (!m_zOffsetCalibration) {
        m_zOffsetCalibration = new kvPrinterZOffsetCalibration();
        connect(m_zOffsetCalibration, &kvPrinterZOffsetCalibration::RunZOffsetCalibration, this,
            &kvPrinter::onRunZCalibrationTest);
        connect(m_zOffsetCalibration, &kvPrinterZOffsetCalibration::SetNewZOffset, this,
            &kvPrinter::onSetNewZOffset);
    }
    // The bed size is passed on every call, so the window follows the printer settings in force.
    // Setting m_awaitingZOffset lets the next "Z Offset" reply fill in the window's offset.
    m_zOffsetCalibration->setBedSize(m_printerSettings->bedSize());
    m_awaitingZOffset = true;
    m_zOffsetCalibration->show();
}

void kvPrinter::updateWindows()
{
    if (m_printerConfig) {
        kvPrinterConfig *tWindow = m_printerConfig;
        // All the window's setters run between setInitializing(true) and setInitializing(false),
        // so every call from here on must keep inside that pair.
        tWindow->setInitializing(true);
        tWindow->setFirmwareExtruderCountBox(number(m_firmware->ExtruderCount()));
        tWindow->setFirmwareMachineTypeBox(m_firmware->MachineType());
        tWindow->setFirmwareNameBox(m_firmware->Name());
        tWindow->setFirmwareProtocolVerBox(m_firmware->ProtocolVersion());
        tWindow->setFirmwareUrlBox(m_firmware->Url());
        tWindow->setFirmwareUUIDBox(m_firmware->UUID());
        tWindow->setIsConnected(m_isConnected);
        tWindow->setIsHeated(m_isHeated);
        tWindow->setIsHeating(m_isHeating);
        tWindow->setIsPrinting(isPrinting());
        tWindow->setIsPaused(isPaused());
        tWindow->setIsWaitingToPrint(isWaitingToPrint());
        // With a single extruder, the controls for the second extruder (index 1) are disabled.
        if (extruderCount() == 1) {
            tWindow->setExtruderEnabled(1, false);
        }
        // The power-off box shows true when the bed flag or any extruder flag is set. For example,
        // with bed false, extruder 0 false and extruder 1 true, it shows true.
        bool tAnyTurnOff = m_bedTurnOffAfterPrint;
        // m_extruderTemps, m_desiredExtruderTemps, m_extruderSetTemps, m_extruderToldToHeat and
        // m_extruderTurnOffAfterPrint are read by index up to extruderCount() - 1. Each must
        // therefore hold at least that many entries. Every extruder is given the same wattage,
        // m_extruderWatt.
        for (int i = 0; i < extruderCount(); ++i) {
            tWindow->setExtruderTemp(i, m_extruderTemps.at(i));
            tWindow->setExtruderWattage(i, m_extruderWatt);
            tWindow->setExtruderDesiredTemp(i, m_desiredExtruderTemps.at(i));
            tWindow->setExtruderSetTemp(i, m_extruderSetTemps.at(i));
            tWindow->setExtruderToldToHeat(i, m_extruderToldToHeat.at(i));
            tAnyTurnOff = tAnyTurnOff || m_extruderTurnOffAfterPrint.at(i);
        }
        tWindow->setBedIsHeated(m_bedIsHeated);
        tWindow->setBedTemp(m_bedTemp);
        tWindow->setBedWattage(m_bedWatt);
        tWindow->setBedDesiredTemp(m_desiredBedTemp);
        tWindow->setBedSetTemp(m_bedSetTemp);
        tWindow->setBedToldToHeat(m_bedToldToHeat);
        tWindow->setPowerTurnOffAfterPrint(tAnyTurnOff);
        tWindow->setInitializing(false);
    }
    if (m_zOffsetCalibration) {
        // The calibration window only needs to know whether a print is running or waiting.
        m_zOffsetCalibration->setIsPrinting(isPrinting());
        m_zOffsetCalibration->setIsWaitingToPrint(isWaitingToPrint());
    }
}
