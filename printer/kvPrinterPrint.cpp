// Printing and stopping: the print file, streaming its queue, the end of a print,
// killing and pausing it.
#include "kvPrinter.h"

#include "kvFirmwareLines.h"
#include "kvGCode.h"
#include "kvHelpers.h"
#include "kvPrinterFile.h"

#include <QTimer>

namespace {

QString flagText(bool pValue)
{
    return pValue ? QStringLiteral("true") : QStringLiteral("false");
}

// The printer's button of a line's meaning (kvPrinter::ButtonCode), or 0.
int buttonCodeOf(Kv::FirmwareLines::Meaning pMeaning)
{
    using Kv::FirmwareLines::Meaning;
    switch (pMeaning) {
    case Meaning::Home:
        return kvPrinter::ButtonHome;
    case Meaning::Cancel:
        return kvPrinter::ButtonCancel;
    case Meaning::Pause:
        return kvPrinter::ButtonPause;
    case Meaning::Resume:
        return kvPrinter::ButtonResume;
    default:
        return 0;
    }
}

} // namespace

// Disconnects the old file only when a different one replaces it; passing the same file again
// keeps its connections, and Qt::UniqueConnection stops them being doubled. This method does not
// delete the replaced file.
void kvPrinter::setPrinterFile(kvPrinterFile *pFile)
{
    if (m_printerFile && m_printerFile != pFile) {
        disconnect(m_printerFile, nullptr, this, nullptr);
    }
    m_printerFile = pFile;
    if (!pFile) {
        return;
    }
    connect(pFile, &kvPrinterFile::StatusUpdate, this, &kvPrinter::onPrinterFileStatusChanged,
        Qt::UniqueConnection);
    connect(pFile, &kvPrinterFile::GCodeQueueIsEmpty, this, &kvPrinter::onGCodeQueueIsEmpty,
        Qt::UniqueConnection);
    connect(pFile, &kvPrinterFile::STLParseComplete, this,
        &kvPrinter::onPrinterFileSTLParseComplete, Qt::UniqueConnection);
    connect(pFile, &kvPrinterFile::GCodeParseComplete, this,
        &kvPrinter::onPrinterFileGCodeParseComplete, Qt::UniqueConnection);
    // The file gets the logger, machine type, settings and bed center as they are now; later
    // changes are not passed on here.
    pFile->setLogger(m_logger);
    pFile->setMachineType(machineType());
    pFile->setPrinterSettings(m_printerSettings);
    pFile->setBedCenter(bedCenter());
}

void kvPrinter::setPrinterFile(QString pFileName)
{
    // The new file is parented to this printer, so Qt deletes it together with the printer.
    setPrinterFile(new kvPrinterFile(pFileName, this));
}

kvPrinterFile *kvPrinter::currentPrinterFile() const
{
    return m_printerFile.data();
}

QString kvPrinter::printerFile() const
{
    return m_printerFile ? m_printerFile->fileName() : QString();
}

void kvPrinter::print()
{
    // Only a print that is already streaming is ignored here; a paused or heat-waiting print goes
    // through canPrint and the print road, which picks the move for that state.
    if (m_printerFile && isPrinting()) {
        return;
    }
    if (canPrint()) {
        fire(PrintEvent::Print);
    }
}

void kvPrinter::holdPrint()
{
    if (canPrint()) {
        fire(PrintEvent::Hold);
    }
}

bool kvPrinter::canPrint()
{
    // Without a file no Refused event fires, so a print waiting for heat stays waiting.
    if (!m_printerFile) {
        setStatusString(QStringLiteral("3D model file has not been loaded."));
        return false;
    }
    QString tWhy;
    // Checked in this order, an empty queue is reported even when the printer is also
    // disconnected. Every refusal fires Refused, which moves a print waiting for heat back to
    // Idle.
    if (m_printerFile->isGCodeQueueEmpty()) {
        tWhy = QStringLiteral("3D model file has nothing to print.");
    } else if (!canSend() || !m_isConnected) {
        // No line goes out before the printer is identified.
        tWhy = QStringLiteral("The printer is not connected.");
    } else if (m_halted) {
        tWhy = haltedRefusal(m_haltIsStop);
    } else {
        return true;
    }
    fire(PrintEvent::Refused);
    setStatusString(tWhy);
    return false;
}

