/*
 * The dialog shows the slicer path and the print, filament and printer boxes, and keeps them in
 * step with a kvSlic3rConfig it does not own. Choosing in a box writes that profile into the
 * configuration. The configuration's ConfigChanged signal calls onConfigChanged, which selects
 * each box's entry and lists profiles the boxes do not hold. Box lists are reloaded through
 * Kv::loadSlic3rSettings each time the mouse enters the dialog. The slicer's own window runs in
 * one QProcess that is reused. Its merged output is kept up to a cap and shown only when it
 * crashes or exits non-zero.
 */
#include "kvSliceOptions.h"

#include "kvDialogs.h"
#include "kvGlobal.h"
#include "kvLogging.h"
#include "kvPaths.h"
#include "kvPlatform.h"
#include "kvSlic3rConfig.h"
#include "kvSlic3rSetting.h"
#include "kvWindowFit.h"
#include "ui_kvSliceOptions.h"

#include <QDir>
#include <QShowEvent>
#include <QStandardPaths>

namespace {

// The slicer that is really run for a configured path; the path itself when none is found.
QString shownSlicerPath(const QString &pConfiguredPath)
{
    const QString tProgram = Kv::Platform::slicerProgram(pConfiguredPath);
    return QDir::toNativeSeparators(tProgram.isEmpty() ? pConfiguredPath : tProgram);
}

// What is shown of a slicer window that ended with an error.
const int ShownOutputLines = 8;
// keepSlic3rOutput never lets m_slic3rOutput grow past this many bytes. The warning then shows at
// most ShownOutputLines non-empty lines from them.
const int KeptOutputBytes = 4096;

// Shows the profile pName of pKind in pBox, or when none is set pAsked, the one the printer
// type names that was not installed. A profile the box does not list shows no entry, so
// that no other is taken for it, and is said in pMissing. With neither name (no printer
// chosen yet) the box keeps its entry.
void showProfile(QComboBox *pBox, const QString &pKind, const QString &pName, const QString &pAsked,
    QStringList &pMissing)
{
    // A set profile wins over the asked one; pAsked is used only when pName is empty. For example,
    // pName "" and pAsked "PLA" looks for "PLA" and picks the "This printer needs" wording.
    const QString tName = pName.isEmpty() ? pAsked : pName;
    if (tName.isEmpty())
        return;
    // The match is exact and case-sensitive, so "pla" never selects "PLA".
    const int tIndex = pBox->findText(tName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When the name is not found the index is -1, which clears the selection instead of leaving a
    // stale entry. updateConfig reads that -1 as "leave this profile alone".
    pBox->setCurrentIndex(tIndex);
    if (tIndex >= 0)
        return;
    // The folder named is the kind's folder under the profile store.
    const QString tFolder = QDir::toNativeSeparators(Kv::Paths::Slic3rAppData + pKind);
    pMissing << (pName.isEmpty()
            ? QStringLiteral("This printer needs the %1 profile \"%2\", which is missing from %3.")
            : QStringLiteral("The %1 profile \"%2\" is missing from %3."))
                    .arg(pKind, tName, tFolder);
}

} // namespace

kvSliceOptions::kvSliceOptions(QWidget *pParent)
    : QDialog(pParent)
    , ui(new Ui::kvSliceOptions)
{
    ui->setupUi(this);
    QTreeWidget *tTree = ui->installedSlic3rSettingsTree;
    // The three columns are filled by loadInstalledSlic3rSettings: resource name, found flag and
    // installed file path.
    tTree->setColumnCount(3);
    tTree->setHeaderLabels(
        {QStringLiteral("FileName"), QStringLiteral("Found"), QStringLiteral("Installed")});
    tTree->setColumnWidth(0, 200);
    tTree->setColumnWidth(1, 100);
    tTree->setColumnWidth(2, 400);

    connect(ui->setSlic3rPathButton, &QAbstractButton::clicked, this,
        &kvSliceOptions::OnSetSlic3rPathClicked);
    // textActivated fires only on a user's choice, not on setCurrentIndex. So onConfigChanged
    // selecting entries never writes back into the configuration.
    connect(ui->printSettingsCombo, &QComboBox::textActivated, this,
        &kvSliceOptions::OnPrintSettingsChanged);
    connect(ui->filamentSettingsCombo, &QComboBox::textActivated, this,
        &kvSliceOptions::OnFilamentSettingsChanged);
    connect(ui->printerSettingsCombo, &QComboBox::textActivated, this,
        &kvSliceOptions::OnPrinterSettingsChanged);
    connect(ui->slic3rConfigButton, &QAbstractButton::clicked, this,
        &kvSliceOptions::OnSlic3rConfigButtonClicked);
    connect(ui->installedSlic3rSettingsRefreshButton, &QAbstractButton::clicked, this,
        &kvSliceOptions::onInstalledSlic3rSettingsRefreshButtonClicked);
    connect(ui->installedSlic3rSettingsCopyButton, &QAbstractButton::clicked, this,
        &kvSliceOptions::onInstalledSlic3rSettingsCopyButtonClicked);
    connect(ui->replaceSlic3rSettingsButton, &QAbstractButton::clicked, this,
        &kvSliceOptions::onSlic3rReplaceSettingsClicked);

    // The tree is filled while its group is hidden, so the developer panel has content as soon as
    // it is shown.
    loadInstalledSlic3rSettings();
    // The boxes are filled before any setConfig, so that onConfigChanged finds entries to select.
    Kv::loadSlic3rSettings(
        ui->printSettingsCombo, ui->filamentSettingsCombo, ui->printerSettingsCombo);
    // Both are hidden before measuring, so the normal height leaves out the panel and the
    // missing-profile text.
    ui->installedSlic3rSettingsGroup->hide();
    ui->missingProfilesLabel->hide();
    // At least as high as the word-wrapped quick tip needs.
    const int tNormalHeight = qMax(315, layout()->totalHeightForWidth(width()));
    // The maximum keeps the dialog from being stretched taller; showDeveloperPanel fixes both
    // limits at 750 instead.
    setMaximumHeight(tNormalHeight);
    resize(width(), tNormalHeight);
}

// The process is a child of the dialog, so QObject deletes it after this body runs, once the
// connections to this dialog are gone.
kvSliceOptions::~kvSliceOptions()
{
    // A slicer window still open is ended with the dialog, which is no error to report.
    if (m_slic3rProcess)
        m_slic3rProcess->disconnect(this);
    delete ui;
}

// Qt::UniqueConnection keeps repeated calls from stacking duplicate connections. The direct
// onConfigChanged call shows the new configuration at once; with null it only hides the
// missing-profile text.
void kvSliceOptions::setConfig(kvSlic3rConfig *pConfig)
{
    // The QPointer turns null if the configuration is destroyed, and every use checks it.
    m_config = pConfig;
    if (m_config)
        connect(m_config.data(), &kvSlic3rConfig::ConfigChanged, this,
            &kvSliceOptions::onConfigChanged, Qt::UniqueConnection);
    onConfigChanged();
}

void kvSliceOptions::updateConfig()
{
    if (!m_config)
        return;
    // Read all three first: each setter refreshes the boxes through ConfigChanged. A box that
    // shows no entry leaves its profile as it is: a missing one is named by the slice.
    const auto tShown = [](const QComboBox *pBox) {
        // For example, when the printer profile is missing its box shows no entry, so only the
        // print and filament profiles are written.
        return pBox->currentIndex() >= 0 ? pBox->currentText() : QString();
    };
    const QString tPrint = tShown(ui->printSettingsCombo);
    const QString tFilament = tShown(ui->filamentSettingsCombo);
    const QString tPrinter = tShown(ui->printerSettingsCombo);
    if (!tPrint.isEmpty())
        m_config->setPrintIni(tPrint);
    if (!tFilament.isEmpty())
        m_config->setFilamentIni(tFilament);
    if (!tPrinter.isEmpty())
        m_config->setPrinterIni(tPrinter);
}

void kvSliceOptions::onConfigChanged()
{
    if (!m_config) {
        ui->missingProfilesLabel->hide();
        return;
    }
    ui->slic3rPathText->setText(shownSlicerPath(m_config->Path()));
    QStringList tMissing;
    // Print has no asked name, so an unset print profile leaves its box's entry as it is.
    showProfile(
        ui->printSettingsCombo, QStringLiteral("print"), m_config->PrintIni(), QString(), tMissing);
    showProfile(ui->filamentSettingsCombo, QStringLiteral("filament"), m_config->FilamentIni(),
        m_config->askedFilamentIni(), tMissing);
    showProfile(ui->printerSettingsCombo, QStringLiteral("printer"), m_config->PrinterIni(),
        m_config->askedPrinterIni(), tMissing);
    // The text has one line per missing profile and is hidden when there are none.
    ui->missingProfilesLabel->setText(tMissing.join(QLatin1Char('\n')));
    ui->missingProfilesLabel->setVisible(!tMissing.isEmpty());
}

// Reloading the lists can change what the boxes show, so onConfigChanged re-selects the
// configuration's profiles afterwards. The connect does nothing when setConfig already made it.
void kvSliceOptions::refreshFromFolders()
{
    Kv::loadSlic3rSettings(
        ui->printSettingsCombo, ui->filamentSettingsCombo, ui->printerSettingsCombo);
    if (!m_config)
        return;
    connect(m_config.data(), &kvSlic3rConfig::ConfigChanged, this, &kvSliceOptions::onConfigChanged,
        Qt::UniqueConnection);
    onConfigChanged();
}

// Every mouse entry rereads the profile lists, so profiles added while the dialog is open appear
// without reopening it.
void kvSliceOptions::enterEvent(QEvent *pEvent)
{
    refreshFromFolders();
    pEvent->accept();
}

void kvSliceOptions::onRefreshSlic3rOptionsClicked()
{
    refreshFromFolders();
}

void kvSliceOptions::showDeveloperPanel()
{
    // This acts only in developer mode and only while the panel is hidden. Equal minimum and
    // maximum heights pin the dialog at 750.
    if (Kv::Global::DeveloperMode && !ui->installedSlic3rSettingsGroup->isVisible()) {
        ui->installedSlic3rSettingsGroup->show();
        setMinimumHeight(750);
        setMaximumHeight(750);
    }
}

void kvSliceOptions::setForDevMode()
{
    showDeveloperPanel();
}

void kvSliceOptions::showEvent(QShowEvent *pEvent)
{
    showDeveloperPanel();
    // After the developer panel's height is set.
    Kv::fitToScreen(this);
    pEvent->accept();
}

// The signal's text is ignored; the box's current text is read instead. The setter then refreshes
// the boxes through ConfigChanged.
void kvSliceOptions::OnPrintSettingsChanged(QString)
{
    if (m_config)
        m_config->setPrintIni(ui->printSettingsCombo->currentText());
}

void kvSliceOptions::OnFilamentSettingsChanged(QString)
{
    if (m_config)
        m_config->setFilamentIni(ui->filamentSettingsCombo->currentText());
}

void kvSliceOptions::OnPrinterSettingsChanged(QString)
{
    if (m_config)
        m_config->setPrinterIni(ui->printerSettingsCombo->currentText());
}

// The chooser opens in the home folder.
void kvSliceOptions::OnSetSlic3rPathClicked()
{
    const QString tPath = kvDialogs::openFileName(Kv::Platform::slicerChooserTitle(),
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation),
        Kv::Platform::slicerChooserFilter(), this);
    // A cancelled chooser keeps the slicer that is set.
    if (tPath.isEmpty())
        return;
    // The path is stored in the global that openSlic3r resolves on each start.
    Kv::Paths::Slic3rExe = QDir::toNativeSeparators(tPath);
    ui->slic3rPathText->setText(shownSlicerPath(Kv::Paths::Slic3rExe));
}

