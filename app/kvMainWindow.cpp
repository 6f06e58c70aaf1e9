/*
 * Builds and tears down the application's main window. The constructor sets up the form, wires
 * every menu action and control in connectWidgets, loads the printer types, starts two one-second
 * timers (printer polling and port watching), puts the GL view where the form's placeholder label
 * was, and creates the dialogs it owns. Developer items stay hidden until a password typed after a
 * click on a small area of the logo calls enterDeveloperMode. Closing and File > Exit share
 * confirmExit; both stop a print under way first and then turn heating off. The destructor deletes
 * printers, print file, view and logger in a fixed order, and the form last.
 */
#include "kvMainWindow.h"

#include "kvAboutWindow.h"
#include "kvDebugWindow.h"
#include "kvDialogs.h"
#include "kvElidedLabel.h"
#include "kvGCodeAnalysis.h"
#include "kvGLCamera.h"
#include "kvGLModel.h"
#include "kvGLWindow.h"
#include "kvGlobal.h"
#include "kvLogger.h"
#include "kvPlatform.h"
#include "kvPrinter.h"
#include "kvPrinterFile.h"
#include "kvPrinterTypes.h"
#include "kvSlic3rConfig.h"
#include "kvSliceOptions.h"
#include "kvStandardPaths.h"
#include "kvWindowFit.h"
#include "ui_kvMainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardPaths>

namespace {

// Compared exactly; held by the program, never shown.
const QString DeveloperPassword = QStringLiteral("HalvarnKestrova");

} // namespace

