// The print road (its state, slicing, starting and stopping), heat and printer commands.
#include "kvMainWindow.h"

#include "kvDialogs.h"
#include "kvGLModel.h"
#include "kvGLWindow.h"
#include "kvLogger.h"
#include "kvPlatform.h"
#include "kvPrinter.h"
#include "kvPrinterFile.h"
#include "kvSlic3rConfig.h"
#include "kvSliceOptions.h"
#include "ui_kvMainWindow.h"

#include <QDir>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

QString temperatureText(float pValue)
{
    return QString::number(pValue, 'g', 6) + QStringLiteral(" \u00B0C");
}

// The target a heater's read-out shows: the one the firmware reports it holds; while it holds
// none, the one heating would give it.
float targetShown(float pReported, float pDesired)
{
    // For example, a reported 0 with a desired 210 shows 210, while a reported 205 shows 205
    // whatever is desired.
    return pReported > 0.0f ? pReported : pDesired;
}

// The print button's two tool tips, chosen by updatePrintControls from whether a print is under
// way.
const QString PrintTip = QStringLiteral("Print");
const QString StopTip = QStringLiteral("Stop");
// The status a stop leaves when it ended a slice for a print.
const QString SlicingStopped = QStringLiteral("Slicing stopped.");

} // namespace

// ---- The print state ----

QString kvMainWindow::printStateName(PrintState pState)
{
    // Names used in the state-change log line; the empty string after the switch covers a value
    // outside the enumeration.
    switch (pState) {
    case PrintState::Idle:
        return QStringLiteral("Idle");
    case PrintState::Slicing:
        return QStringLiteral("Slicing");
    case PrintState::Starting:
        return QStringLiteral("Starting");
    case PrintState::Printing:
        return QStringLiteral("Printing");
    case PrintState::Paused:
        return QStringLiteral("Paused");
    }
    return QString();
}

// Derives the window's print state. The window's own slice flags come first, and the printer's
// state only counts after them: while m_printAfterSlice is set the answer is Slicing, or Paused
// when a pause was met during the slice, whatever the printer reports.
kvMainWindow::PrintState kvMainWindow::followedState() const
{
    if (m_printAfterSlice)
        return m_sliceHeld ? PrintState::Paused : PrintState::Slicing;
    if (!m_currentPrinter)
        return PrintState::Idle;
    // Idle, and any printer value not listed, fall through to the final Idle.
    switch (m_currentPrinter->printState()) {
    case kvPrinter::PrintState::Idle:
        break;
    case kvPrinter::PrintState::WaitingForHeat:
        return PrintState::Starting;
    case kvPrinter::PrintState::Printing:
    // The firmware still works on a line of the print; it has been told to end it.
    case kvPrinter::PrintState::Stopping:
        return PrintState::Printing;
    case kvPrinter::PrintState::Paused:
    case kvPrinter::PrintState::PausedWaiting:
        return PrintState::Paused;
    }
    return PrintState::Idle;
}

// True only when no slice for a print is pending and the chosen printer has been told to stop but
// is not yet idle. updatePrintControls uses it to keep the connect button usable, and stopPrint
// uses it to choose the status left behind.
bool kvMainWindow::isStopAwaited() const
{
    return !m_printAfterSlice && m_currentPrinter
        && m_currentPrinter->printState() == kvPrinter::PrintState::Stopping;
}

void kvMainWindow::updatePrintState(const QString &pEvent)
{
    // Acts only on a real change, which it logs with its cause, for example "print state: Idle ->
    // Slicing (slice)".
    const PrintState tState = followedState();
    if (tState == m_printState) {
        // The printer may have moved within the state: a stop that waits for its answer.
        updatePrintControls();
        return;
    }
    log(QStringLiteral("print state: ") + printStateName(m_printState) + QStringLiteral(" -> ")
        + printStateName(tState) + QStringLiteral(" (") + pEvent + QStringLiteral(")"));
    m_printState = tState;
    // Going idle hides and empties the G-code and elapsed-time labels and their separators;
    // onPrintingStatusChanged shows them again when the next print reports.
    if (tState == PrintState::Idle) {
        m_gCodeLabel->hide();
        m_gCodeLabel->clear();
        m_timeElapsedLabel->hide();
        m_timeElapsedLabel->clear();
        for (QLabel *tSeparator : qAsConst(m_statusSeparators))
            tSeparator->hide();
    }
    updatePrintControls();
}