// Only a failure to start is reported here; a window that ends badly is reported by
// onSlic3rProcessFinished.
void kvSliceOptions::OnSlic3rConfigButtonClicked()
{
    QString tError;
    if (!openSlic3r(&tError))
        kvDialogs::warning(QStringLiteral("Open Slic3r"), tError);
}

bool kvSliceOptions::openSlic3r(QString *pError)
{
    // The process is created and connected once, then reused for every later open.
    if (!m_slic3rProcess) {
        m_slic3rProcess = new QProcess(this);
        connect(m_slic3rProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
            this, &kvSliceOptions::onSlic3rProcessFinished);
        connect(
            m_slic3rProcess, &QProcess::errorOccurred, this, &kvSliceOptions::onSlic3rProcessError);
        connect(m_slic3rProcess, &QProcess::readyRead, this, &kvSliceOptions::onSlic3rProcessRead);
        connect(m_slic3rProcess, &QProcess::started, this, &kvSliceOptions::onSlic3rProcessStarted);
    }
    // A window that is already running counts as opened, so a second click never starts another.
    if (m_slic3rProcess->state() != QProcess::NotRunning)
        return true;
    // The program is resolved from the global on each start, so a newly chosen path takes effect.
    const QString tProgram = Kv::Platform::slicerProgram(Kv::Paths::Slic3rExe);
    if (tProgram.isEmpty()) {
        if (pError)
            *pError = QStringLiteral("Slic3r was not found: looked for ")
                + Kv::Platform::slicerSearchDescription(Kv::Paths::Slic3rExe) + QStringLiteral(".");
        return false;
    }
    // The output is cleared for each start, so the byte cap counts only the new run.
    m_slic3rOutput.clear();
    // Its error messages go to stderr: kept with the rest for a window that ends at once.
    m_slic3rProcess->setProcessChannelMode(QProcess::MergedChannels);
    m_slic3rProcess->start(tProgram, Kv::Platform::slicerWindowArguments(Kv::Paths::Slic3rAppData),
        QIODevice::ReadWrite);
    // This blocks the caller for up to 30 seconds; on failure, errorString gives the reason.
    if (!m_slic3rProcess->waitForStarted(30000)) {
        if (pError)
            *pError = QStringLiteral("Slic3r could not be started (") + tProgram
                + QStringLiteral("): ") + m_slic3rProcess->errorString();
        return false;
    }
    return true;
}