kvMainWindow::kvMainWindow(QWidget *pParent)
    : QMainWindow(pParent)
    , ui(new Ui::kvMainWindow)
{
    // Drag and drop of files onto the window is handled by the drag and drop event overrides.
    setAcceptDrops(true);
    ui->setupUi(this);
    Kv::fitWhenShown(this);
    // The form must exist first: every connection here is made to one of its widgets.
    connectWidgets();

    // The printer types are loaded before the first poll below, and the destructor clears them
    // only after every printer is gone.
    kvPrinter::loadPrinterTypes();
    setupStatusBar();
    ui->printerSelectionComboBox->addItem(QStringLiteral("Searching for printers..."));
    setStatusMessage(QStringLiteral("No printer selected."));
    setWindowTitle(
        windowTitle() + QStringLiteral(" (v") + Kv::Global::Version + QStringLiteral(")"));
    // The OS text is read once and kept for OSVersion().
    m_osVersion = checkOS();

    m_glWindow = new kvGLWindow();
    m_logger = new kvLogger(this);
    // The logger exists before its signals are connected, and before log() can pass anything to
    // it; until then log() drops its message.
    m_logger->setLogLevel(Kv::Defines::LoggerLevelAll);
    // A log that stops is said once; whatever else goes on, a print too, goes on.
    connect(m_logger, &kvLogger::WriteFailed, this,
        [this](const QString &pPath, const QString &pReason) {
            ui->optionsMenuLogCreate->setChecked(false);
            setStatusMessage(QStringLiteral("The print log ") + QDir::toNativeSeparators(pPath)
                + QStringLiteral(" cannot be written: ") + pReason
                + QStringLiteral(". Its lines are lost until it can be written again."));
        });
    connect(m_logger, &kvLogger::WriteResumed, this,
        [this] { ui->optionsMenuLogCreate->setChecked(true); });

    // The form's placeholder label is taken out of the layout, deleted and its pointer nulled, so
    // nothing reaches a deleted widget through ui. The view takes slot 0 of the same layout with
    // stretch 1, so it gets the space the label had and any extra.
    ui->glWindowLayout->removeWidget(ui->glWindowLabel);
    delete ui->glWindowLabel;
    ui->glWindowLabel = nullptr;
    m_glWindow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui->glWindowLayout->insertWidget(0, m_glWindow, 1);
    // Right of the controls, the view comes last on the Tab chain.
    setTabOrder(ui->pbPrint, m_glWindow);

    connect(&m_pollUSBTimer, &QTimer::timeout, this, &kvMainWindow::onPollUSBTimerTick);
    // One tick is run at once, so discovery starts without waiting out the first second.
    onPollUSBTimerTick();
    m_pollUSBTimer.start(1000);
    connect(&m_portWatchTimer, &QTimer::timeout, this, &kvMainWindow::watchPorts);
    m_portWatchTimer.start(1000);

    m_aboutWindow = new kvAboutWindow(this);
    m_sliceOptions = new kvSliceOptions(this);
    m_standardPaths = new kvStandardPaths(this);
    m_printerTypes = new kvPrinterTypes(this);
    m_gCodeAnalysis = new kvGCodeAnalysis(this);

    QPalette tLogoPalette = ui->lHVLogo->palette();
    // The colours are set for QPalette::All, so they stay the same whether the window is active,
    // inactive or disabled.
    tLogoPalette.setColor(QPalette::All, QPalette::Window, QColor(166, 206, 57));
    ui->lHVLogo->setPalette(tLogoPalette);
    ui->lHVLogo->setAutoFillBackground(true);
    QPalette tBarPalette = ui->progressBar->palette();
    tBarPalette.setColor(QPalette::All, QPalette::Highlight, QColor(61, 184, 255));
    ui->progressBar->setPalette(tBarPalette);

    const QString tDataFolder = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    // The data folder is created only when the system names one and it does not yet exist; mkpath
    // also makes any missing parent folders.
    if (!tDataFolder.isEmpty() && !QDir(tDataFolder).exists())
        QDir().mkpath(tDataFolder);

    // A long file name is cut off rather than widening the window.
    ui->printerFileLabel->setSizePolicy(
        QSizePolicy::Ignored, ui->printerFileLabel->sizePolicy().verticalPolicy());
    // Empty or named, it is as high: a load does not move the layout and resize the view.
    ui->printerFileLabel->setMinimumHeight(ui->printerFileLabel->fontMetrics().height());

    // Only one extruder is shown: the second extruder's widgets and the active extruder choice
    // stay hidden.
    ui->extruder0Label->setText(QStringLiteral("EXTRUDER"));
    ui->extruder1Widget->hide();
    ui->activeExtruderLabel->hide();
    ui->activeExtruderCombobox->hide();

    ui->qualityComboBox->setCurrentIndex(0);
    ui->leXRot->setText(QStringLiteral("0.0"));
    ui->leYRot->setText(QStringLiteral("0.0"));
    ui->leZRot->setText(QStringLiteral("0.0"));
    ui->sbScale->setValue(1.0);

    // Mouse presses on the logo go through eventFilter, which watches for the developer login
    // click.
    ui->lHVLogo->installEventFilter(this);

    // Developer and debug items start hidden; enterDeveloperMode shows them again. The ortho and
    // perspective buttons stay hidden even then.
    ui->fileMenuBatchLoad->setVisible(false);
    ui->toolsMenuGLDebug->setVisible(false);
    ui->toolsMenuGCodeAnalysis->setVisible(false);
    ui->orthoButton->hide();
    ui->perspectiveButton->hide();
    ui->debugMenuPrinterTypes->setVisible(false);
    ui->debugMenuStandardPaths->setVisible(false);
    ui->debugMenu->menuAction()->setVisible(false);
}

