// The print file: its state, its status texts and the load of a file.
#include "kvPrinterFile.h"
#include "kvPrinterFileShared.h"

#include "kvLogger.h"
#include "kvPaths.h"
#include "kvPlatform.h"
#include "kvSlic3rConfig.h"

#include <QFileInfo>
#include <QLockFile>

#include <new>

using namespace Kv::Defines;
using namespace Kv::PrinterFile;

kvPrinterFile::kvPrinterFile(QObject *pParent)
    : QObject(pParent)
{
    Initialize(QString());
}

kvPrinterFile::kvPrinterFile(QString pFileName, QObject *pParent)
    : QObject(pParent)
{
    Initialize(pFileName);
}

kvPrinterFile::~kvPrinterFile()
{
    // The queues are emptied before the process and config they may rely on are deleted.
    m_parsedQueue.clear();
    clearGCodeQueue();
    // No slot may run on a half-destroyed file.
    m_slic3rProcess->disconnect(this);
    m_slic3rConfig->disconnect(this);
    // The config has no parent, so only this delete frees it; the process is deleted here too,
    // before QObject's destructor would delete it as a child.
    delete m_slic3rProcess;
    delete m_slic3rConfig;
}

void kvPrinterFile::Initialize(QString pFileName)
{
    m_slic3rProcess = new QProcess(this);
    // String-based connects are checked only at run time; a signature that does not match leaves
    // the connection unmade.
    connect(m_slic3rProcess, SIGNAL(finished(int)), this, SLOT(onSlic3rProcessFinished()));
    connect(m_slic3rProcess, SIGNAL(error(QProcess::ProcessError)), this,
        SLOT(onSlic3rProcessError(QProcess::ProcessError)));
    connect(m_slic3rProcess, SIGNAL(readyRead()), this, SLOT(onSlic3rProcessRead()));
    connect(m_slic3rProcess, SIGNAL(readyReadStandardError()), this,
        SLOT(onSlic3rProcessErrorOutput()));
    connect(m_slic3rProcess, SIGNAL(started()), this, SLOT(onSlic3rProcessStarted()));
    m_slic3rConfig = new kvSlic3rConfig(nullptr);
    connect(m_slic3rConfig, SIGNAL(ConfigChanged()), this, SLOT(onConfigChanged()));
    // Must follow the creation of m_slic3rConfig, as must setFileName below, which passes the file
    // to it as the slicer's input.
    setSlic3rPath(Kv::Paths::Slic3rExe);
    m_useRawGCode = false;
    m_scale = 1.0f;
    setFileName(pFileName);
    m_sliceKilled = false;
    m_sliced = false;
    m_slicing = false;
    m_logger = nullptr;
    m_slic3rProgress = 0.0f;
    m_slicerError = -1;
}

void kvPrinterFile::setFileName(const QString &pFileName)
{
    // The name, the QFile and the slicer input are kept in step.
    m_fileName = pFileName;
    m_file.setFileName(pFileName);
    m_slic3rConfig->setInput(pFileName);
}

void kvPrinterFile::setTempGCodeFileName(const QString &pFileName)
{
    m_tempGCodeFileName = pFileName;
    m_slic3rConfig->setOutput(pFileName);
}

void kvPrinterFile::setSlic3rPath(QString pPath)
{
    m_slic3rConfig->setPath(pPath);
}

void kvPrinterFile::statusUpdate(QString pMessage)
{
    logLine(pMessage);
    emit StatusUpdate(QStringLiteral("kvPrinterFile::") + pMessage);
}

void kvPrinterFile::logLine(const QString &pMessage)
{
    // With no logger, or one not yet created, nothing is logged.
    if (m_logger && m_logger->isCreated())
        m_logger->log(QStringLiteral("kvPrinterFile::") + pMessage);
}

void kvPrinterFile::warn(const QString &pMessage)
{
    m_warnings << pMessage;
}