void kvSliceOptions::onSlic3rProcessFinished()
{
    qCDebug(lcApp) << "void kvSliceOptions::onSlic3rProcessFinished()";
    // The remaining output is drained before the exit status is read.
    keepSlic3rOutput();
    const bool tCrashed = m_slic3rProcess->exitStatus() == QProcess::CrashExit;
    if (!tCrashed && m_slic3rProcess->exitCode() == 0)
        return;
    // The conditional binds looser than +, so only the error branch gets the exit code. A crash
    // has no code to show.
    QString tText = tCrashed ? QStringLiteral("Slic3r crashed.")
                             : QStringLiteral("Slic3r ended with an error (exit code ")
            + QString::number(m_slic3rProcess->exitCode()) + QStringLiteral(").");
    // Empty lines are skipped and the first ShownOutputLines remain. For example, 20 printed lines
    // show only the first 8.
    const QStringList tLines = QString::fromLocal8Bit(m_slic3rOutput)
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                   .mid(0, ShownOutputLines);
    if (tLines.isEmpty())
        tText += QStringLiteral(" It printed nothing.");
    else
        tText += QStringLiteral(" It printed:\n") + tLines.join(QLatin1Char('\n'));
    kvDialogs::warning(QStringLiteral("Open Slic3r"), tText);
}