kvMainWindow::~kvMainWindow()
{
    // A rotation field that loses the focus as the window goes reads nothing of it.
    for (QLineEdit *tEdit : rotationEdits())
        disconnect(tEdit, &QLineEdit::editingFinished, this, &kvMainWindow::onRotationEditFinished);
    // The timers are stopped before anything they touch is deleted, so no tick runs while the
    // window is being taken apart.
    if (m_pollUSBTimer.isActive())
        m_pollUSBTimer.stop();
    m_portWatchTimer.stop();
    if (m_debugWindow) {
        m_debugWindow->close();
        delete m_debugWindow;
        m_debugWindow = nullptr;
    }
    if (m_gCodeAnalysis) {
        m_gCodeAnalysis->close();
        delete m_gCodeAnalysis;
        m_gCodeAnalysis = nullptr;
    }
    // The chosen printer pointer is cleared before the printers are deleted, so it never points at
    // a deleted printer.
    m_currentPrinter = nullptr;
    // Timed-out printers go now, while the window they report to is whole.
    qDeleteAll(m_printersToRemove);
    m_printersToRemove.clear();
    // Printers are taken from the back one at a time, and each connected one is disconnected
    // before it is deleted.
    while (!m_printers.isEmpty()) {
        kvPrinter *tPrinter = m_printers.takeLast();
        if (tPrinter->isConnected())
            tPrinter->disconnectFromPrinter();
        delete tPrinter;
    }
    // The print file goes before the view and the logger it may still use.
    delete m_printerFile;
    m_printerFile = nullptr;
    delete m_glWindow;
    m_glWindow = nullptr;
    delete m_logger;
    m_logger = nullptr;
    delete m_aboutWindow;
    delete m_sliceOptions;
    delete m_standardPaths;
    m_aboutWindow = nullptr;
    m_sliceOptions = nullptr;
    m_standardPaths = nullptr;
    // The printer types go only after every printer is deleted, as the matching load in the
    // constructor came before any printer existed.
    kvPrinter::clearPrinterTypes();
    // The form goes last, since the steps above reach widgets through ui.
    delete ui;
}