void kvMainWindow::updatePrintControls()
{
    // The button's icon and tip switch between print and stop on isPrintUnderWay, and the printer
    // choice is disabled while a print is under way.
    const bool tFree = !isPrintUnderWay();
    ui->pbPrint->setIcon(QIcon(tFree ? QStringLiteral(":/icons/print-btn.png")
                                     : QStringLiteral(":/icons/stop-print-btn.png")));
    ui->pbPrint->setToolTip(tFree ? PrintTip : StopTip);
    ui->printerSelectionComboBox->setEnabled(tFree);
    // A stop that waits for a firmware that may never answer leaves a way out.
    ui->connectToPrinterButton->setEnabled(tFree || isStopAwaited());
}

// ---- Print, heat and printer commands ----

bool kvMainWindow::checkCurrentPrinter()
{
    // Guards the commands here that need a connected printer. It reports through a message box and
    // returns false when no printer is chosen or when the chosen one is not connected.
    if (!m_currentPrinter) {
        kvDialogs::message(QStringLiteral("Printer"),
            QStringLiteral("No 3D printer has been slected. Please select a 3D printer from the 3D "
                           "printer drop down list."));
        return false;
    }
    if (!m_currentPrinter->isConnected()) {
        kvDialogs::message(QStringLiteral("Printer"),
            QStringLiteral("3D printer in not connected, please reconnect."));
        return false;
    }
    return true;
}

bool kvMainWindow::checkActiveExtruder()
{
    // Passes for a single-extruder printer or when one extruder is chosen; only a multi-extruder
    // printer set to all extruders is refused, because extrude and retract need one index. It
    // reads m_currentPrinter unchecked, so each caller runs checkCurrentPrinter first.
    if (m_currentPrinter->extruderCount() < 2
        || m_currentPrinter->activeExtruder() != Kv::Defines::ActiveExtruderAll)
        return true;
    kvDialogs::information(QStringLiteral("Active Extruder"),
        QStringLiteral("Please select an extruder before trying this action."));
    return false;
}

void kvMainWindow::onFileMenuPrintTriggered()
{
    onPrintButtonClick();
}

void kvMainWindow::onPrintButtonClick()
{
    log(QStringLiteral("onPrintButtonClick"));
    // Stop always ends what the window holds, whatever became of the printer.
    if (isPrintUnderWay()) {
        stopPrint();
        return;
    }
    if (!checkCurrentPrinter())
        return;
    // A printer that already reports printing, while the window sees no print under way, is left
    // untouched and no message is shown.
    if (m_currentPrinter->isPrinting())
        return;
    // A halted printer refuses the print with the printer's own text, which differs for the
    // stopped state.
    if (m_currentPrinter->isHalted()) {
        kvDialogs::message(
            QStringLiteral("Print"), kvPrinter::haltedRefusal(m_currentPrinter->isStoppedState()));
        return;
    }
    if (!m_printerFile) {
        kvDialogs::message(
            QStringLiteral("Print"), QStringLiteral("No 3D printer file has been loaded."));
        return;
    }
    const QString tQuality = ui->qualityComboBox->currentText();
    // For printers whose name holds the checked string, the Medium and High qualities ask for
    // confirmation first, with No as the default.
    if (m_currentPrinter->name().contains(QStringLiteral("Tovra"))
        && (tQuality.contains(QStringLiteral("Medium"))
            || tQuality.contains(QStringLiteral("High")))) {
        const QString tText
            = QStringLiteral("Quality settings of Medium & High work best for simple "
                             "geometries without overhanges. ")
            + QStringLiteral("We are constaintly working to improve our Slic3r settings. "
                             "Please check ")
            + QStringLiteral("back frequently for updates.\n\n")
            + QStringLiteral("Do you wish to proceed with your current settings?");
        if (!kvDialogs::question(QStringLiteral("Filament Settings"), tText, kvDialogs::DefaultNo))
            return;
    }
    if (!confirmPartFits())
        return;
    // An STL file that is not yet sliced goes through sliceFile, and
    // onPrinterFileGCodeParseComplete starts the print later; any other file starts at once.
    if (m_printerFile->fileType() == Kv::Defines::FileTypeSTL && !m_printerFile->isSliced())
        sliceFile();
    else
        startPrint();
}