void kvSliceOptions::keepSlic3rOutput()
{
    // Only the start is kept; the rest is drained so the pipe never fills.
    const QByteArray tData = m_slic3rProcess->readAll();
    // For example, with 4000 bytes kept and 500 arriving, 96 are appended. Once 4096 are kept,
    // qMax makes the count 0 and everything read is dropped.
    m_slic3rOutput += tData.left(qMax(0, KeptOutputBytes - m_slic3rOutput.size()));
}

// The error is only logged. A failed start is reported by openSlic3r, and an abnormal end by
// onSlic3rProcessFinished.
void kvSliceOptions::onSlic3rProcessError(QProcess::ProcessError)
{
    qCDebug(lcApp) << "void kvSliceOptions::onSlic3rProcessError(QProcess::ProcessError)";
}

void kvSliceOptions::onSlic3rProcessRead()
{
    qCDebug(lcApp) << "void kvSliceOptions::onSlic3rProcessRead()";
    keepSlic3rOutput();
}

void kvSliceOptions::onSlic3rProcessStarted()
{
    qCDebug(lcApp) << "void kvSliceOptions::onSlic3rProcessStarted()";
}

void kvSliceOptions::onSlic3rReplaceSettingsClicked()
{
    QStringList tFailed;
    Kv::copySlic3rSettings(true, &tFailed);
    sayNotWritten(QStringLiteral("These Slic3r profiles could not be restored; they keep what "
                                 "they held:"),
        tFailed);
}

