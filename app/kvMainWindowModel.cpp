// Model loading and placement.
#include "kvMainWindow.h"

#include "kvDebugWindow.h"
#include "kvDialogs.h"
#include "kvGLCamera.h"
#include "kvGLFrameScope.h"
#include "kvGLModel.h"
#include "kvGLWindow.h"
#include "kvHelpers.h"
#include "kvPlacement.h"
#include "kvPlatform.h"
#include "kvPrinter.h"
#include "kvPrinterFile.h"
#include "kvSlic3rConfig.h"
#include "kvSliceOptions.h"
#include "ui_kvMainWindow.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString ModelCaption = QStringLiteral("Select 3D Model");
const QString ModelFilter = QStringLiteral("3D Models (*.stl *.gcode)");

} // namespace

// Refused during a print, before anything changes. Then the path is checked as a regular file and
// opened once to test that it can be read. A new kvPrinterFile is built and loaded on its own.
// Only when neither it nor its G-code is refused does it replace m_printerFile and the shown part;
// every refusal goes through failLoad and leaves both as they were.
void kvMainWindow::loadModel(QString pFileName)
{
    // The printer streams from the current file: replacing it would hang the print.
    if (isPrintUnderWay()) {
        log(QStringLiteral("loadModel refused during a print: ") + pFileName);
        setStatusMessage(QStringLiteral("Stop the print before loading another model."));
        return;
    }
    // While set, dragEnterEvent and dropEvent ignore drops; every later exit clears it, either in
    // failLoad or at the end of this method.
    m_loadingModel = true;
    log(QStringLiteral("loadModel: ") + pFileName);

    // Checked first: a failed load leaves the shown model and its file as they were. A pipe
    // or a device is never opened: the one blocks the window, the other has no end.
    const QString tNotAFile = Kv::Platform::notRegularFileReason(pFileName);
    if (!tNotAFile.isEmpty()) {
        failLoad(pFileName, tNotAFile);
        return;
    }
    // Opened and closed only to learn whether it can be read; QFile's errorString becomes the
    // reason shown to the user.
    QFile tCheck(pFileName);
    if (!tCheck.open(QIODevice::ReadOnly)) {
        failLoad(pFileName, tCheck.errorString());
        return;
    }
    tCheck.close();
    // loadFile reports LoadFileProgress into the same bar, so a refused load puts the bar back to
    // this value.
    const int tProgress = ui->progressBar->value();

    auto *tFile = new kvPrinterFile(pFileName);
    // With no chosen printer the bed centre falls back to (150, 150), and empty setting names go
    // to the Slic3r config.
    kvPrinterSettings *tSettings = m_currentPrinter ? m_currentPrinter->settings() : nullptr;
    tFile->setBedCenter(
        m_currentPrinter ? m_currentPrinter->bedCenter() : QVector2D(150.0f, 150.0f));
    tFile->slic3rConfig()->selectPrinter(tSettings ? tSettings->slic3rPrinterSetting() : QString());
    tFile->slic3rConfig()->selectFilament(
        tSettings ? tSettings->slic3rFilamentSetting() : QString());
    connect(tFile, &kvPrinterFile::StatusUpdate, this, &kvMainWindow::onPrinterFileStatusChanged);
    connect(tFile, &kvPrinterFile::LoadFileProgress, this, &kvMainWindow::onLoadFileProgress);
    tFile->setLogger(m_logger);
    // A load counts as refused if it names a refusal, or if it is an STL that yields zero
    // triangles; an empty STL gives the reason "it holds no facets".
    const kvModel tModel = tFile->loadFile();
    const QString tRefusal = tFile->loadRefusal();
    if (!tRefusal.isEmpty()
        || (tFile->fileType() == Kv::Defines::FileTypeSTL && tModel.triangleCount() == 0)) {
        // Only the candidate is deleted; m_printerFile and the shown model are untouched.
        delete tFile;
        ui->progressBar->setValue(tProgress);
        failLoad(pFileName, tRefusal.isEmpty() ? QStringLiteral("it holds no facets") : tRefusal);
        return;
    }
    // Nothing of it was queued: Print must not stream it.
    if (tFile->fileType() == Kv::Defines::FileTypeGCode && !tFile->gcodeRefusal().isEmpty()) {
        const QString tReason = tFile->gcodeRefusal();
        delete tFile;
        ui->progressBar->setValue(tProgress);
        failLoad(pFileName, tReason);
        return;
    }

    // The old file is deleted only now that the new one is accepted; Qt drops the old file's
    // connections with it.
    delete m_printerFile;
    m_printerFile = tFile;
    connect(m_printerFile, &kvPrinterFile::GCodeParseComplete, this,
        &kvMainWindow::onPrinterFileGCodeParseComplete);
    connect(
        m_printerFile, &kvPrinterFile::SaveFileProgress, this, &kvMainWindow::onSaveFileProgress);
    connect(m_printerFile, &kvPrinterFile::Slic3rProcessingProgress, this,
        &kvMainWindow::onSlic3rProcessingProgress);
    connect(m_printerFile, &kvPrinterFile::Slic3rError, this, &kvMainWindow::onSlic3rProcessError);
    // The part's box counts the skirt of the print profile chosen.
    connect(m_printerFile->slic3rConfig(), &kvSlic3rConfig::ConfigChanged, this,
        &kvMainWindow::updateSkirtMargin);
    ui->printerFileLabel->setText(tModel.filename());

    // The new part, landed and centred, with its placement fields reset: one frame.
    const kvGLFrameScope tFrame(m_glWindow);
    // The window shows one part, in slot 0, which this replaces.
    m_glWindow->replaceModel(0, tModel);
    // Qt::UniqueConnection keeps a single connection if shownModel returns an object an earlier
    // load already connected.
    if (kvGLModel *tShown = shownModel()) {
        connect(tShown, &kvGLModel::UserTranslationChanged, this,
            &kvMainWindow::onModelUserTranslationChanged, Qt::UniqueConnection);
        connect(tShown, &kvGLModel::ScaleChanged, this, &kvMainWindow::onModelScaleChanged,
            Qt::UniqueConnection);
    }

    // Quality, rotation fields and scale start fresh for the new part. onQualityTextChanged is
    // then applied to the new config, before the slice options are pointed at it.
    ui->qualityComboBox->setCurrentIndex(0);
    ui->leXRot->setText(QStringLiteral("0.0"));
    ui->leYRot->setText(QStringLiteral("0.0"));
    ui->leZRot->setText(QStringLiteral("0.0"));
    ui->sbScale->setValue(1.0);
    onQualityTextChanged(ui->qualityComboBox->currentText());
    m_sliceOptions->setConfig(m_printerFile->slic3rConfig());
    updateSkirtMargin();

    if (m_debugWindow)
        m_debugWindow->initializeModel(tModel);
    m_loadingModel = false;
}