bool kvMainWindow::confirmPartFits()
{
    // Returns true to go on. With no model shown, or a file that is not STL, there is nothing to
    // check. Otherwise it lands the part, refuses a part that lies off the plate, and asks about a
    // part that is too large, with No as the default.
    kvGLModel *tModel = shownModel();
    if (!tModel || m_printerFile->fileType() != Kv::Defines::FileTypeSTL)
        return true;
    // The slicer puts the part on the plate: the view shows it there before it is printed.
    if (m_glWindow->landModelInPlace())
        setStatusMessage(QStringLiteral("The part was put down on the plate to be printed."));
    // The view's volume is width, height, depth: the test the model's box colour shows.
    const kvVector3D tVolume = m_glWindow->bedSize();
    if (tModel->liesOffPlate(tVolume)) {
        kvDialogs::message(QStringLiteral("Print"),
            QStringLiteral("The part lies off the printer's build plate and cannot be printed "
                           "where it is. Click Center Model to bring it back onto the plate."));
        return false;
    }
    // The profile as it is now on disk: it may have been changed in Slic3r's own window.
    updateSkirtMargin();
    // The fit is tested first with the skirt margin and again, below, without it, to tell whether
    // the skirt alone makes the part too large.
    const float tSkirt = m_glWindow->skirtMargin();
    if (tModel->fitsVolume(tVolume, tSkirt))
        return true;
    const kvBoundingBox tBox = tModel->placedBox();
    // The size is printed as x, z, y because the view's y is height: a placed size of (40, 20, 30)
    // reads "40 × 30 × 20 mm".
    const kvVector3D tSize = tBox.maxPoint().subtract(tBox.minPoint());
    // Five significant digits are used for sizes and three for the skirt, so 123.456 prints as
    // "123.46".
    const auto tNumber = [](float pValue) { return QString::number(double(pValue), 'g', 5); };
    const auto tMillimetres = [&tNumber](float pX, float pY, float pZ) {
        return tNumber(pX) + QStringLiteral(" \u00D7 ") + tNumber(pY) + QStringLiteral(" \u00D7 ")
            + tNumber(pZ) + QStringLiteral(" mm");
    };
    const QString tPart = QStringLiteral("The part (")
        + tMillimetres(tSize.x(), tSize.z(), tSize.y()) + QStringLiteral(")");
    // A part that fits the volume but not with its skirt is reported against the plate's width ×
    // depth. Otherwise the part is too large for the volume itself, and all three dimensions are
    // shown.
    const QString tProblem = tModel->fitsVolume(tVolume)
        ? tPart + QStringLiteral(" with the skirt the slicer lays around it (")
            + QString::number(double(tSkirt), 'g', 3)
            + QStringLiteral(" mm) does not fit on the printer's build plate (")
            + tNumber(tVolume.x()) + QStringLiteral(" \u00D7 ") + tNumber(tVolume.z())
            + QStringLiteral(" mm)")
        : tPart + QStringLiteral(" does not fit in the printer's build volume (")
            + tMillimetres(tVolume.x(), tVolume.z(), tVolume.y()) + QStringLiteral(")");
    return kvDialogs::question(QStringLiteral("Print"),
        tProblem + QStringLiteral(". Do you wish to print it all the same?"), kvDialogs::DefaultNo);
}

// Starts a slice whose result is printed when its G-code has been parsed. The current slice
// options and the printer's machine type and settings are handed to the print file first.
void kvMainWindow::sliceFile()
{
    log(QStringLiteral("sliceFile"));
    kvGLModel *tModel = shownModel();
    if (!tModel) {
        // Nothing to slice: the print cannot start.
        stopPrint();
        return;
    }
    m_sliceOptions->updateConfig();
    m_printerFile->setMachineType(m_currentPrinter->machineType());
    m_printerFile->setPrinterSettings(m_currentPrinter->settings());
    // Before the slicer starts: a slice that cannot start says so at once (Slic3rError).
    // A slice made again for a changed placement keeps the pause it met.
    if (!m_printAfterSlice)
        m_sliceHeld = false;
    // Setting m_printAfterSlice before updatePrintState makes followedState report Slicing, or
    // Paused when a held slice is being sliced again.
    m_printAfterSlice = true;
    updatePrintState(QStringLiteral("slice"));
    // The part as the view shows it: its turn, and the centre of its box on the plate.
    const kvVector3D tCentre = tModel->placedBox().center();
    m_printerFile->sliceFile(tModel->userRotation(), tModel->model(),
        kvVector3D(tCentre.x(), 0.0f, tCentre.z()), placementScale());
}