void kvPrinterFile::sayWarnings()
{
    // During a load the warnings are held; loadFile says them after its own end status, so they
    // stay on screen.
    if (m_loading || m_warnings.isEmpty())
        return;
    const QString tText = m_warnings.join(QLatin1Char(' '));
    m_warnings.clear();
    statusUpdate(tText);
}

kvFileWatch kvPrinterFile::watch(QIODevice *pDevice) const
{
    // Only the load's own file, while its opened state is valid, is checked against the state
    // taken at open; any other device is judged as it is now.
    return pDevice == &m_file && m_opened.valid ? kvFileWatch(pDevice, m_opened)
                                                : kvFileWatch(pDevice);
}

void kvPrinterFile::refuseLoad(const QString &pStatus, const QString &pReason)
{
    // The status goes through warn, so a refusal is said with the other warnings.
    m_loadRefusal = pReason;
    warn(pStatus);
}

void kvPrinterFile::refuseTooLarge(const QString &pReader, const QString &pSize)
{
    refuseLoad(pReader + QStringLiteral(": The file is too large: ") + pSize + QLatin1Char('.'),
        tooLargeReason(pSize));
}

void kvPrinterFile::setLoadLimits(int pFacets, int pGCodeLines)
{
    // Clamped into 0 up to what the mesh and queue can hold; -5 becomes 0.
    m_mostFacets = qBound(0, pFacets, int(kvModel::MostTriangles));
    m_mostGCodeLines = qBound(0, pGCodeLines, int(MostGCodeLines));
}

kvModel kvPrinterFile::loadFile(QString pFileName)
{
    setFileName(pFileName);
    return loadFile();
}

kvModel kvPrinterFile::loadFile()
{
    const kvLoadClock tClock;
    statusUpdate(QStringLiteral("loadFile: start [%1].").arg(timeStamp(tClock.started())));
    // Clears what the previous load left, and holds warnings until the end.
    m_warnings.clear();
    m_loadRefusal.clear();
    m_gcodeRefusal.clear();
    m_loading = true;
    kvModel tModel;
    QString tOpenError;
    // A pipe would block its opening, a device never end: neither is opened.
    const QString tNotAFile = Kv::Platform::notRegularFileReason(m_fileName);
    // A non-regular file is never opened, and determineFileType is skipped below.
    if (!tNotAFile.isEmpty()) {
        refuseLoad(QStringLiteral("loadFile: The file is not read: %1.").arg(tNotAFile), tNotAFile);
    } else if (!m_file.open(QIODevice::ReadOnly)) {
        warn(QStringLiteral("loadFile: Failed to open file!"));
        tOpenError = m_file.errorString();
    } else {
        // Taken right after opening, before any read, for watch().
        m_opened = Kv::Platform::fileState(m_file.handle());
    }

    try {
        if (tNotAFile.isEmpty())
            tModel = determineFileType();
    } catch (const std::bad_alloc &) {
        // The readers free what they hold on their own; nothing of the file is kept.
        tModel = kvModel();
        refuseLoad(
            QStringLiteral("loadFile: Not enough memory to load the file."), noMemoryReason());
    }
    // A file that could not be opened gives nothing to show or print, whatever the readers
    // made of it.
    if (!tOpenError.isEmpty() && m_loadRefusal.isEmpty())
        m_loadRefusal = tOpenError;
    // The name and path are set even on a refused or empty model.
    tModel.setName(QFileInfo(m_fileName).fileName());
    tModel.setFilename(m_fileName);
    m_file.close();
    // Reset so that watch() after the load does not compare against this load's state.
    m_opened = Kv::Platform::FileState();

    // Must be false before sayWarnings, or it would return without saying anything.
    m_loading = false;
    statusUpdate(QStringLiteral("loadFile: end [%1]. Elapsed time: %2 seconds.")
                     .arg(timeStamp(QDateTime::currentDateTime()))
                     .arg(tClock.elapsedSeconds()));
    // A clean end must not hide what went wrong on the way.
    sayWarnings();
    return tModel;
}
