// The slicer run: the temporary files, the slicer process and its progress.
#include "kvPrinterFile.h"
#include "kvPrinterFileShared.h"

#include "kvDialogs.h"
#include "kvLogger.h"
#include "kvPaths.h"
#include "kvPlatform.h"
#include "kvSlic3rConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>

using namespace Kv::Defines;
using namespace Kv::PrinterFile;

namespace {

// Time the killed slicer gets to end before Stop returns.
const int kKillWaitMs = 3000;
const int kStartWaitMs = 30000;
// A lock file younger than this may still be being written by its holder.
const int kLockSettleSecs = 2;
// A line of the slicer's output on the status line, at most.
const int kShownLineChars = 300;
// The part of an unexpected chunk of output a message box shows: its start and its end.
const int kBoxHeadBytes = 1024;
const int kBoxTailBytes = 512;
// The part of a run's standard output the log keeps, in whole lines; past it, what it
// leaves out is said.
const qint64 kLoggedOutputBytes = 64 * 1024;
// Past the log's part, the status line follows the output this often.
const qint64 kOutputShownMs = 1000;

QString processErrorName(int pError)
{
    switch (pError) {
    case QProcess::FailedToStart:
        return QStringLiteral("Failed To Start");
    case QProcess::Crashed:
        return QStringLiteral("Crashed");
    case QProcess::Timedout:
        return QStringLiteral("Timedout");
    case QProcess::ReadError:
        return QStringLiteral("Read Error");
    case QProcess::WriteError:
        return QStringLiteral("Write Error");
    case QProcess::UnknownError:
        return QStringLiteral("Unknown Error");
    default:
        return QStringLiteral("None");
    }
}

// Why the system lets no file be written in pFolder (a full disk, say), as it says it.
QString fileWriteProblem(const QString &pFolder)
{
    QTemporaryFile tProbe(pFolder + QStringLiteral("/Kestrova.lock.XXXXXX"));
    // As much as a lock file holds.
    const QByteArray tData(256, 'x');
    if (!tProbe.open() || tProbe.write(tData) != tData.size() || !tProbe.flush())
        return tProbe.errorString();
    return QStringLiteral("the system refused it");
}

struct ProgressWord
{
    const char *word;
    float progress; // negative: keep the previous value
};

const ProgressWord kProgressWords[] = {
    {"triangulated", 100.0f / 7.0f},
    {"perimeters", 200.0f / 7.0f},
    {"Preparing", 300.0f / 7.0f},
    {"Infilling", 400.0f / 7.0f},
    {"Generating", 500.0f / 7.0f},
    {"Exporting", 600.0f / 7.0f},
    {"Done", 100.0f},
    {"Filament required:", -1.0f},
};

} // namespace

void kvPrinterFile::sliceFile(
    kvVector3D pRotation, kvModel pModel, kvVector3D pOffset, float pScale)
{
    if (!m_sliced) {
        // A run still going belongs to an earlier request; it must not read this part.
        if (m_slic3rProcess->state() != QProcess::NotRunning)
            killSlice();
        QString tReason;
        bool tFinal = false;
        // Without the data folder saveSTL refuses and says why.
        if (!lockSliceFiles(tReason, tFinal) && tFinal) {
            m_parsedQueue.clear();
            clearGCodeQueue();
            m_errorReported = false;
            failSlice(QProcess::FailedToStart, QStringLiteral("sliceFile: ") + tReason);
            return;
        }
    }
    const bool tSaved = saveSTL(pRotation, pModel, pScale);
    if (m_sliced) {
        resetQueue();
        return;
    }
    if (!tSaved) {
        // The file on disk is an earlier part, or half of this one.
        m_parsedQueue.clear();
        clearGCodeQueue();
        m_errorReported = false;
        failSlice(QProcess::WriteError,
            QStringLiteral("sliceFile: No STL file to slice. ") + m_saveError);
        return;
    }
    m_slic3rConfig->setPrintCenter(
        kvVector3D(m_bedCenter.x() + pOffset.x(), m_bedCenter.y() - pOffset.z(), 0.0f));
    m_parsedQueue.clear();
    clearGCodeQueue();
    sliceSTL();
}

void kvPrinterFile::sliceFile(kvVector3D pRotation, kvModel pModel, kvVector3D pOffset)
{
    sliceFile(pRotation, pModel, pOffset, 1.0f);
}

void kvPrinterFile::sliceFile()
{
    m_parsedQueue.clear();
    clearGCodeQueue();
    sliceSTL();
}