void kvMainWindow::onPrinterFileGCodeParseComplete(float)
{
    // A parse with no slice for a print pending, or with no printer chosen, starts nothing. The
    // float argument is unused.
    if (!m_currentPrinter || !m_printAfterSlice)
        return;
    // Placement or profiles changed while the slicer ran: print what is shown.
    if (m_printerFile && m_printerFile->fileType() == Kv::Defines::FileTypeSTL
        && !m_printerFile->isSliced()) {
        log(QStringLiteral("The slice is out of date; slicing again."));
        // Placed anew: put down and judged as a click on Print does.
        if (!confirmPartFits()) {
            stopPrint();
            return;
        }
        // m_printAfterSlice is still set here, so sliceFile keeps any pause that was met.
        sliceFile();
        return;
    }
    startPrint();
}

void kvMainWindow::startPrint()
{
    log(QStringLiteral("startPrint"));
    // Without a printer or a file this does nothing, and the window keeps its state.
    if (!m_currentPrinter || !m_printerFile)
        return;
    // A pause pressed during the slice holds the print: it waits for the resume button.
    const bool tHeld = m_sliceHeld;
    // Both flags must be cleared before updatePrintState below; otherwise followedState would
    // still answer Slicing or Paused instead of reading the printer.
    m_printAfterSlice = false;
    m_sliceHeld = false;
    m_currentPrinter->setPrinterFile(m_printerFile);
    if (tHeld)
        m_currentPrinter->holdPrint();
    else
        m_currentPrinter->print();
    // The printer's state moves the window on from here; a refusal says why in its status.
    updatePrintState(QStringLiteral("print handed to the printer"));
    // When the printer refused, the window stays idle and the progress bar, which may still show
    // the slicer's progress, goes back to zero.
    if (!isPrintUnderWay())
        ui->progressBar->setValue(0);
}

void kvMainWindow::stopPrint()
{
    log(QStringLiteral("stopPrint"));
    // Both values are read first because endSlice clears m_printAfterSlice, which also changes
    // isStopAwaited.
    const bool tSlicing = m_printAfterSlice;
    const bool tAwaited = isStopAwaited();
    endSlice();
    // Sends the stop sequence only to a print that has streamed.
    if (m_currentPrinter)
        m_currentPrinter->killPrint();
    // A printer told to end its wait for heat prints on until it has; its status says so.
    if (followedState() != PrintState::Idle) {
        // The window then waits for onPrinterPrintStateChanged to report Idle, which ends the
        // print for the window.
        updatePrintState(QStringLiteral("stop: the printer ends its line first"));
        return;
    }
    // endPrintForWindow clears the status line, so the message that explains the stop is set after
    // it.
    endPrintForWindow(QStringLiteral("stop"));
    if (tSlicing)
        setStatusMessage(SlicingStopped);
    else if (m_currentPrinter && (tAwaited || !m_currentPrinter->isAnswering()))
        setStatusMessage(m_currentPrinter->statusString());
}

void kvMainWindow::endSlice()
{
    // Clears both slice flags and ends a slicer that is still running; when nothing is slicing it
    // only clears the flags.
    m_printAfterSlice = false;
    m_sliceHeld = false;
    if (m_printerFile && m_printerFile->isSlicing())
        m_printerFile->killSlice();
}

void kvMainWindow::endPrintForWindow(const QString &pEvent)
{
    // Flags are cleared before updatePrintState so that, with an idle printer, followedState can
    // answer Idle.
    endSlice();
    setStatusMessage(QString());
    ui->progressBar->setValue(0);
    updatePrintState(pEvent);
}

