/*
 * Implements the platform layer for Linux: it locates the running program and its plug-in folders,
 * finds the slicer and the URL opener, and words user messages about folders, serial ports and
 * non-regular files. It also reads file identity through fstat, hands out and advises memory
 * pages, counts usable cores, and turns end signals into event-loop calls. Two pieces of state are
 * shared across calls: gFileStateFilter, which fileState passes every result through, and the
 * self-pipe with its seen flag, which onEndSignal writes and the notifier made in watchEndSignals
 * drains.
 */
#include "kvPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kv {
namespace Platform {

QString executablePath(const char *pArgv0)
{
    // argv[0] may be a bare name found through PATH; the kernel knows the real file.
    const QString tSelf = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // The link is empty when /proc is not mounted or cannot be read; then argv[0] is decoded with
    // the local file-name encoding, and a null argv[0] gives an empty path.
    if (!tSelf.isEmpty())
        return tSelf;
    return pArgv0 ? QFile::decodeName(pArgv0) : QString();
}

QString pluginFolder(const QString &pExecutablePath)
{
    // Each step into a missing folder keeps the path where it was.
    QDir tDir(pExecutablePath);
    // QDir takes the executable's path as a folder, so the first step reaches the executable's
    // folder and the second its parent; "/opt/kv/bin/kv" gives "/opt/kv/Plugins" when that exists,
    // else "/opt/kv".
    tDir.cdUp();
    tDir.cdUp();
    tDir.cd(QStringLiteral("Plugins"));
    return tDir.absolutePath();
}

QStringList pluginPaths(const QString &pExecutablePath)
{
    QStringList tPaths {pluginFolder(pExecutablePath)};
    const QString tInstalled = QLibraryInfo::location(QLibraryInfo::PluginsPath);
    // Paths are compared in absolute form, so the installed folder is added only when it exists
    // and is not the same as the application's.
    if (!tInstalled.isEmpty() && QDir(tInstalled).exists()
        && QDir(tInstalled).absolutePath() != tPaths.first())
        tPaths.append(QDir(tInstalled).absolutePath());
    return tPaths;
}

void setPluginPaths(const char *pArgv0)
{
    QCoreApplication::setLibraryPaths(pluginPaths(executablePath(pArgv0)));
}

QString genericDataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString appDataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

namespace {

bool isProgram(const QString &pPath)
{
    const QFileInfo tInfo(pPath);
    return tInfo.isFile() && tInfo.isExecutable();
}

} // namespace

QString slicerProgram(const QString &pConfiguredPath)
{
    if (!pConfiguredPath.isEmpty()) {
        const QFileInfo tInfo(pConfiguredPath);
        // A configured path that is itself an executable file wins, returned as an absolute path.
        if (isProgram(pConfiguredPath))
            return tInfo.absoluteFilePath();
        // The ".app" suffix is matched without regard to case, and the bundle counts only when its
        // inner executable file exists.
        if (tInfo.isDir()
            && tInfo.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0) {
            const QString tInner
                = tInfo.absoluteFilePath() + QStringLiteral("/Contents/MacOS/Slic3r");
            if (isProgram(tInner))
                return tInner;
        }
        // For a configured file or folder, its containing folder is searched, with the lower-case
        // name tried before the capitalised one.
        const QDir tBeside = tInfo.absoluteDir();
        for (const QString &tName : {QStringLiteral("slic3r"), QStringLiteral("Slic3r")}) {
            if (isProgram(tBeside.filePath(tName)))
                return tBeside.filePath(tName);
        }
    }
    // This is also the path taken for an empty configured path; findExecutable gives an empty
    // string when nothing on the PATH matches.
    return QStandardPaths::findExecutable(QStringLiteral("slic3r"));
}

QString urlOpenerProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

QStringList urlOpenerArguments(const QUrl &pUrl)
{
    // A local file goes out as a plain path, and any other URL goes out fully percent-encoded, so
    // spaces and similar characters reach the opener escaped.
    return {pUrl.isLocalFile() ? pUrl.toLocalFile() : pUrl.toString(QUrl::FullyEncoded)};
}

QString slicerSearchDescription(const QString &pConfiguredPath)
{
    QStringList tPlaces;
    if (!pConfiguredPath.isEmpty()) {
        const QFileInfo tInfo(pConfiguredPath);
        tPlaces << tInfo.absoluteFilePath()
                << QDir(tInfo.absolutePath()).filePath(QStringLiteral("slic3r"));
    }
    // The PATH value is decoded with the local 8-bit encoding so that the user sees the folders
    // actually searched.
    tPlaces << QStringLiteral("\"slic3r\" on the PATH (") + QString::fromLocal8Bit(qgetenv("PATH"))
            + QStringLiteral(")");
    return tPlaces.join(QStringLiteral(", "));
}

QStringList slicerWindowArguments(const QString &pProfileFolder)
{
    // Debian's Slic3r keeps its own profiles in ~/.Slic3r unless told otherwise.
    const QString tFolder = QDir::cleanPath(QDir::fromNativeSeparators(pProfileFolder));
    // cleanPath drops a trailing separator, so "/home/u/profiles/" and "/home/u/profiles" yield
    // the same argument.
    return {QStringLiteral("--datadir"), QDir::toNativeSeparators(tFolder),
        QStringLiteral("--no-plater"), QStringLiteral("--gui-mode"), QStringLiteral("expert")};
}

QString slicerChooserTitle()
{
    return QStringLiteral("Select Slic3r");
}

QString slicerChooserFilter()
{
    return QStringLiteral("Slic3r (slic3r Slic3r slic3r.pl);;All files (*)");
}

QString folderProblem(const QString &pFolder)
{
    // Walks up to the nearest existing ancestor and stops at the root or when the path no longer
    // shortens; for "/home/u/a/b" where only "/home/u" exists, "/home/u" is examined.
    QFileInfo tInfo(QDir::cleanPath(QDir(pFolder).absolutePath()));
    while (!tInfo.exists() && !tInfo.isRoot() && tInfo.absoluteFilePath() != tInfo.absolutePath())
        tInfo.setFile(tInfo.absolutePath());
    const QString tPath = QDir::toNativeSeparators(tInfo.absoluteFilePath());
    if (!tInfo.exists())
        return tPath + QStringLiteral(" does not exist");
    if (!tInfo.isDir())
        return tPath + QStringLiteral(" is a file, not a folder");
    // Making an entry in a folder needs both write and search permission on it, hence W_OK | X_OK.
    if (::access(QFile::encodeName(tPath).constData(), W_OK | X_OK) != 0)
        return tPath + QStringLiteral(" cannot be written (")
            + QString::fromLocal8Bit(strerror(errno)) + QStringLiteral(")");
    return QStringLiteral("the system refused to make it in ") + tPath;
}

bool isProbedPort(const QString &pSystemLocation)
{
    // Upper-casing makes the Bluetooth test case-insensitive; for example "/dev/ttyACM0" passes on
    // its file name "ttyACM0", while "/dev/ttyS0" does not.
    if (pSystemLocation.toUpper().contains(QStringLiteral("BLUETOOTH")))
        return false;
    // Legacy ports such as ttyS0 may be a modem or a console: never written to.
    return isSelectablePort(QFileInfo(pSystemLocation).fileName());
}

bool isSelectablePort(const QString &pText)
{
    // A case-sensitive substring match, so a full device path and a bare name both qualify.
    return pText.contains(QStringLiteral("usbmodem")) || pText.contains(QStringLiteral("ttyACM"))
        || pText.contains(QStringLiteral("ttyUSB"));
}

QString osDescription()
{
    return QSysInfo::prettyProductName();
}

QString serialPortOpenProblem(const QString &pDevicePath)
{
    const QByteArray tPath = QFile::encodeName(pDevicePath);
    // With read and write access granted, a failed open is put down to another program holding the
    // device.
    if (::access(tPath.constData(), R_OK | W_OK) == 0) {
        return QStringLiteral("Cannot open ") + pDevicePath
            + QStringLiteral(": it is in use by another program.");
    }
    QString tGroup;
    struct stat tInfo
    {
    };
    // The group name stays empty when stat or the group lookup fails, and the message then speaks
    // of the owning group in general.
    if (::stat(tPath.constData(), &tInfo) == 0) {
        if (const struct group *tEntry = ::getgrgid(tInfo.st_gid)) {
            tGroup = QString::fromLocal8Bit(tEntry->gr_name);
        }
    }
    return QStringLiteral("Cannot open ") + pDevicePath
        + QStringLiteral(": permission denied. Add your user to the group ")
        + (tGroup.isEmpty() ? QStringLiteral("that owns the device")
                            : QStringLiteral("\"") + tGroup + QStringLiteral("\""))
        + QStringLiteral(", then log in again.");
}

QString notRegularFileReason(const QString &pPath)
{
    struct stat tInfo;
    // Yields an empty string for an empty path, for a path stat cannot reach and for a regular
    // file; stat follows links, so a link to a regular file counts as one.
    if (pPath.isEmpty() || ::stat(QFile::encodeName(pPath).constData(), &tInfo) != 0
        || S_ISREG(tInfo.st_mode))
        return QString();
    const auto tNot = [](const char *pKind) {
        return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(pKind));
    };
    if (S_ISDIR(tInfo.st_mode))
        return tNot("a folder");
    if (S_ISFIFO(tInfo.st_mode))
        return tNot("a named pipe (FIFO)");
    if (S_ISSOCK(tInfo.st_mode))
        return tNot("a socket");
    if (S_ISCHR(tInfo.st_mode) || S_ISBLK(tInfo.st_mode))
        return tNot("a device");
    // Covers any remaining kind of file that is neither regular nor one of those named above.
    return QStringLiteral("it is not a regular file");
}