// Only reports and clears m_loadingModel, e.g. "Cannot load /tmp/a.stl: it holds no facets.".
void kvMainWindow::failLoad(const QString &pFileName, const QString &pReason)
{
    log(QStringLiteral("loadModel failed: ") + pFileName + QStringLiteral(": ") + pReason);
    setStatusMessage(QStringLiteral("Cannot load ") + pFileName + QStringLiteral(": ") + pReason
        + QStringLiteral("."));
    m_loadingModel = false;
}

// An empty name from the dialog means it was cancelled, and nothing is loaded.
void kvMainWindow::onFileMenuLoadModelTriggered()
{
    // Refused before a file is chosen: the printer streams from the current file.
    if (isPrintUnderWay()) {
        kvDialogs::message(QStringLiteral("Load Model"),
            QStringLiteral("Stop the print before loading another model."));
        return;
    }
    const QString tFile = kvDialogs::openFileName(ModelCaption,
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation), ModelFilter, this);
    if (!tFile.isEmpty())
        loadModel(tFile);
}

void kvMainWindow::dragEnterEvent(QDragEnterEvent *pEvent)
{
    if (m_loadingModel)
        return;
    const QString tText = pEvent->mimeData()->text().toUpper();
    log(QStringLiteral("dragEnterEvent: ") + tText);
    if (tText.contains(QStringLiteral("FILE"))
        && (tText.contains(QStringLiteral(".STL")) || tText.contains(QStringLiteral(".GCODE"))))
        pEvent->acceptProposedAction();
}

// Only the first line of the dropped text is loaded; any further files are ignored.
void kvMainWindow::dropEvent(QDropEvent *pEvent)
{
    if (m_loadingModel)
        return;
    const QString tText = pEvent->mimeData()->text();
    log(QStringLiteral("dropEvent: ") + tText);
    const QStringList tParts = tText.split(QLatin1Char('\n'));
    if (tParts.isEmpty())
        return;
    // A file URL may end in "\r" and carry escapes such as "%20" for a blank.
    const QString tFirst = tParts.first().trimmed();
    const QUrl tUrl(tFirst);
    loadModel(tUrl.isLocalFile() ? tUrl.toLocalFile() : tFirst.mid(7));
}

// The argument count is two for exactly one named file, the first entry being the program.
void kvMainWindow::showEvent(QShowEvent *pEvent)
{
    // Only the first show: a later one (after a minimise) must not undo the user's work.
    // A named file that cannot be loaded is reported as the File menu's load reports it.
    const QStringList tArguments = QCoreApplication::arguments();
    if (!m_argumentLoaded && tArguments.size() == 2) {
        // Set before loading, so a file that fails to load is not tried again on a later show.
        m_argumentLoaded = true;
        loadModel(tArguments.at(1));
    }
    pEvent->accept();
}