void kvMainWindow::onPrinterPrintStateChanged(kvPrinter *pPrinter)
{
    // Only the chosen printer moves the window.
    if (pPrinter != m_currentPrinter)
        return;
    const QString tEvent
        = QStringLiteral("the printer: ") + kvPrinter::printStateName(pPrinter->printState());
    // A print the printer starts itself (its calibration) takes over from the slice.
    if (m_printAfterSlice && pPrinter->printState() != kvPrinter::PrintState::Idle)
        endSlice();
    // A printer that goes idle while the window still shows a print under way ends that print for
    // the window, clearing status and progress. While a slice for a print is pending, an idle
    // printer is expected, so only the state is refreshed.
    if (pPrinter->printState() == kvPrinter::PrintState::Idle && isPrintUnderWay()
        && !m_printAfterSlice)
        endPrintForWindow(tEvent);
    else
        updatePrintState(tEvent);
}

void kvMainWindow::onPrinterButtonPressed(kvPrinter *pPrinter, int pCode)
{
    // The printer holds nothing while the part is sliced: the window holds its print.
    if (pPrinter != m_currentPrinter || !m_printAfterSlice)
        return;
    // Stop on the printer's screen: the printer had no print to stop.
    if (pCode == kvPrinter::ButtonCancel) {
        endPrintForWindow(QStringLiteral("cancelled on the printer"));
        setStatusMessage(SlicingStopped);
        return;
    }
    // Pause and resume only set m_sliceHeld, which startPrint later reads to hold the print
    // instead of printing; any other code just refreshes the state.
    if (pCode == kvPrinter::ButtonPause)
        m_sliceHeld = true;
    else if (pCode == kvPrinter::ButtonResume)
        m_sliceHeld = false;
    updatePrintState(pCode == kvPrinter::ButtonPause ? QStringLiteral("paused on the printer")
                                                     : QStringLiteral("the printer's button"));
}

void kvMainWindow::onPrinterPrintStopped(kvPrinter *pPrinter)
{
    // The printer's cancel button ends a slice for a print too; a stopped print has moved
    // the window already.
    if (pPrinter != m_currentPrinter || !m_printAfterSlice)
        return;
    endPrintForWindow(QStringLiteral("cancelled on the printer"));
    setStatusMessage(SlicingStopped);
}

QString kvMainWindow::printUnderWayText() const
{
    // The opening of a warning about a print the printer holds. It is empty while idle or slicing,
    // so confirmHeaterChange asks nothing then.
    switch (m_printState) {
    case PrintState::Printing:
        return QStringLiteral("You are currently printing a model");
    case PrintState::Paused:
        return QStringLiteral("You have a print in progress paused");
    case PrintState::Starting:
        return QStringLiteral("You are currently waiting to print");
    case PrintState::Idle:
    case PrintState::Slicing:
        break;
    }
    return QString();
}

bool kvMainWindow::confirmHeaterChange(bool pHeat)
{
    const QString tUnderWay = printUnderWayText();
    // With nothing under way the change goes ahead unasked; otherwise the question defaults to No.
    if (tUnderWay.isEmpty())
        return true;
    return kvDialogs::question(QStringLiteral("Heat Printer"),
        tUnderWay
            + (pHeat ? QStringLiteral(", are you sure you wish to switch the heaters on?")
                     : QStringLiteral(", are you sure you wish to switch the heaters off?")),
        kvDialogs::DefaultNo);
}

void kvMainWindow::onHeatPrinterClick()
{
    if (!m_currentPrinter)
        return;
    // The button toggles: a printer that is heated or heating is switched off, and any other is
    // switched on.
    const bool tHeat = !(m_currentPrinter->isHeated() || m_currentPrinter->isHeating());
    // The print file's own targets hold during a print: either change is asked first.
    if (!confirmHeaterChange(tHeat))
        return;
    m_currentPrinter->heatPrinter(tHeat);
    // Each extruder the printer reports, and the bed, are then marked with what they were told.
    for (int i = 0; i < m_currentPrinter->extruderCount(); ++i)
        m_currentPrinter->setExtruderToldToHeat(i, tHeat);
    m_currentPrinter->setBedToldToHeat(tHeat);
    setPrinterHeatingLabel();
}

void kvMainWindow::setPrinterHeatingLabel()
{
    if (!m_currentPrinter)
        return;
    // The icon shows what the next click does: cool while the printer is warm or warming, heat
    // otherwise.
    const bool tWarm = m_currentPrinter->isHeating() || m_currentPrinter->isHeated();
    ui->heatPrinterButton->setIcon(QIcon(tWarm ? QStringLiteral(":/icons/cool-printer.png")
                                               : QStringLiteral(":/icons/heat-printer.png")));
}