void kvPrinterFile::sliceSTL()
{
    // One slicer at a time: a run still going belongs to an earlier request.
    if (m_slic3rProcess->state() != QProcess::NotRunning)
        killSlice();

    if (m_tempSTLFileName.isEmpty()) {
        m_errorReported = false;
        failSlice(QProcess::FailedToStart, QStringLiteral("sliceSTL: No STL file to slice."));
        return;
    }
    QString tReason;
    bool tFinal = false;
    if (!lockSliceFiles(tReason, tFinal)) {
        m_errorReported = false;
        failSlice(QProcess::FailedToStart, QStringLiteral("sliceSTL: ") + tReason);
        return;
    }
    setTempGCodeFileName(m_tempSTLFileName.left(m_tempSTLFileName.size() - 3) + "gcode");
    m_slic3rConfig->setInput(m_tempSTLFileName);
    m_slic3rConfig->setOutput(m_tempGCodeFileName);
    const QString tCommand = m_slic3rConfig->toSlic3rString();
    statusUpdate(QStringLiteral("sliceSTL: ") + tCommand);
    m_slicerError = -1;
    m_errorReported = false;
    m_slic3rProgress = 0.0f;
    m_slicerErrors.clear();
    m_loggedOutput = 0;
    m_unloggedOutput = 0;
    m_outputLineStart.clear();
    m_lastOutputLine.clear();
    m_lastOutputLineShown = true;
    m_outputShown.invalidate();

    if (tCommand.isEmpty()) {
        failSlice(QProcess::FailedToStart,
            QStringLiteral("onSlicerProcessError: ") + processErrorName(QProcess::FailedToStart)
                + QStringLiteral(". ") + m_slic3rConfig->problem());
        return;
    }
    const QString tProgram = Kv::Platform::slicerProgram(m_slic3rConfig->Path());
    if (tProgram.isEmpty()) {
        failSlice(QProcess::FailedToStart,
            QStringLiteral("sliceSTL: Slic3r not found at \"%1\" nor on the PATH.")
                .arg(m_slic3rConfig->Path()));
        return;
    }
    // A G-code file left by an earlier part must never be printed for this one.
    if (QFileInfo::exists(m_tempGCodeFileName) && !QFile::remove(m_tempGCodeFileName)) {
        failSlice(QProcess::WriteError,
            QStringLiteral("sliceSTL: Cannot remove the previous G-code file %1.")
                .arg(m_tempGCodeFileName));
        return;
    }

    if (m_slic3rProcess->state() != QProcess::NotRunning) {
        failSlice(
            QProcess::Timedout, QStringLiteral("sliceSTL: The previous Slic3r does not end."));
        return;
    }
    m_sliceStale = false;
    m_slic3rProcess->setProgram(tProgram);
    m_slic3rProcess->setArguments(m_slic3rConfig->toSlic3rArguments());
    m_slic3rProcess->setProcessChannelMode(QProcess::SeparateChannels);
    m_slic3rProcess->setReadChannel(QProcess::StandardOutput);
    m_slic3rProcess->start(QIODevice::ReadWrite);
    m_slic3rProcess->waitForStarted(kStartWaitMs);
}

void kvPrinterFile::failSlice(int pError, const QString &pMessage)
{
    m_slicerError = pError;
    m_sliced = false;
    unlockSliceFiles();
    statusUpdate(pMessage);
    if (!m_errorReported) {
        m_errorReported = true;
        emit Slic3rError();
    }
}

void kvPrinterFile::killSlice()
{
    if (!m_slic3rProcess->isOpen())
        return;
    m_sliceKilled = true;
    m_slic3rProcess->kill();
    m_sliced = false;
    m_slicerError = -1;
    // So that a new slice can start right after Stop.
    m_slic3rProcess->waitForFinished(kKillWaitMs);
}

void kvPrinterFile::resetSliced()
{
    m_sliced = false;
    // The running slice was made for what has just changed.
    if (m_slicing)
        m_sliceStale = true;
    m_slicerError = -1;
}