void kvPrinter::sendQueuedGCode()
{
    if (!isPrinting() || !m_printerFile || m_printerFile->isGCodeQueueEmpty()) {
        return;
    }
    // When this returns true, this call sends no print line.
    if (selectChosenTool()) {
        return;
    }

    // Lines that clean to nothing get no "ok" from a firmware: the next one goes instead.
    m_queueRanDry = false;
    // While this is set, onGCodeQueueIsEmpty records the empty signal the file emits during
    // dequeueGCode instead of dropping it.
    m_dequeuing = true;
    QString tLine;
    while (m_printerFile && !m_printerFile->isGCodeQueueEmpty()) {
        tLine = m_printerFile->dequeueGCode().Cleaned().trimmed();
        // Skips lines that clean to nothing. For a queue holding "; note" then "G1 X1", the first
        // line cleans to empty, so the loop goes on and "G1 X1" is sent. It also stops once the
        // file has said the queue is empty.
        if (!tLine.isEmpty() || m_queueRanDry) {
            break;
        }
    }
    m_dequeuing = false;
    if (!m_printerFile) {
        return;
    }
    // EndOfFile fires only after the last line has been written, so the end of the print never
    // comes before its final command.
    const bool tRanDry = m_queueRanDry || m_printerFile->isGCodeQueueEmpty();
    m_queueRanDry = false;

    if (!tLine.isEmpty()) {
        heatToolBefore(tLine);
        sendCommandToPrinter(tLine);
    }
    setPrintingProgress();
    onUpdatePrintingStatus();
    if (tLine.contains(QLatin1String("G29"))) {
        sendStatusChanged(QStringLiteral("Probing Bed..."));
    } else {
        sendStatusChanged(QStringLiteral("Printing..."));
    }
    if (tRanDry) {
        fire(PrintEvent::EndOfFile);
    }
}

void kvPrinter::setPrintingProgress()
{
    if (!m_printerFile) {
        return;
    }
    const int tTotal = m_printerFile->GCodeQueueCount();
    const int tLeft = m_printerFile->PrintQueueCount();
    // Progress is the share already sent, truncated to an int. With 200 lines in total and 50
    // left, it is (1 − 50/200) × 100 = 75; with no lines in total it is 100.
    m_printingProgress = tTotal > 0 ? int((1.0f - float(tLeft) / float(tTotal)) * 100.0f) : 100;
    emit PrinterPrintingProgressChanged(m_printingProgress);
}

void kvPrinter::onUpdatePrintingStatus()
{
    if (!m_printerFile) {
        return;
    }
    m_elapsedTime = Kv::millisecondsToTime(float(printElapsedMs()));
    // Sends the count as "[left/total]", for example "[50/200]", together with the elapsed time.
    emit PrintingStatusChanged(this,
        QStringLiteral("[") + QString::number(m_printerFile->PrintQueueCount())
            + QStringLiteral("/") + QString::number(m_printerFile->GCodeQueueCount())
            + QStringLiteral("]"),
        m_elapsedTime);
}

void kvPrinter::onGCodeQueueIsEmpty()
{
    // The end of the print runs once the last line is out (sendQueuedGCode).
    if (m_dequeuing) {
        m_queueRanDry = true;
    }
}

void kvPrinter::killPrint()
{
    printerDebug(QStringLiteral("void kvPrinter::killPrint(): isPrinting: ")
        + flagText(isPrinting()) + QStringLiteral(" isPaused: ") + flagText(isPaused())
        + QStringLiteral(" isWaitingToPrint: ") + flagText(isWaitingToPrint()));
    // Cleared before the stop, and even when no move follows, so that a later GCode parse
    // completion does not start the calibration print again.
    m_calibrationRunning = false;
    // The "does not answer" note is set only when the road made a move.
    if (fire(PrintEvent::Stop) && m_notAnswering) {
        setStatusString(QStringLiteral("The printer on ") + m_portPath
            + QStringLiteral(" does not answer; the print was stopped."));
    }
}