void kvMainWindow::connectWidgets()
{
    connect(ui->fileMenuLoadModel, &QAction::triggered, this,
        &kvMainWindow::onFileMenuLoadModelTriggered);
    connect(ui->fileMenuClearModel, &QAction::triggered, this,
        &kvMainWindow::onFileMenuClearModelTriggered);
    connect(ui->fileMenuPrint, &QAction::triggered, this, &kvMainWindow::onFileMenuPrintTriggered);
    connect(ui->fileMenuExit, &QAction::triggered, this, &kvMainWindow::onFileMenuExitTriggered);
    connect(
        ui->fileMenuSaveSTL, &QAction::triggered, this, &kvMainWindow::onFileMenuSaveSTLTriggered);
    connect(ui->fileMenuBatchLoad, &QAction::triggered, this,
        &kvMainWindow::onFileMenuBatchLoadTriggered);
    connect(ui->optionsMenuSlicerOptions, &QAction::triggered, this,
        &kvMainWindow::onOptionsMenuSlicerOptions);
    connect(ui->optionsMenuOpenSlic3r, &QAction::triggered, this, &kvMainWindow::onOpenSlic3r);
    connect(ui->optionsMenuLogCreate, &QAction::triggered, this,
        &kvMainWindow::onOptionsMenuLogCreateTriggered);
    connect(ui->optionsMenuLogView, &QAction::triggered, this,
        &kvMainWindow::onOptionsMenuLogViewTriggered);
    connect(ui->extrude1mm, &QAction::triggered, this, &kvMainWindow::onToolsExtrude1Clicked);
    connect(ui->extrude10mm, &QAction::triggered, this, &kvMainWindow::onToolsExtrude10Clicked);
    connect(ui->extrude50mm, &QAction::triggered, this, &kvMainWindow::onToolsExtrude50Clicked);
    connect(ui->extrude100mm, &QAction::triggered, this, &kvMainWindow::onToolsExtrude100Clicked);
    connect(ui->retract1mm, &QAction::triggered, this, &kvMainWindow::onToolsRetract1Clicked);
    connect(ui->retract10mm, &QAction::triggered, this, &kvMainWindow::onToolsRetract10Clicked);
    connect(ui->retract50mm, &QAction::triggered, this, &kvMainWindow::onToolsRetract50Clicked);
    connect(ui->retract100mm, &QAction::triggered, this, &kvMainWindow::onToolsRetract100Clicked);
    connect(ui->toolsMenuPrinterConfig, &QAction::triggered, this,
        &kvMainWindow::onLaunchPrinterConfig);
    connect(ui->toolsMenuGLDebug, &QAction::triggered, this, &kvMainWindow::onDebugOGLWindow);
    connect(ui->toolsMenuZOffsetCalibration, &QAction::triggered, this,
        &kvMainWindow::onToolsMenuZOffsetCalibration);
    connect(ui->toolsMenuGCodeAnalysis, &QAction::triggered, this,
        &kvMainWindow::onToolsMenuGCodeAnalysis);
    connect(ui->helpMenuPrinterHelp, &QAction::triggered, this,
        &kvMainWindow::onToolsPrinterHelpClicked);
    connect(ui->helpMenuAbout, &QAction::triggered, this, &kvMainWindow::onHelpMenuAboutTriggered);
    connect(ui->debugMenuStandardPaths, &QAction::triggered, this,
        &kvMainWindow::onDebugMenuStandardPaths);
    connect(ui->debugMenuPrinterTypes, &QAction::triggered, this,
        &kvMainWindow::onDebugMenuPrinterTypes);

    // textActivated fires only when the user picks an item, not when the code changes the box, so
    // filling or resetting the boxes does not run these handlers.
    connect(ui->printerSelectionComboBox, &QComboBox::textActivated, this,
        &kvMainWindow::onPrinterSelectionTextChanged);
    connect(ui->pbPrint, &QAbstractButton::clicked, this, &kvMainWindow::onPrintButtonClick);
    connect(
        ui->heatPrinterButton, &QAbstractButton::clicked, this, &kvMainWindow::onHeatPrinterClick);
    connect(ui->printerConfigButton, &QAbstractButton::clicked, this,
        &kvMainWindow::onLaunchPrinterConfig);
    connect(ui->tbArcBall, &QAbstractButton::clicked, this, &kvMainWindow::onRotateViewClicked);
    connect(ui->tbTranslate, &QAbstractButton::clicked, this, &kvMainWindow::onMoveModelClicked);
    connect(ui->tbCenter, &QAbstractButton::clicked, this, &kvMainWindow::onCenterModelClicked);
    // QOverload picks the double overload of valueChanged, which Qt 5 also offers with a QString
    // argument.
    connect(ui->sbScale, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
        &kvMainWindow::onScaleChange);
    // Each rotation field is watched twice: textChanged for every keystroke, and editingFinished
    // for leaving the field or Return, when a refused text is replaced by the part's angle.
    for (QLineEdit *tEdit : {ui->leXRot, ui->leYRot, ui->leZRot}) {
        connect(tEdit, &QLineEdit::textChanged, this, &kvMainWindow::onRotationTextChanged);
        connect(tEdit, &QLineEdit::editingFinished, this, &kvMainWindow::onRotationEditFinished);
    }
    connect(ui->filamentBox, &QComboBox::textActivated, this, &kvMainWindow::onFilamentTextChanged);
    connect(
        ui->qualityComboBox, &QComboBox::textActivated, this, &kvMainWindow::onQualityTextChanged);
    connect(
        ui->landModelButton, &QAbstractButton::clicked, this, &kvMainWindow::onLandModelClicked);
    connect(
        ui->resetCameraButton, &QAbstractButton::clicked, this, &kvMainWindow::onResetViewClicked);
    connect(ui->orthoButton, &QAbstractButton::clicked, this, &kvMainWindow::onOrthoButton);
    connect(
        ui->perspectiveButton, &QAbstractButton::clicked, this, &kvMainWindow::onPerspectiveButton);
    connect(ui->connectToPrinterButton, &QAbstractButton::clicked, this,
        &kvMainWindow::onConnectToPrinter);
    connect(ui->activeExtruderCombobox, &QComboBox::textActivated, this,
        &kvMainWindow::onActiveExtruderChanged);
}