namespace {

std::function<void(FileState &)> gFileStateFilter;

} // namespace

FileState fileState(int pHandle)
{
    struct stat tInfo;
    // A negative handle or a failed fstat gives the default, invalid state.
    if (pHandle < 0 || fstat(pHandle, &tInfo) != 0)
        return FileState();
    FileState tState;
    tState.valid = true;
    tState.device = quint64(tInfo.st_dev);
    tState.inode = quint64(tInfo.st_ino);
    tState.size = qint64(tInfo.st_size);
    // The time in nanoseconds, for example 1 s and 500000000 ns gives 1500000000.
    tState.changedNs = qint64(tInfo.st_mtim.tv_sec) * 1000000000 + tInfo.st_mtim.tv_nsec;
    // The filter sees the finished state, so it can change any field, validity included.
    if (gFileStateFilter)
        gFileStateFilter(tState);
    return tState;
}

void setFileStateFilter(std::function<void(FileState &)> pFilter)
{
    // Replaces the filter for every later fileState call; an empty function turns it off.
    gFileStateFilter = std::move(pFilter);
}

bool isFileRemoved(const QFile &pFile)
{
    struct stat tOpen;
    // An unknown or unreadable handle is not reported as removed.
    if (pFile.handle() < 0 || fstat(pFile.handle(), &tOpen) != 0)
        return false;
    struct stat tNamed;
    // No remaining links, or a name that no longer resolves, both mean the open file was deleted.
    if (tOpen.st_nlink == 0 || stat(QFile::encodeName(pFile.fileName()).constData(), &tNamed) != 0)
        return true;
    // The name now resolves to a different file, on another device or with another inode.
    return tOpen.st_dev != tNamed.st_dev || tOpen.st_ino != tNamed.st_ino;
}