void kvPrinterFile::onSlic3rProcessFinished()
{
    // The slicer's last line is said even when it came too soon after the one before.
    if (!m_lastOutputLineShown && !m_sliceKilled)
        sayLastOutputLine();
    // A last line without its line end; a killed run's was cut short.
    if (!m_outputLineStart.isEmpty()) {
        if (m_sliceKilled) {
            m_unloggedOutput += m_outputLineStart.size();
        } else {
            m_loggedOutput += m_outputLineStart.size();
            logLine(QStringLiteral("onSlic3rProcessRead: ") + QString::fromUtf8(m_outputLineStart));
        }
        m_outputLineStart.clear();
    }
    statusUpdate(QStringLiteral("onSlicerProcessFinished"));
    m_slicing = false;
    const int tExitCode = m_slic3rProcess->exitCode();
    const bool tCrashed = m_slic3rProcess->exitStatus() == QProcess::CrashExit;
    m_slicerErrors.append(m_slic3rProcess->readAllStandardError());
    const QString tErrors = slicerErrorsText();
    m_slic3rProcess->close();
    if (m_unloggedOutput > 0)
        logLine(QStringLiteral("onSlicerProcessFinished: %1 bytes of Slic3r's output are left "
                               "out of the log; its last line was: %2")
                    .arg(m_unloggedOutput)
                    .arg(m_lastOutputLine));
    // Whatever the run's end: the status says at most its start and its end.
    QString tErrorOutput = m_slicerErrors.text();
    if (!tErrorOutput.trimmed().isEmpty()) {
        if (tErrorOutput.endsWith(QLatin1Char('\n')))
            tErrorOutput.chop(1);
        logLine(QStringLiteral("onSlicerProcessFinished: Slic3r's error output: ") + tErrorOutput);
    }

    if (m_sliceKilled) {
        // A killed run's output is incomplete, however the process ended.
        m_sliced = false;
        removeSlicerOutput();
    } else if (tCrashed && !m_errorReported) {
        // Said last, so that the end of the run does not hide it.
        removeSlicerOutput();
        failSlice(QProcess::Crashed,
            (QStringLiteral("onSlicerProcessFinished: Slic3r crashed or was killed; nothing "
                            "was sliced. ")
                + tErrors)
                .trimmed());
    } else if (m_slicerError == -1) {
        if (tCrashed || tExitCode != 0) {
            removeSlicerOutput();
            failSlice(tCrashed ? QProcess::Crashed : QProcess::UnknownError,
                QStringLiteral("onSlicerProcessFinished: Slic3r failed with exit code %1: %2")
                    .arg(tExitCode)
                    .arg(tErrors));
        } else if (!QFileInfo::exists(m_tempGCodeFileName)) {
            failSlice(QProcess::UnknownError,
                QStringLiteral("onSlicerProcessFinished: Slic3r wrote no G-code file %1. %2")
                    .arg(m_tempGCodeFileName, tErrors)
                    .trimmed());
        } else {
            // A folder or a pipe in its place is never opened: a pipe would block the window.
            QString tRefusal = Kv::Platform::notRegularFileReason(m_tempGCodeFileName);
            QFile tOutput(m_tempGCodeFileName);
            if (tRefusal.isEmpty() && !tOutput.open(QIODevice::ReadOnly))
                tRefusal = QStringLiteral("it cannot be opened: ") + tOutput.errorString();
            if (tRefusal.isEmpty()) {
                m_sliced = !m_sliceStale;
                const float tSeconds = readGCode(&tOutput);
                tRefusal = m_gcodeRefusal;
                if (tRefusal.isEmpty())
                    emit GCodeParseComplete(tSeconds);
            }
            if (!tRefusal.isEmpty()) {
                // What the slicer wrote cannot be printed: the slice failed.
                removeSlicerOutput();
                failSlice(QProcess::UnknownError,
                    QStringLiteral("onSlicerProcessFinished: Slic3r's G-code file %1 cannot be "
                                   "printed: %2.")
                        .arg(m_tempGCodeFileName, tRefusal));
            }
        }
    } else {
        removeSlicerOutput();
        if (!tErrors.isEmpty())
            statusUpdate(QStringLiteral("onSlicerProcessFinished: ") + tErrors);
    }
    m_sliceKilled = false;
    // Not when the end of the parse has started the next slice.
    unlockSliceFiles();
}

void kvPrinterFile::removeSlicerOutput()
{
    // Only the slicer's own output: a loaded G-code file is the user's.
    if (m_tempSTLFileName.isEmpty()
        || m_tempGCodeFileName != m_tempSTLFileName.left(m_tempSTLFileName.size() - 3) + "gcode")
        return;
    // Slic3r writes its G-code beside the output's name first and renames it when done.
    for (const QString &tPath :
        {m_tempGCodeFileName + QStringLiteral(".tmp"), m_tempGCodeFileName}) {
        if (QFileInfo(tPath).isFile())
            QFile::remove(tPath);
    }
}