void kvMainWindow::setupStatusBar()
{
    // Elided, so that a long text never widens the window.
    m_statusLabel = new kvElidedLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusSpacer = new QLabel(this);
    m_gCodeLabel = new QLabel(this);
    m_gCodeLabel->setObjectName(QStringLiteral("gCodeLabel"));
    m_timeElapsedLabel = new QLabel(this);
    m_timeElapsedLabel->setObjectName(QStringLiteral("timeElapsedLabel"));
    for (int i = 0; i < 2; ++i) {
        QLabel *tSeparator = new QLabel(this);
        tSeparator->setFrameShape(QFrame::VLine);
        m_statusSeparators.append(tSeparator);
    }
    ui->statusBar->addWidget(m_statusLabel, 0);
    // Only the spacer stretches, which keeps the message at the left and the G-code and
    // elapsed-time labels at the right edge.
    ui->statusBar->addWidget(m_statusSpacer, 1);
    ui->statusBar->addWidget(m_statusSeparators[0]);
    ui->statusBar->addWidget(m_gCodeLabel);
    ui->statusBar->addWidget(m_statusSeparators[1]);
    ui->statusBar->addWidget(m_timeElapsedLabel);
    // The separators and the G-code and elapsed-time labels start hidden and are not shown
    // anywhere in this file.
    m_statusSeparators[0]->hide();
    m_statusSeparators[1]->hide();
    m_gCodeLabel->hide();
    m_timeElapsedLabel->hide();
}

void kvMainWindow::setStatusMessage(QString pMessage)
{
    // Leading and trailing whitespace is dropped, so a message built from parts that end in a
    // newline or space shows no gap.
    m_statusLabel->setFullText(pMessage.trimmed());
}

QString kvMainWindow::statusMessage() const
{
    return m_statusLabel->fullText();
}

void kvMainWindow::log(QString pMessage)
{
    // m_logger is null before the constructor creates it and after the destructor deletes it; a
    // message sent then is dropped. Each line is prefixed with the class name, e.g.
    // "kvMainWindow::exitProgram".
    if (m_logger)
        m_logger->log(QStringLiteral("kvMainWindow::") + pMessage);
}

QString kvMainWindow::checkOS() const
{
    return Kv::Platform::osDescription();
}

void kvMainWindow::setRotationTexts(kvVector3D pRotation)
{
    // Up to six significant digits, with no trailing zeros: 45.0 shows as "45" and 12.3456789 as
    // "12.3457".
    ui->leXRot->setText(QString::number(pRotation.x(), 'g', 6));
    ui->leYRot->setText(QString::number(pRotation.y(), 'g', 6));
    ui->leZRot->setText(QString::number(pRotation.z(), 'g', 6));
}

void kvMainWindow::setProgressBar(int pValue)
{
    ui->progressBar->setValue(pValue);
}

kvGLModel *kvMainWindow::shownModel() const
{
    const QVector<kvGLModel *> tModels = m_glWindow->glModels();
    // Only the first model the view holds counts as the shown one; with none loaded the result is
    // null, which callers test before use.
    return tModels.isEmpty() ? nullptr : tModels.first();
}

bool kvMainWindow::eventFilter(QObject *pObject, QEvent *pEvent)
{
    // Only mouse presses on the logo are handled here; every other event and object goes on as
    // usual (false).
    if (pObject != ui->lHVLogo || pEvent->type() != QEvent::MouseButtonPress)
        return false;
    const QPoint tPos = static_cast<QMouseEvent *>(pEvent)->localPos().toPoint();
    // Only a press inside the rectangle from x 20 to 35 and y 418 to 440, in the logo's own
    // coordinates, asks for the password. The text must match exactly, and the dialog must have
    // been accepted (tOk).
    if (tPos.x() >= 20 && tPos.x() <= 35 && tPos.y() >= 418 && tPos.y() <= 440) {
        bool tOk = false;
        const QString tText = kvDialogs::textInput(
            QStringLiteral("Debug"), QStringLiteral("Dev Password:"), QString(), true, &tOk, this);
        if (tOk && tText == DeveloperPassword)
            enterDeveloperMode();
    }
    // Every press on the logo is consumed, inside the rectangle or not, so the logo itself never
    // sees a click.
    return true;
}