void *allocatePages(std::size_t pBytes)
{
    // A private anonymous mapping; MAP_FAILED is turned into null for callers.
    void *tData = mmap(nullptr, pBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return tData == MAP_FAILED ? nullptr : tData;
}

void freePages(void *pData, std::size_t pBytes)
{
    // Null is ignored, and pBytes must be the size given to allocatePages.
    if (pData)
        munmap(pData, pBytes);
}

void returnFreedMemory()
{
    // Asks glibc to release free heap memory, including unused pages inside the heap, back to the
    // system.
    malloc_trim(0);
}

void adviseLargePages(void *pData, std::size_t pBytes)
{
    // Large pages pay off only for ranges that hold several of them.
    constexpr std::size_t tLargePageRange = std::size_t(4) << 20;
    // Below 4 MiB the range is left alone, as is a null pointer.
    if (!pData || pBytes < tLargePageRange)
        return;
    const std::uintptr_t tPage = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down to whole pages; with 4096-byte pages, pData 0x10010
    // and pBytes 0x500000 give the range 0x11000 to 0x510000.
    const std::uintptr_t tStart = (std::uintptr_t(pData) + tPage - 1) & ~(tPage - 1);
    const std::uintptr_t tEnd = (std::uintptr_t(pData) + pBytes) & ~(tPage - 1);
    // A refusal (no such pages, an old kernel) leaves the range as it was.
    if (tEnd > tStart)
        madvise(reinterpret_cast<void *>(tStart), tEnd - tStart, MADV_HUGEPAGE);
}

unsigned usableCores()
{
    cpu_set_t tSet;
    CPU_ZERO(&tSet);
    // The affinity mask counts only the cores this process may use; should that fail,
    // hardware_concurrency is used, and because it may return 0 the result is raised to 1.
    if (sched_getaffinity(0, sizeof(tSet), &tSet) == 0 && CPU_COUNT(&tSet) > 0)
        return unsigned(CPU_COUNT(&tSet));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The pipe the end signals write their numbers to, and whether one has come.
int gEndSignalPipe[2] = {-1, -1};
// Set inside the handler and read there, so it must be a volatile sig_atomic_t.
volatile sig_atomic_t gEndSignalSeen = 0;

void onEndSignal(int pSignal)
{
    // Since the handler was installed without SA_NODEFER, the re-raised signal stays blocked until
    // this handler returns, and then takes its default action.
    if (gEndSignalSeen) {
        // The second one: the way it would have ended the program on its own.
        signal(pSignal, SIG_DFL);
        raise(pSignal);
        return;
    }
    gEndSignalSeen = 1;
    // errno is saved because write may change it, and the interrupted code must see it unchanged.
    const int tErrno = errno;
    // Signal numbers fit in one byte, and the reader turns each byte back into an int.
    const unsigned char tNumber = static_cast<unsigned char>(pSignal);
    // The write end is non-blocking, so a full pipe makes write fail rather than stall inside the
    // handler.
    if (write(gEndSignalPipe[1], &tNumber, 1) < 0) {
        // A full pipe holds a number already.
    }
    errno = tErrno;
}

} // namespace

void watchEndSignals(QObject *pContext, std::function<void(int)> pHandler)
{
    // The pipe is made once and reused by later calls; if pipe2 fails, no handler is installed at
    // all. O_NONBLOCK lets the read loop stop once the pipe is empty, and O_CLOEXEC keeps the pipe
    // out of started programs.
    if (gEndSignalPipe[0] < 0 && pipe2(gEndSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The notifier is a child of pContext, and the connection uses pContext as its context, so the
    // watch ends when pContext is destroyed.
    auto *tNotifier = new QSocketNotifier(gEndSignalPipe[0], QSocketNotifier::Read, pContext);
    QObject::connect(
        tNotifier, &QSocketNotifier::activated, pContext, [pHandler = std::move(pHandler)] {
            unsigned char tNumber = 0;
            // Drains every waiting byte and makes one handler call per signal received.
            while (read(gEndSignalPipe[0], &tNumber, 1) == 1)
                pHandler(int(tNumber));
        });
    struct sigaction tAction
    {
    };
    // Installed only after the notifier is connected, so a byte written by the first signal is
    // never missed.
    tAction.sa_handler = onEndSignal;
    sigemptyset(&tAction.sa_mask);
    // SA_RESTART resumes interrupted system calls instead of making them fail with EINTR.
    tAction.sa_flags = SA_RESTART;
    for (const int tSignal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(tSignal, &tAction, nullptr);
}

} // namespace Platform
} // namespace Kv