// Validation runs first so the tree shows its current result.
void kvSliceOptions::onInstalledSlic3rSettingsRefreshButtonClicked()
{
    Kv::validateSlic3rSettings();
    loadInstalledSlic3rSettings();
}

void kvSliceOptions::onInstalledSlic3rSettingsCopyButtonClicked()
{
    QStringList tFailed;
    // The steps run in order: install, revalidate, redraw the tree, then report the failures.
    Kv::copySlic3rSettings(false, &tFailed);
    Kv::validateSlic3rSettings();
    loadInstalledSlic3rSettings();
    sayNotWritten(QStringLiteral("These Slic3r profiles could not be installed:"), tFailed,
        QStringLiteral("A slice that needs one of them fails until it is installed."));
}

// pFailed is taken by value, so sorting it leaves the caller's list as it was.
void kvSliceOptions::sayNotWritten(
    const QString &pHeading, QStringList pFailed, const QString &pAfter)
{
    if (pFailed.isEmpty())
        return;
    pFailed.sort();
    QString tText = pHeading + QLatin1Char('\n') + pFailed.join(QLatin1Char('\n'));
    if (!pAfter.isEmpty())
        tText += QLatin1Char('\n') + pAfter;
    kvDialogs::warning(QStringLiteral("Slic3r Profiles"), tText);
}

void kvSliceOptions::loadInstalledSlic3rSettings()
{
    QTreeWidget *tTree = ui->installedSlic3rSettingsTree;
    // The tree is cleared first, so that each refresh replaces the rows instead of adding to them.
    tTree->clear();
    const auto &tTable = kvSlic3rSetting::InstalledSlic3rSettings;
    QList<Kv::Defines::kvSlic3rSettingType> tKinds = tTable.keys();
    // Kinds are sorted by value, so they always appear in the same order.
    std::sort(tKinds.begin(), tKinds.end());
    for (Kv::Defines::kvSlic3rSettingType tKind : qAsConst(tKinds)) {
        auto *tKindItem = new QTreeWidgetItem(tTree, {Kv::slic3rSettingTypeToString(tKind)});
        for (const kvSlic3rSetting &tSetting : tTable.value(tKind)) {
            // A setting that was not found has an empty Installed column.
            const QString tInstalled
                = tSetting.Found() ? tSetting.InstalledInfo().filePath() : QString();
            // Each row is parented to its kind's item, and the tree owns every item.
            new QTreeWidgetItem(tKindItem,
                {tSetting.ResourceName(),
                    tSetting.Found() ? QStringLiteral("True") : QStringLiteral("False"),
                    tInstalled});
        }
    }
    tTree->expandAll();
}