void kvMainWindow::enterDeveloperMode()
{
    // The global flag is set first, so anything that reads it sees developer mode by the time the
    // menus appear.
    Kv::Global::DeveloperMode = true;
    ui->debugMenuPrinterTypes->setVisible(true);
    ui->debugMenuStandardPaths->setVisible(true);
    ui->toolsMenuGLDebug->setVisible(true);
    ui->toolsMenuGCodeAnalysis->setVisible(true);
    ui->fileMenuBatchLoad->setVisible(true);
    // The slicing options dialog is told as well, so its developer settings show.
    m_sliceOptions->setForDevMode();
    ui->debugMenu->menuAction()->setVisible(true);
}

void kvMainWindow::closeEvent(QCloseEvent *pEvent)
{
    // Ignoring the event keeps the window open when the user answers No.
    if (!confirmExit()) {
        pEvent->ignore();
        return;
    }
    // A print is ended with its stop sequence before the heaters go off.
    if (isPrintUnderWay())
        stopPrint();
    // Heating goes off even when no print runs, and the port is closed only if it is still
    // connected.
    if (m_currentPrinter) {
        m_currentPrinter->heatPrinter(false);
        if (m_currentPrinter->isConnected())
            m_currentPrinter->disconnectFromPrinter();
    }
    pEvent->accept();
}

bool kvMainWindow::confirmExit()
{
    const QString tUnderWay = printUnderWayText();
    // An empty text means nothing needs asking, and the window closes with no question. Otherwise
    // the question reads, for example, "You are currently printing a model, are you sure you wish
    // to exit Kestrova?".
    return tUnderWay.isEmpty()
        || kvDialogs::question(QStringLiteral("Exit Kestrova"),
            tUnderWay + QStringLiteral(", are you sure you wish to exit Kestrova?"),
            kvDialogs::NoDefault);
}

void kvMainWindow::onFileMenuExitTriggered()
{
    if (confirmExit())
        exitProgram();
}

void kvMainWindow::exitProgram()
{
    log(QStringLiteral("exitProgram"));
    // As closing: the print ends with its stop sequence, and no heater is left on.
    if (isPrintUnderWay())
        stopPrint();
    turnOffExtruders();
    // exit() only asks the event loop to end with code 0; it returns at once, and the loop stops
    // once control gets back to it.
    QCoreApplication::exit(0);
}

void kvMainWindow::onHelpMenuAboutTriggered()
{
    // Hiding first makes show() take effect even when the window is already open.
    m_aboutWindow->hide();
    m_aboutWindow->show();
}

void kvMainWindow::onDebugOGLWindow()
{
    // The debug window is made once and is tied to the view and to the model shown at that moment;
    // a model loaded later does not reach it from here.
    if (!m_debugWindow) {
        m_debugWindow = new kvDebugWindow(this);
        m_debugWindow->initializeWidget(m_glWindow);
        if (kvGLModel *tModel = shownModel())
            m_debugWindow->initializeModel(tModel->model());
    }
    m_debugWindow->hide();
    m_debugWindow->show();
}

void kvMainWindow::onToolsMenuGCodeAnalysis()
{
    if (!m_gCodeAnalysis)
        m_gCodeAnalysis = new kvGCodeAnalysis(this);
    // The analysis dialog keeps whatever it read last while open; closing it drops that data.
    m_gCodeAnalysis->show();
}

void kvMainWindow::onDebugMenuStandardPaths()
{
    if (!m_standardPaths)
        m_standardPaths = new kvStandardPaths(this);
    m_standardPaths->hide();
    m_standardPaths->show();
}

void kvMainWindow::onDebugMenuPrinterTypes()
{
    if (!m_printerTypes)
        m_printerTypes = new kvPrinterTypes(this);
    m_printerTypes->hide();
    m_printerTypes->show();
}