void kvMainWindow::turnOffExtruders()
{
    // Makes the same switch-off call as the heat button, without marking the extruders or the bed.
    if (m_currentPrinter)
        m_currentPrinter->heatPrinter(false);
}

void kvMainWindow::onFilamentTextChanged(QString pValue)
{
    log(QStringLiteral("onFilamentTextChanged(QString pString): ") + pValue);
    if (!m_currentPrinter)
        return;
    // Only ABS and PLA change the filament type, and any other text leaves it as it was. The
    // read-outs are refreshed either way, so they show what the printer now reports.
    if (pValue == QLatin1String("ABS"))
        m_currentPrinter->setFilamentType(Kv::Defines::FilamentTypeABS);
    else if (pValue == QLatin1String("PLA"))
        m_currentPrinter->setFilamentType(Kv::Defines::FilamentTypePLA);
    onPrinterBedTempChange(m_currentPrinter, m_currentPrinter->bedTemp());
    for (int i = 0; i < m_currentPrinter->extruderCount(); ++i)
        onPrinterExtruderTempChange(m_currentPrinter, i, m_currentPrinter->extruderTemp(i));
}

void kvMainWindow::onQualityTextChanged(QString pValue)
{
    if (!m_printerFile)
        return;
    // Marking the slice stale makes the next print slice again. During a slice, it makes
    // onPrinterFileGCodeParseComplete slice anew.
    m_printerFile->resetSliced();
    QString tQuality = pValue;
    // For machine types that hold the checked string, that string and a space go in front of the
    // quality name before the profile is chosen.
    if (m_currentPrinter && m_currentPrinter->machineType().contains(QStringLiteral("Tovra")))
        tQuality.prepend(QStringLiteral("Tovra "));
    m_printerFile->slic3rConfig()->selectQuality(tQuality);
    // The slice options window is reloaded from the configuration just selected.
    m_sliceOptions->setConfig(m_printerFile->slic3rConfig());
}

void kvMainWindow::onPrinterIsHeatingChanged(kvPrinter *pPrinter, bool pValue)
{
    if (!m_currentPrinter || pPrinter != m_currentPrinter)
        return;
    // Only the start of heating sets a message; its end leaves the status line as it was.
    if (pValue)
        setStatusMessage(QStringLiteral("Printer is heating up..."));
    setPrinterHeatingLabel();
}

void kvMainWindow::onPrinterIsHeatedChanged(kvPrinter *pPrinter, bool)
{
    if (m_currentPrinter && pPrinter == m_currentPrinter)
        setPrinterHeatingLabel();
}

void kvMainWindow::onPrinterIsPrintingChanged(kvPrinter *pPrinter, bool pValue)
{
    if (!m_currentPrinter || pPrinter != m_currentPrinter)
        return;
    if (pValue) {
        setStatusMessage(QStringLiteral("Printing..."));
    } else {
        // A pause, an end or a stop: each is reported on its own.
        setStatusMessage(QString());
        ui->progressBar->setValue(0);
    }
}

void kvMainWindow::onPrinterIsWaitingToPrintChanged(kvPrinter *pPrinter, bool pValue)
{
    if (!m_currentPrinter || pPrinter != m_currentPrinter)
        return;
    setStatusMessage(pValue ? QStringLiteral("3D model loaded, waiting to heat up before printing.")
                            : QString());
}

void kvMainWindow::onPrinterExtruderTempChange(kvPrinter *pPrinter, int pExtruder, float)
{
    if (!m_currentPrinter || pPrinter != m_currentPrinter)
        return;
    // The float argument is ignored, and all values are read back from the printer. Only extruders
    // 0 and 1 have labels, so higher indices change nothing.
    const float tTarget = targetShown(
        pPrinter->extruderSetTemp(pExtruder), pPrinter->extruderDesiredTemp(pExtruder));
    if (pExtruder == 0) {
        ui->extruder0TempLabel->setText(temperatureText(pPrinter->extruderTemp(0)));
        ui->extruder0DesiredTempLabel->setText(temperatureText(tTarget));
    } else if (pExtruder == 1) {
        ui->extruder1TempLabel->setText(temperatureText(pPrinter->extruderTemp(1)));
        ui->extruder1DesiredTempLabel->setText(temperatureText(tTarget));
    }
}