bool kvPrinterFile::lockSliceFiles(QString &pReason, bool &pFinal)
{
    pFinal = false;
    if (m_sliceLock && m_sliceLock->isLocked())
        return true;
    const QString tFolder = Kv::Paths::dataFolder();
    if (!QDir().mkpath(tFolder)) {
        pReason = QStringLiteral("Failed to open file! %1: %2")
                      .arg(QDir::toNativeSeparators(tFolder), Kv::Platform::folderProblem(tFolder));
        return false;
    }
    const QString tPath = tFolder + QStringLiteral("/Kestrova.lock");
    m_sliceLock.reset(new QLockFile(tPath));
    // A long slice is not stale; only a holder that has died is.
    m_sliceLock->setStaleLockTime(0);
    if (m_sliceLock->tryLock(0))
        return true;
    // The file lock that every live holder keeps on it decides: a dead one's goes with it. A
    // file dated ahead of the clock (the clock was set back since) is no fresh one either.
    const QFileInfo tLock(tPath);
    if (m_sliceLock->error() == QLockFile::LockFailedError && tLock.isFile()
        && qAbs(tLock.lastModified().secsTo(QDateTime::currentDateTime())) >= kLockSettleSecs
        && m_sliceLock->removeStaleLockFile() && m_sliceLock->tryLock(0))
        return true;

    const QString tShown = QDir::toNativeSeparators(tPath);
    pFinal = true;
    if (m_sliceLock->error() != QLockFile::LockFailedError || !tLock.isFile()) {
        pReason = QStringLiteral("Failed to open file! %1: %2")
                      .arg(tShown,
                          m_sliceLock->error() == QLockFile::PermissionError
                              ? QStringLiteral("Permission denied")
                              : QStringLiteral("Cannot create the lock file: ")
                                  + fileWriteProblem(tFolder));
        return false;
    }
    pReason = QStringLiteral("Another Kestrova is slicing; try again when it has finished.");
    qint64 tPid = 0;
    QString tHost;
    QString tProgram;
    if (m_sliceLock->getLockInfo(&tPid, &tHost, &tProgram))
        pReason += QStringLiteral(" Process %1 (%2) holds %3.").arg(tPid).arg(tProgram, tShown);
    else
        pReason += QStringLiteral(" %1 is in use.").arg(tShown);
    return false;
}

void kvPrinterFile::unlockSliceFiles()
{
    if (m_sliceLock && m_slic3rProcess->state() == QProcess::NotRunning)
        m_sliceLock->unlock();
}

void kvPrinterFile::onSlic3rProcessError(QProcess::ProcessError pError)
{
    m_slicerError = int(pError);
    const QString tMessage = QStringLiteral("onSlicerProcessError: ") + processErrorName(pError);
    // A crash is said when the run has ended, after its last status; a run ended here
    // was said already.
    if (m_sliceKilled || pError == QProcess::Crashed) {
        statusUpdate(tMessage);
        return;
    }
    // Without the signal the main window would wait for a parse that never comes.
    failSlice(int(pError), tMessage);
}

void kvPrinterFile::onSlic3rProcessRead()
{
    // Read as it comes, whatever is done with it: nothing waits unread.
    QByteArray tBytes = m_slic3rProcess->readAllStandardOutput();
    // Output after an error or a kill is not judged again.
    if (m_sliceKilled || m_slicerError != -1)
        return;
    const int tNul = tBytes.indexOf('\0');
    if (tNul >= 0)
        tBytes.truncate(tNul);
    const QString tText = QString::fromUtf8(tBytes);

    for (const ProgressWord &tEntry : kProgressWords) {
        if (tText.contains(QLatin1String(tEntry.word))) {
            const int tBefore = int(m_slic3rProgress);
            if (tEntry.progress >= 0.0f)
                m_slic3rProgress = tEntry.progress;
            sayOutput(tBytes, tText, int(m_slic3rProgress) != tBefore);
            emit Slic3rProcessingProgress(int(m_slic3rProgress));
            return;
        }
    }

    m_slic3rProgress = 0.0f;
    m_slicerError = QProcess::UnknownError;
    // Its end arrives through the process slots; closing here would tear the process
    // down inside its own read notification.
    m_slic3rProcess->kill();
    emit Slic3rProcessingProgress(0);
    // Said before the error, so that it stays on the status line: no step of the slice is
    // under way any more.
    const QString tFirst = kvOutputExcerpt::firstLineOf(tText, kShownLineChars);
    statusUpdate(QStringLiteral("onSlic3rProcessRead: Slic3r failed with unexpected output")
        + (tFirst.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + tFirst));
    m_errorReported = true;
    emit Slic3rError();
    kvOutputExcerpt tShown(kBoxHeadBytes, kBoxTailBytes);
    tShown.append(tBytes);
    kvDialogs::message(QStringLiteral("Slic3r Error"),
        QStringLiteral("Unknown Slic3r error has occurred:\n") + tShown.text());
}