void kvPrinter::parseHalvarnTovraResponse(QString pResponse)
{
    printerDebug(QStringLiteral("kvPrinter::parseHalvarnTovraResponse: ") + pResponse);
    const Kv::FirmwareLines::Rule tRule = Kv::FirmwareLines::ruleOf(pResponse);
    const int tCode = buttonCodeOf(tRule.meaning);
    // Outside its scope the line starts nothing, but the window still hears about the button. A
    // line with no button (code 0) emits nothing.
    if (!actsNow(tRule.scope)) {
        // No print here to act on; the window holds one that waits for its slice.
        printerDebug(QStringLiteral("kvPrinter::parseHalvarnTovraResponse: no print under way"));
        if (tCode != 0) {
            emit ButtonPressed(this, tCode);
        }
        return;
    }
    pressButton(tCode);
}

void kvPrinter::pressButton(int pCode)
{
    switch (pCode) {
    case ButtonHome:
        // Homing a paused print would resume it in the air.
        if (!isPrinting() && m_printState != PrintState::Paused) {
            printerDebug(QStringLiteral("kvPrinter::parseHalvarnTovraResponse: HOME"));
            move(Kv::Defines::CoordinateZ, 10.0f);
            moveHome(Kv::Defines::CoordinateX);
            moveHome(Kv::Defines::CoordinateY);
        }
        break;
    case ButtonCancel:
        printerDebug(QStringLiteral("kvPrinter::parseHalvarnTovraResponse: CANCEL"));
        m_calibrationRunning = false;
        fire(PrintEvent::Cancel);
        break;
    case ButtonPause:
        printerDebug(QStringLiteral("kvPrinter::parseHalvarnTovraResponse: PAUSE"));
        fire(PrintEvent::Pause);
        break;
    case ButtonResume:
        printerDebug(QStringLiteral("kvPrinter::parseHalvarnTovraResponse: UNPAUSE"));
        // No print line goes out before the printer is identified.
        if (m_isConnected) {
            fire(PrintEvent::Resume);
        }
        break;
    default:
        return;
    }
    // Emitted for each of the four buttons whether or not the road made a move; unknown codes
    // return before reaching it.
    emit ButtonPressed(this, pCode);
}

void kvPrinter::onWaitingResponseTimerTimeout()
{
    printerDebug(QStringLiteral("onWaitingResponseTimerTimeout()"));
    noteSilence();
    // When goOnAfterSilence has dealt with the silence, no status is shown.
    if (goOnAfterSilence()) {
        return;
    }
    // Probing is silent for a while by nature; a printer shown as not answering stays so.
    if (isPrinting() && !m_silenceReported && !m_notAnswering
        && !m_lastWritten.contains(QLatin1String("G29"))) {
        m_silenceReported = true;
        sendStatusChanged(QStringLiteral("Waiting for the printer to answer..."));
    }
}

void kvPrinter::onPrinterFileStatusChanged(QString pStatusMessage)
{
    // Prefixes the file's message with the printer name and port.
    setStatusString(name() + QStringLiteral(" (") + m_serialPort.portName() + QStringLiteral("): ")
        + pStatusMessage);
    printerDebug(pStatusMessage);
}

void kvPrinter::onPrinterFileGCodeParseComplete(float pValue)
{
    printerDebug(QStringLiteral("onPrinterFileGCodeParseComplete"));
    emit PrinterFileGCodeParseComplete(this, m_printerFile, pValue);
    // During a calibration, a finished parse starts the print by itself.
    if (m_calibrationRunning) {
        print();
    }
}

void kvPrinter::onPrinterFileSTLParseComplete(float pValue)
{
    printerDebug(QStringLiteral("onPrinterFileSTLParseComplete"));
    emit PrinterFileSTLParseComplete(this, m_printerFile, pValue);
}