void kvMainWindow::onPrinterBedTempChange(kvPrinter *pPrinter, float)
{
    if (!m_currentPrinter || pPrinter != m_currentPrinter)
        return;
    // The bed panel is shown only for a printer whose bed is heated.
    ui->bedWidget->setVisible(pPrinter->bedIsHeated());
    ui->lBedTemp->setText(temperatureText(pPrinter->bedTemp()));
    ui->lBedTemp_2->setText(
        temperatureText(targetShown(pPrinter->bedSetTemp(), pPrinter->bedDesiredTemp())));
}

void kvMainWindow::onPrinterStatusChanged(kvPrinter *, QString pStatus)
{
    // Shows the status of whichever printer sends it; the chosen printer is not checked here.
    setStatusMessage(pStatus);
}

void kvMainWindow::onPrinterPrintingProgressChanged(int pProgress)
{
    // The signal carries no printer, so the sender is compared with the chosen one.
    if (m_currentPrinter && sender() == m_currentPrinter)
        ui->progressBar->setValue(pProgress);
}

void kvMainWindow::onPrinterPrintProcessBeing()
{
    setStatusMessage(QStringLiteral("Print process begins..."));
}

void kvMainWindow::onPrinterPrintProcessFinished()
{
    // Only the printer that finished is stopped; the window follows the chosen one.
    kvPrinter *tPrinter = qobject_cast<kvPrinter *>(sender());
    if (tPrinter && tPrinter != m_currentPrinter) {
        log(QStringLiteral("void kvMainWindow::onPrinterPrintProcessFinished(): ")
            + tPrinter->name());
        tPrinter->killPrint();
        return;
    }
    if (m_currentPrinter)
        setStatusMessage(
            QStringLiteral("Print process has finished in ") + m_currentPrinter->elapsedTime());
    log(QStringLiteral("void kvMainWindow::onPrinterPrintProcessFinished()"));
    stopPrint();
}

void kvMainWindow::onPrintingStatusChanged(kvPrinter *, QString pCommands, QString pTimeElapsed)
{
    // These labels and separators stay shown until updatePrintState hides them when the window
    // goes idle.
    m_gCodeLabel->setText(QStringLiteral("GCode: ") + pCommands);
    m_gCodeLabel->show();
    m_timeElapsedLabel->setText(
        QStringLiteral("Time Elapsed: ") + pTimeElapsed + QStringLiteral("  "));
    m_timeElapsedLabel->show();
    for (QLabel *tSeparator : qAsConst(m_statusSeparators))
        tSeparator->show();
}

void kvMainWindow::onPrinterFileStatusChanged(QString pStatus)
{
    // Status text from the print file, such as slicer and parse messages, goes straight to the
    // status line.
    setStatusMessage(pStatus);
}

// Completion of an STL parse needs no action here.
void kvMainWindow::onPrinterFileSTLParseComplete(float) { }

void kvMainWindow::onSlic3rProcessingProgress(int pProgress)
{
    // The slicer's progress drives the same bar as printing; startPrint and endPrintForWindow
    // reset it.
    ui->progressBar->setValue(pProgress);
}

void kvMainWindow::onSlic3rProcessError()
{
    log(QStringLiteral("void kvMainWindow::onSlic3rProcessError()"));
    // The print file has just said what went wrong; it stays in the status line.
    const QString tReason = statusMessage();
    if (m_printState == PrintState::Slicing)
        stopPrint();
    setStatusMessage(tReason);
    reportSlicerError();
}

void kvMainWindow::reportSlicerError()
{
    if (!m_printerFile)
        return;
    // Only when no slicer program is found from the configured path is the status replaced with
    // the places searched; otherwise the reason stays.
    const QString tConfigured = m_printerFile->slic3rConfig()->Path();
    if (!Kv::Platform::slicerProgram(tConfigured).isEmpty())
        return;
    setStatusMessage(QStringLiteral("Slic3r was not found: looked for ")
        + Kv::Platform::slicerSearchDescription(tConfigured) + QStringLiteral("."));
}