void kvPrinterFile::onSlic3rProcessErrorOutput()
{
    // Kept in part as it comes, so that a slicer that floods it costs no memory.
    m_slicerErrors.append(m_slic3rProcess->readAllStandardError());
}

void kvPrinterFile::sayOutput(const QByteArray &pBytes, const QString &pText, bool pProgressed)
{
    m_lastOutputLine = kvOutputExcerpt::lastLineOf(pText, kShownLineChars);
    logOutput(pBytes);
    if (m_unloggedOutput > 0 && !pProgressed && m_outputShown.isValid()
        && m_outputShown.elapsed() < kOutputShownMs) {
        m_lastOutputLineShown = false;
        return;
    }
    sayLastOutputLine();
}

void kvPrinterFile::logOutput(const QByteArray &pBytes)
{
    // Past the first gap nothing more is logged: the end of the run says what was left out.
    if (m_unloggedOutput > 0) {
        m_unloggedOutput += pBytes.size();
        return;
    }
    const QByteArray tText = m_outputLineStart + pBytes;
    m_outputLineStart.clear();
    const qint64 tRoom = kLoggedOutputBytes - m_loggedOutput;
    int tEnd = tText.lastIndexOf('\n') + 1;
    if (tText.size() > tRoom) {
        // The whole lines that fit; a line is never cut.
        tEnd = tRoom > 0 ? tText.lastIndexOf('\n', int(tRoom) - 1) + 1 : 0;
        m_unloggedOutput = tText.size() - tEnd;
    } else {
        // The start of a line whose end is still to come.
        m_outputLineStart = tText.mid(tEnd);
    }
    if (tEnd == 0)
        return;
    m_loggedOutput += tEnd;
    logLine(
        QStringLiteral("onSlic3rProcessRead: ") + QString::fromUtf8(tText.constData(), tEnd - 1));
}

void kvPrinterFile::sayLastOutputLine()
{
    m_outputShown.start();
    m_lastOutputLineShown = true;
    emit StatusUpdate(QStringLiteral("kvPrinterFile::onSlic3rProcessRead: ") + m_lastOutputLine);
}

QString kvPrinterFile::slicerErrorsText() const
{
    if (m_slicerErrors.omitted() == 0)
        return m_slicerErrors.text().trimmed();
    // Slic3r's own words come last; a slicer may also say why first and then go on.
    const QString tFirst = m_slicerErrors.firstLine(kShownLineChars);
    const QString tLast = m_slicerErrors.lastLine(kShownLineChars);
    const qint64 tShown = tFirst.toUtf8().size() + tLast.toUtf8().size();
    return tFirst + QLatin1Char(' ')
        + kvOutputExcerpt::omittedText(qMax<qint64>(0, m_slicerErrors.total() - tShown))
        + QLatin1Char(' ') + tLast;
}

qint64 kvPrinterFile::heldSlicerOutput()
{
    qint64 tHeld = m_slicerErrors.keptBytes() + m_outputLineStart.size()
        + m_lastOutputLine.size() * qint64(sizeof(QChar));
    const QProcess::ProcessChannel tChannel = m_slic3rProcess->readChannel();
    for (QProcess::ProcessChannel tRead : {QProcess::StandardOutput, QProcess::StandardError}) {
        m_slic3rProcess->setReadChannel(tRead);
        tHeld += m_slic3rProcess->bytesAvailable();
    }
    m_slic3rProcess->setReadChannel(tChannel);
    return tHeld;
}

void kvPrinterFile::onSlic3rProcessStarted()
{
    statusUpdate(QStringLiteral("onSlic3rProcessStarted: slic3r process start with PID: ")
        + QString::number(m_slic3rProcess->processId()));
    m_slicing = true;
}

void kvPrinterFile::onConfigChanged()
{
    resetSliced();
}