// The file is deleted and m_printerFile nulled. Slot 0 is removed only when a model is shown.
void kvMainWindow::onFileMenuClearModelTriggered()
{
    if (isPrintUnderWay()) {
        setStatusMessage(QStringLiteral("Stop the print before clearing the model."));
        return;
    }
    delete m_printerFile;
    m_printerFile = nullptr;
    if (!m_glWindow->glModels().isEmpty())
        m_glWindow->removeModel(0);
    ui->printerFileLabel->clear();
}

// Saves the shown part with its user rotation and the scale from placementScale.
void kvMainWindow::onFileMenuSaveSTLTriggered()
{
    // The slice of a print reads the same file.
    if (isPrintUnderWay()) {
        setStatusMessage(QStringLiteral("Stop the print before saving the model."));
        return;
    }
    kvGLModel *tModel = shownModel();
    if (!m_printerFile || !tModel)
        return;
    m_printerFile->saveSTL(tModel->userRotation(), tModel->model(), placementScale());
}

// Hands the chosen name to every printer in m_printers, not only the chosen one.
void kvMainWindow::onFileMenuBatchLoadTriggered()
{
    const QString tFile = kvDialogs::openFileName(ModelCaption,
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation), ModelFilter, this);
    // A cancelled dialog hands nothing to the printers.
    if (tFile.isEmpty())
        return;
    for (kvPrinter *tPrinter : qAsConst(m_printers))
        tPrinter->setPrinterFile(tFile);
}

// Each edit of a rotation field is applied at once.
void kvMainWindow::onRotationTextChanged(QString)
{
    onRotationSubmitClicked();
}

QVector<QLineEdit *> kvMainWindow::rotationEdits() const
{
    return {ui->leXRot, ui->leYRot, ui->leZRot};
}

// Returns true only when all three fields parse. A default palette restores the colour of a field
// that now parses. For example, with pRotation (0, 30, 0) and fields "15", "abc", "0", it yields
// (15, 30, 0), returns false and turns Y red.
bool kvMainWindow::readRotation(kvVector3D &pRotation)
{
    // A field whose text is no number says so in its own colour, and its axis keeps the
    // angle pRotation holds.
    float tAngles[3] = {pRotation.x(), pRotation.y(), pRotation.z()};
    bool tRead = true;
    const QVector<QLineEdit *> tEdits = rotationEdits();
    for (int i = 0; i < tEdits.size(); ++i) {
        const bool tNumber = Kv::angleFromText(tEdits.at(i)->text(), tAngles[i]);
        QPalette tPalette;
        if (!tNumber)
            tPalette.setColor(QPalette::Text, Qt::red);
        tEdits.at(i)->setPalette(tPalette);
        tRead = tRead && tNumber;
    }
    pRotation = kvVector3D(tAngles[0], tAngles[1], tAngles[2]);
    return tRead;
}

void kvMainWindow::onRotationSubmitClicked()
{
    const kvGLFrameScope tFrame(m_glWindow);
    kvGLModel *tModel = shownModel();
    const kvVector3D tTurned = tModel ? tModel->userRotation() : kvVector3D();
    kvVector3D tRotation = tTurned;
    // A refused text turns nothing: the part stays as it is, dragged where it was.
    if (!readRotation(tRotation) && tRotation.x() == tTurned.x() && tRotation.y() == tTurned.y()
        && tRotation.z() == tTurned.z())
        return;
    if (tModel)
        tModel->setUserRotation(tRotation);
    // Any new rotation invalidates the existing slice.
    if (m_printerFile)
        m_printerFile->resetSliced();
}

// Works on the field that sent editingFinished. The turned angle is written with six significant
// digits.
void kvMainWindow::onRotationEditFinished()
{
    // A refused text gives way to the angle the part is turned by.
    auto *tEdit = qobject_cast<QLineEdit *>(sender());
    kvGLModel *tModel = shownModel();
    if (!tEdit || !tModel)
        return;
    const kvVector3D tTurned = tModel->userRotation();
    const int tAxis = rotationEdits().indexOf(tEdit);
    float tAngle = 0.0f;
    if (tAxis < 0 || Kv::angleFromText(tEdit->text(), tAngle))
        return;
    {
        // Blocks the field's signals, so rewriting its text does not emit textChanged.
        const QSignalBlocker tBlocker(tEdit);
        tEdit->setText(QString::number(double(tTurned[tAxis]), 'g', 6));
    }
    kvVector3D tShown = tTurned;
    // Read into a throwaway copy only to recolour the fields; the result is discarded.
    readRotation(tShown);
}