void kvMainWindow::onLaunchPrinterConfig()
{
    if (checkCurrentPrinter())
        m_currentPrinter->showPrinterConfig();
}

void kvMainWindow::onToolsMenuZOffsetCalibration()
{
    if (checkCurrentPrinter())
        m_currentPrinter->showZCalibration();
}

void kvMainWindow::extrude(int pValue)
{
    if (!checkCurrentPrinter() || !checkActiveExtruder())
        return;
    // A single-extruder printer uses index 0. Otherwise the index is the active-extruder value
    // minus one, so a value of 2 gives index 1.
    const int tIndex = m_currentPrinter->extruderCount() < 2
        ? 0
        : static_cast<int>(m_currentPrinter->activeExtruder()) - 1;
    m_currentPrinter->extrude(tIndex, pValue);
}

void kvMainWindow::retract(int pValue)
{
    if (!checkCurrentPrinter() || !checkActiveExtruder())
        return;
    // The same index rule as extrude.
    const int tIndex = m_currentPrinter->extruderCount() < 2
        ? 0
        : static_cast<int>(m_currentPrinter->activeExtruder()) - 1;
    m_currentPrinter->retract(tIndex, pValue);
}

void kvMainWindow::onToolsExtrude1Clicked()
{
    // Each tool button passes its fixed amount to extrude or retract.
    extrude(1);
}
void kvMainWindow::onToolsExtrude10Clicked()
{
    extrude(10);
}
void kvMainWindow::onToolsExtrude50Clicked()
{
    extrude(50);
}
void kvMainWindow::onToolsExtrude100Clicked()
{
    extrude(100);
}
void kvMainWindow::onToolsRetract1Clicked()
{
    retract(1);
}
void kvMainWindow::onToolsRetract10Clicked()
{
    retract(10);
}
void kvMainWindow::onToolsRetract50Clicked()
{
    retract(50);
}
void kvMainWindow::onToolsRetract100Clicked()
{
    retract(100);
}

void kvMainWindow::onOptionsMenuSlicerOptions()
{
    if (!m_printerFile) {
        kvDialogs::message(QStringLiteral("Print"),
            QStringLiteral("No 3D model file has been loaded, please load a file first."));
        return;
    }
    // Hiding before showing shows the options window again even when it is already open.
    m_sliceOptions->hide();
    m_sliceOptions->show();
}

void kvMainWindow::onOpenSlic3r()
{
    QString tError;
    // openSlic3r fills tError when it fails, and that text goes to the status line.
    if (!m_sliceOptions->openSlic3r(&tError))
        setStatusMessage(tError);
}

void kvMainWindow::onOptionsMenuLogCreateTriggered()
{
    // A log that can no longer be written is replaced by a new one.
    if (!m_logger->isWriting())
        m_logger->create();
    // The menu tick mirrors whether the log now writes, so a create that fails leaves it unticked.
    ui->optionsMenuLogCreate->setChecked(m_logger->isWriting());
}

void kvMainWindow::onOptionsMenuLogViewTriggered()
{
    // The application's writable data folder, with a trailing slash.
    const QString tFolder
        = QDir(QStandardPaths::writableLocation(QStandardPaths::DataLocation)).absolutePath()
        + QLatin1Char('/');
    // When nothing opens it the user is told where to look.
    kvDialogs::openUrl(
        QUrl::fromLocalFile(tFolder), this, [this, tFolder](const QString &pProblem) {
            setStatusMessage(QStringLiteral("Cannot open the log folder ")
                + QDir::toNativeSeparators(tFolder) + QStringLiteral(": ") + pProblem
                + QStringLiteral(". Open it by hand."));
        });
}

void kvMainWindow::onToolsPrinterHelpClicked()
{
    const QString tAddress = QStringLiteral("https://www.halvarn.com/support");
    // When the page cannot be opened, the status line gives its address and the reason.
    kvDialogs::openUrl(QUrl(tAddress), this, [this, tAddress](const QString &pProblem) {
        setStatusMessage(QStringLiteral("Cannot open the printer help ") + tAddress
            + QStringLiteral(": ") + pProblem + QStringLiteral(". Open it in a web browser."));
    });
}

void kvMainWindow::onStatusBarTimerTick()
{
    // A tick of the status-bar timer clears the status line.
    setStatusMessage(QString());
}
