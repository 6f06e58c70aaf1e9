// The handshake: asking the printer who it is, a board that greets while it is asked, the
// identification against the printer types table and the connection time-out.
#include "kvPrinter.h"

#include "kvFirmware.h"
#include "kvLogging.h"
#include "kvPlatform.h"
#include "kvPrinterSettings.h"

#include <QTimer>

#include <cmath>

void kvPrinter::connectToPrinter()
{
    if (m_portPath.isEmpty()) {
        printerDebug(QStringLiteral("connectToPrinter: no port name"));
        return;
    }
    // A second identification would reset the targets and write the EEPROM mid-print.
    if (m_printState != PrintState::Idle) {
        setStatusString(QStringLiteral("The printer is busy with a print; it is not identified "
                                       "again until the print is stopped."));
        return;
    }

    // A halted firmware reads nothing but the poll: asked again on its open port, it is asked
    // nothing, and stays halted.
    if (m_halted && m_serialPort.isOpen()) {
        printerDebug(QStringLiteral("connectToPrinter: the printer has halted; not asked again"));
        return;
    }
    if (!m_serialPort.isOpen()) {
        forgetReplies();
        forgetOutgoing();
        m_closing = false;
        m_serialPort.setPortName(m_portPath);
        if (!m_serialPort.open(QIODevice::ReadWrite)) {
            qCDebug(lcPrinter) << m_serialPort.errorString();
            if (m_serialPort.error() == QSerialPort::PermissionError) {
                setStatusString(Kv::Platform::serialPortOpenProblem(m_portPath));
            }
        } else {
            // What the device said before this open answers nothing of this connection.
            m_serialPort.clear(QSerialPort::Input);
            m_freshConnection = true;
        }
    }

    if (!m_serialPort.isOpen()) {
        printerDebug(QStringLiteral("connectToPrinter: port not open"));
    } else {
        sendCommandToPrinter(QStringLiteral("M115"));
        m_identityAsked = true;
        m_identityReplyRead = false;
        m_identityAskedAgain = false;
        m_workSaidAt.reset();
    }
    m_connectTimeOutTimer->start();
}

void kvPrinter::setDebugLevel(int pLevel)
{
    sendCommandToPrinter(QStringLiteral("M111 ") + QString::number(pLevel));
}

void kvPrinter::parseFirmware(QString pResponse)
{
    printerDebug(QStringLiteral("parseFirmware Parseing Firmware. ") + pResponse);
    m_firmware->parseM115Reply(pResponse);
    onFirmwareExtruderCountUpdated();
    onFirmwareMachineTypeUpdated();
}

void kvPrinter::onFirmwareExtruderCountUpdated()
{
    m_extruderTemps.clear();
    m_desiredExtruderTemps.clear();
    m_extruderSetTemps.clear();
    m_extruderTurnOffAfterPrint.clear();
    m_extruderToldToHeat.clear();
    const float tCount = m_firmware->ExtruderCount();
    if (tCount > 0.0f) {
        const int tEntries = int(std::ceil(tCount));
        m_extruderTemps.fill(0.0f, tEntries);
        m_desiredExtruderTemps.fill(0.0f, tEntries);
        m_extruderSetTemps.fill(0.0f, tEntries);
        m_extruderTurnOffAfterPrint.fill(true, tEntries);
        m_extruderToldToHeat.fill(false, tEntries);
    }
    updateDesiredTemps();
}

void kvPrinter::onFirmwareMachineTypeUpdated()
{
    kvPrinterSettings *tSettings = getPrinterSettings(m_firmware->MachineType());
    if (!tSettings) {
        printerDebug(QStringLiteral("printer not found"));
        const QString tStatus = QStringLiteral("Unknown printer type ")
            + m_firmware->MachineTypeOrName() + QStringLiteral(" on ") + m_portPath
            + QStringLiteral(".");
        if (m_statusString != tStatus) {
            setStatusString(tStatus);
        }
    } else {
        m_printerSettings = tSettings;
        // A firmware that kill() halted answers nothing: one that answers a new connection has
        // been reset. Marlin's stopped state answers all the same; its greeting ends it.
        if (m_freshConnection && !m_haltIsStop) {
            m_halted = false;
        }
        m_freshConnection = false;
        if (isTovraType()) {
            sendCommandToPrinter(QStringLiteral("M203 E3.0"));
            sendCommandToPrinter(QStringLiteral("M92 E105"));
            sendCommandToPrinter(QStringLiteral("M500"));
        }
        setDebugLevel(6);
        setIsConnected(true);
        startCheckHeatTimer();
        m_connectTimeOutTimer->stop();
    }
    if (!m_isConnected) {
        printerDebug(QStringLiteral("Unknown printer!"));
    }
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
        if (!m_isConnected && m_connectTimeOutTimer->isActive() && canSend()
            && !m_identityAskedAgain) {
            // Its "M115" may have been lost: it is asked again. A board that was only slow
            // answers both; the second answer identifies nothing.
            printerDebug(QStringLiteral("onGreetingTimeOut: no answer after the greeting"));
            askIdentityAgain();
        }
    }
}

void kvPrinter::askIdentityAgain()
{
    // Aside: the lines behind the first "M115" wait for its answer only, since the board may
    // have lost either.
    m_identityAskedAgain = true;
    Outgoing tLine {QStringLiteral("M115")};
    tLine.aside = true;
    writeLine(tLine);
}

void kvPrinter::onConnectTimeOutTimerTick()
{
    // A board busy with a long command (a wait for heat, a homing left by another program)
    // answers "M115" when it ends. While it says that it works, it is waited for, and asked
    // once more in case the first was lost.
    if (m_identityAsked && canSend() && m_workSaidAt
        && m_clock() - *m_workSaidAt < m_connectTimeOutTimer->interval()) {
        printerDebug(QStringLiteral("onConnectTimeOutTimerTick: the printer is busy"));
        if (!m_identityAskedAgain && m_unacknowledged > 0) {
            askIdentityAgain();
        }
        return;
    }
    printerDebug(QStringLiteral("onConnectTimeOutTimerTick"));
    m_checkHeatTimer->stop();
    m_connectTimeOutTimer->stop();
    if (fire(PrintEvent::TimeOut)) {
        setStatusString(QStringLiteral("The printer on ") + m_portPath
            + QStringLiteral(" did not answer; the print was stopped."));
    }
    // A printer that does not answer is not waited for.
    forgetOutgoing();
    closePort();
    if (m_isConnected) {
        setIsConnected(false);
    }
    emit ConnectionTimeOut(this);
}