void kvMainWindow::updateSkirtMargin()
{
    // Zero when no file is loaded.
    m_glWindow->setSkirtMargin(m_printerFile ? m_printerFile->slic3rConfig()->skirtMargin() : 0.0f);
}

// Each scale change re-centres the part, refreshes the inspector's copy and invalidates the slice.
// The slice options then re-read the config.
void kvMainWindow::onScaleChange(double)
{
    kvGLModel *tModel = shownModel();
    if (!tModel)
        return;
    // The new scale, the centring and the inspector's copy of the scale make one frame.
    const kvGLFrameScope tFrame(m_glWindow);
    tModel->setScale(static_cast<float>(ui->sbScale->value()));
    m_glWindow->centerModel();
    if (m_debugWindow)
        m_debugWindow->setModelScale(tModel->scale());
    if (m_printerFile) {
        m_printerFile->resetSliced();
        m_sliceOptions->setConfig(m_printerFile->slic3rConfig());
    }
}

// The shown model's scale, or the spin box's value when no model is shown.
float kvMainWindow::placementScale() const
{
    kvGLModel *tModel = shownModel();
    return tModel ? tModel->scale() : static_cast<float>(ui->sbScale->value());
}

void kvMainWindow::onModelScaleChanged()
{
    kvGLModel *tModel = shownModel();
    if (!tModel)
        return;
    // Mirrors the model's scale into the spin box without emitting valueChanged back into the
    // window.
    const QSignalBlocker tBlocker(ui->sbScale);
    ui->sbScale->setValue(double(tModel->scale()));
}

// Needs a loaded file. The centring and the slice reset share one frame.
void kvMainWindow::onCenterModelClicked()
{
    if (!m_printerFile)
        return;
    const kvGLFrameScope tFrame(m_glWindow);
    m_glWindow->centerModel();
    m_printerFile->resetSliced();
    kvGLModel *tModel = shownModel();
    if (m_debugWindow && tModel)
        m_debugWindow->setModelUserTranslation(tModel->userTranslation());
}

// Lands only with a file loaded, but the inspector's translation is refreshed whenever a model is
// shown.
void kvMainWindow::onLandModelClicked()
{
    const kvGLFrameScope tFrame(m_glWindow);
    if (m_printerFile) {
        m_printerFile->resetSliced();
        m_glWindow->landModel(true);
    }
    kvGLModel *tModel = shownModel();
    if (m_debugWindow && tModel)
        m_debugWindow->setModelUserTranslation(tModel->userTranslation());
}

// Any move of the part makes the existing slice stale.
void kvMainWindow::onModelUserTranslationChanged(kvGLObject *)
{
    if (m_printerFile)
        m_printerFile->resetSliced();
}

void kvMainWindow::onRotateViewClicked(bool pChecked)
{
    // One of the two drag modes is always chosen: a click on the chosen one keeps it.
    if (!pChecked) {
        ui->tbArcBall->setChecked(true);
        return;
    }
    // Choosing view rotation unchecks the move-model button, so the two stay exclusive.
    m_glWindow->setRotationType(Kv::Defines::GLRotationTypeView);
    ui->tbTranslate->setChecked(false);
}

void kvMainWindow::onMoveModelClicked(bool pChecked)
{
    if (!pChecked) {
        ui->tbTranslate->setChecked(true);
        return;
    }
    // Mirror of onRotateViewClicked for the move-model button.
    m_glWindow->setRotationType(Kv::Defines::GLRotationTypeModel);
    ui->tbArcBall->setChecked(false);
}

void kvMainWindow::onResetViewClicked()
{
    // The camera reset is drawn in one frame.
    const kvGLFrameScope tFrame(m_glWindow);
    m_glWindow->camera()->reset();
}

void kvMainWindow::onOrthoButton()
{
    const kvGLFrameScope tFrame(m_glWindow);
    // The two projection buttons are kept exclusive by hand.
    ui->orthoButton->setChecked(true);
    ui->perspectiveButton->setChecked(false);
    m_glWindow->camera()->setProjectionType(Kv::Defines::GLProjectionTypeOrthographic);
}

void kvMainWindow::onPerspectiveButton()
{
    const kvGLFrameScope tFrame(m_glWindow);
    ui->perspectiveButton->setChecked(true);
    ui->orthoButton->setChecked(false);
    m_glWindow->camera()->setProjectionType(Kv::Defines::GLProjectionTypePerspective);
}

// Load and save progress share the one bar.
void kvMainWindow::onLoadFileProgress(int pProgress)
{
    ui->progressBar->setValue(pProgress);
}

void kvMainWindow::onSaveFileProgress(int pProgress)
{
    ui->progressBar->setValue(pProgress);
}
