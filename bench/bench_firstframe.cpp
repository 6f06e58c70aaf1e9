// From the program's start to the first frame that shows a big part, beside f3d. A binary
// STL sphere of 4,000,000 triangles (about 200 MB) is written to a temporary folder; each
// run starts a process of its own that does what the program does with a file named on its
// command line (start-up, the main window shown, the load through the print file, the
// hand-over to the view, the upload and the first paint, finished on the GPU) and reports
// the moment that frame is done and its peak memory (VmHWM). When f3d is installed,
// "f3d --output out.png --resolution 1280,800 FILE" runs on the same file, interleaved, its
// whole run timed and its peak memory taken (ru_maxrss). Run under an X display, Release
// build: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_firstframe [--runs N]
// [--triangles 1000000|4000000]; "--write FILE" only writes the sphere (for profiling one
// child by hand: KV_FIRSTFRAME_REPORT=1 KV_FIRSTFRAME_TRIANGLES=N bench_firstframe FILE).
#include "benchMeshes.h"
#include "benchSupport.h"

#include "kvApplication.h"
#include "kvGLModel.h"
#include "kvGLWindow.h"
#include "kvMainWindow.h"
#include "kvStartup.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The child's report goes to the file descriptor named by this variable.
const char kReportVariable[] = "KV_FIRSTFRAME_REPORT";

struct Sample
{
    double firstFrame = 0.0; // seconds from the start to the first frame (ours only)
    double seconds = 0.0; // the whole process
    double peakBytes = 0.0;
    bool ok = false;
};

double now()
{
    timespec tTime {};
    clock_gettime(CLOCK_MONOTONIC, &tTime);
    return double(tTime.tv_sec) + double(tTime.tv_nsec) / 1e9;
}

// The peak resident memory of this process so far (VmHWM), in bytes.
double highWaterBytes()
{
    QFile tStatus(QStringLiteral("/proc/self/status"));
    if (!tStatus.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &tLine : tStatus.readAll().split('\n')) {
        if (tLine.startsWith("VmHWM:"))
            return tLine.mid(6).trimmed().split(' ').first().toDouble() * 1024.0;
    }
    return 0.0;
}

// Writes a binary STL sphere in a process of its own, so that the corners it builds never
// count in the memory of the processes started after it.
bool writeSphere(const QString &pPath, int pSlices, int pStacks)
{
    std::fflush(stdout);
    const pid_t tPid = fork();
    if (tPid == 0) {
        const QVector<kvVector3D> tCorners = KvBench::sphereCorners(50.0, pSlices, pStacks);
        QFile tFile(pPath);
        if (!tFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            _exit(1);
        char tHeader[84] = {};
        qToLittleEndian(qint32(tCorners.size() / 3), tHeader + 80);
        tFile.write(tHeader, sizeof(tHeader));
        QByteArray tFacets;
        tFacets.reserve(50 * 65536);
        for (int i = 0; i < tCorners.size(); i += 3) {
            char tFacet[50] = {};
            float tValues[12] = {0, 0, 1};
            for (int c = 0; c < 3; ++c) {
                tValues[3 + 3 * c] = tCorners.at(i + c).x();
                tValues[4 + 3 * c] = tCorners.at(i + c).y();
                tValues[5 + 3 * c] = tCorners.at(i + c).z();
            }
            std::memcpy(tFacet, tValues, sizeof(tValues));
            tFacets.append(tFacet, sizeof(tFacet));
            if (tFacets.size() >= 50 * 65536) {
                tFile.write(tFacets);
                tFacets.clear();
            }
        }
        tFile.write(tFacets);
        // Written out before the runs, so that none of them shares the disk with the writing.
        _exit(tFile.flush() && fsync(tFile.handle()) == 0 ? 0 : 1);
    }
    int tStatus = 0;
    waitpid(tPid, &tStatus, 0);
    return WIFEXITED(tStatus) && WEXITSTATUS(tStatus) == 0;
}

// Starts pArgs with pEnvironment added; for ours, reads the report line the child writes
// when its first frame is done. The whole run is timed from the fork.
Sample runProcess(const std::vector<std::string> &pArgs,
    const std::vector<std::string> &pEnvironment, bool pReports, const char *pDir)
{
    Sample tSample;
    int tPipe[2] = {-1, -1};
    if (pReports && pipe(tPipe) != 0)
        return tSample;
    std::vector<char *> tArgv;
    for (const std::string &tArg : pArgs)
        tArgv.push_back(const_cast<char *>(tArg.c_str()));
    tArgv.push_back(nullptr);
    std::fflush(stdout);
    const double tStart = now();
    const pid_t tPid = fork();
    if (tPid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(127);
        if (pDir && chdir(pDir) != 0)
            _exit(127);
        for (const std::string &tVariable : pEnvironment)
            putenv(const_cast<char *>(tVariable.c_str()));
        if (pReports) {
            close(tPipe[0]);
            setenv(kReportVariable, std::to_string(tPipe[1]).c_str(), 1);
        }
        execvp(tArgv[0], tArgv.data());
        _exit(127);
    }
    std::string tReport;
    if (pReports) {
        close(tPipe[1]);
        char tBuffer[256];
        ssize_t tGot;
        while ((tGot = read(tPipe[0], tBuffer, sizeof tBuffer)) > 0) {
            if (tReport.empty())
                tSample.firstFrame = now() - tStart;
            tReport.append(tBuffer, size_t(tGot));
        }
        close(tPipe[0]);
    }
    int tStatus = 0;
    rusage tUsage {};
    wait4(tPid, &tStatus, 0, &tUsage);
    tSample.seconds = now() - tStart;
    tSample.peakBytes = double(tUsage.ru_maxrss) * 1024.0;
    tSample.ok = WIFEXITED(tStatus) && WEXITSTATUS(tStatus) == 0;
    if (pReports) {
        // "ok <VmHWM bytes>" once the frame is done; the child's own peak is the one counted,
        // whatever the fork inherited.
        double tHighWater = 0.0;
        tSample.ok = tSample.ok && std::sscanf(tReport.c_str(), "ok %lf", &tHighWater) == 1;
        if (tHighWater > 0)
            tSample.peakBytes = tHighWater;
    }
    return tSample;
}

// Child mode: the program's start with one file argument, as main() and the start-up do it,
// until the first frame that shows the part is done on the GPU.
int showFirstFrame(int argc, char **argv, int pReport, int pExpected)
{
    kvApplication tApp(argc, argv);
    qInstallMessageHandler(KvBench::quietDebug);
    if (!Kv::Startup::prepare())
        return 2;
    kvMainWindow tWindow;
    kvGLWindow *tView = tWindow.findChild<kvGLWindow *>();
    if (!tView)
        return 3;
    // The first paint of the view once the part is in it, finished on the GPU, ends the run.
    struct PaintWatch : QObject
    {
        kvGLWindow *view = nullptr;
        int report = -1;
        int expected = 0;
        bool eventFilter(QObject *pObject, QEvent *pEvent) override
        {
            if (pObject != view || pEvent->type() != QEvent::Paint || view->glModels().isEmpty())
                return false;
            static_cast<QObject *>(view)->event(pEvent);
            view->makeCurrent();
            glFinish();
            const double tHighWater = highWaterBytes();
            const QVector<kvGLModel *> tModels = view->glModels();
            const bool tOk = tModels.size() == 1
                && tModels.first()->model().triangleCount() == expected
                && tModels.first()->buffer().isCreated();
            const std::string tLine = (tOk ? "ok " : "failed ") + std::to_string(tHighWater) + "\n";
            const bool tSent = write(report, tLine.c_str(), tLine.size()) == ssize_t(tLine.size());
            // The time of freeing the mesh is not part of showing it.
            std::_Exit(tOk && tSent ? 0 : 1);
        }
    } tWatch;
    tWatch.view = tView;
    tWatch.report = pReport;
    tWatch.expected = pExpected;
    tView->installEventFilter(&tWatch);
    tWindow.show(); // loads the argument, as the program does
    tApp.setMainWindow(&tWindow);
    return tApp.exec();
}

std::vector<double> field(const std::vector<Sample> &pSamples, double Sample::*pField)
{
    std::vector<double> tValues;
    for (const Sample &tSample : pSamples)
        tValues.push_back(tSample.*pField);
    std::sort(tValues.begin(), tValues.end());
    return tValues;
}

double medianOf(const std::vector<double> &pSorted)
{
    return pSorted.empty() ? 0.0 : pSorted[pSorted.size() / 2];
}

bool allOk(const std::vector<Sample> &pSamples)
{
    return !pSamples.empty()
        && std::all_of(pSamples.begin(), pSamples.end(), [](const Sample &s) { return s.ok; });
}

} // namespace

int main(int argc, char **argv)
{
    const char *tReport = std::getenv(kReportVariable);
    if (tReport && argc == 2) {
        const int tFd = std::atoi(tReport);
        unsetenv(kReportVariable);
        const char *tExpected = std::getenv("KV_FIRSTFRAME_TRIANGLES");
        return showFirstFrame(argc, argv, tFd, tExpected ? std::atoi(tExpected) : -1);
    }

    int tRuns = 5;
    int tTriangles = 4000000;
    const char *tWriteOnly = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0)
            tRuns = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--triangles") == 0)
            tTriangles = std::atoi(argv[i + 1]) >= 4000000 ? 4000000 : 1000000;
        else if (std::strcmp(argv[i], "--write") == 0)
            tWriteOnly = argv[i + 1];
    }
    // 2 * slices * (stacks - 1) triangles.
    const int tSlices = tTriangles >= 4000000 ? 2000 : 1000;
    const int tStacks = tTriangles >= 4000000 ? 1001 : 501;
    if (tWriteOnly)
        return writeSphere(QString::fromLocal8Bit(tWriteOnly), tSlices, tStacks) ? 0 : 1;

    double tLoad[3] = {};
    if (getloadavg(tLoad, 3) == 3)
        std::printf("load average %.2f %.2f %.2f at the start\n", tLoad[0], tLoad[1], tLoad[2]);
    QTemporaryDir tDir;
    if (!tDir.isValid())
        return 1;
    const QString tStl = tDir.filePath(QStringLiteral("sphere.stl"));
    if (!writeSphere(tStl, tSlices, tStacks)) {
        std::printf("could not write %s\n", qPrintable(tStl));
        return 1;
    }
    std::printf("binary STL sphere, %d triangles, %.1f MB; %d runs each\n", tTriangles,
        QFileInfo(tStl).size() / 1048576.0, tRuns);
    QDir().mkpath(tDir.filePath(QStringLiteral("home")));
    const std::string tStlPath = QFile::encodeName(tStl).toStdString();
    const std::string tSelf
        = QFile::encodeName(QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath())
              .toStdString();
    const std::vector<std::string> tOurEnvironment = {
        "HOME=" + QFile::encodeName(tDir.filePath(QStringLiteral("home"))).toStdString(),
        "XDG_DATA_HOME="
            + QFile::encodeName(tDir.filePath(QStringLiteral("home/.local/share"))).toStdString(),
        "KV_FIRSTFRAME_TRIANGLES=" + std::to_string(tTriangles)};
    const bool tHasF3d = !QStandardPaths::findExecutable(QStringLiteral("f3d")).isEmpty();
    if (!tHasF3d)
        std::printf("(f3d not installed: apt-get install f3d)\n");
    const std::string tDirPath = QFile::encodeName(tDir.path()).toStdString();

    // One run of each first, not counted: the file in the page cache, the profiles installed.
    runProcess({tSelf, tStlPath}, tOurEnvironment, true, nullptr);
    if (tHasF3d)
        runProcess({"f3d", "--output", "out.png", "--resolution", "1280,800", tStlPath}, {}, false,
            tDirPath.c_str());
    std::vector<Sample> tOurs;
    std::vector<Sample> tTheirs;
    for (int tRun = 0; tRun < tRuns; ++tRun) {
        tOurs.push_back(runProcess({tSelf, tStlPath}, tOurEnvironment, true, nullptr));
        std::printf("  run %d: first frame %.3f s, peak %.1f MB%s", tRun + 1,
            tOurs.back().firstFrame, tOurs.back().peakBytes / 1048576.0,
            tOurs.back().ok ? "" : " FAILED");
        if (tHasF3d) {
            tTheirs.push_back(
                runProcess({"f3d", "--output", "out.png", "--resolution", "1280,800", tStlPath}, {},
                    false, tDirPath.c_str()));
            std::printf("; f3d %.3f s, peak %.1f MB%s", tTheirs.back().seconds,
                tTheirs.back().peakBytes / 1048576.0, tTheirs.back().ok ? "" : " FAILED");
        }
        std::printf("\n");
    }

    const std::vector<double> tFrames = field(tOurs, &Sample::firstFrame);
    const std::vector<double> tPeaks = field(tOurs, &Sample::peakBytes);
    std::printf("\nkestrova first frame: best %.3f s, median %.3f s; peak memory best %.1f MB, "
                "median %.1f MB (%.1f B/triangle)%s\n",
        tFrames.front(), medianOf(tFrames), tPeaks.front() / 1048576.0,
        medianOf(tPeaks) / 1048576.0, medianOf(tPeaks) / tTriangles,
        allOk(tOurs) ? "" : "  (a run FAILED)");
    if (!tHasF3d)
        return allOk(tOurs) ? 0 : 1;
    const std::vector<double> tTimes = field(tTheirs, &Sample::seconds);
    const std::vector<double> tTheirPeaks = field(tTheirs, &Sample::peakBytes);
    std::printf("f3d whole run:        best %.3f s, median %.3f s; peak memory best %.1f MB, "
                "median %.1f MB%s\n",
        tTimes.front(), medianOf(tTimes), tTheirPeaks.front() / 1048576.0,
        medianOf(tTheirPeaks) / 1048576.0, allOk(tTheirs) ? "" : "  (a run FAILED)");
    const double tTimeRatio = medianOf(tFrames) / medianOf(tTimes);
    const double tMemoryRatio = medianOf(tPeaks) / medianOf(tTheirPeaks);
    std::printf("ours/f3d (medians): time %.2f x (target <= 0.70): %s; memory %.2f x (target "
                "<= 1.00): %s\n",
        tTimeRatio, tTimeRatio <= 0.7 ? "met" : "NOT met", tMemoryRatio,
        tMemoryRatio <= 1.0 ? "met" : "NOT met");
    return allOk(tOurs) && allOk(tTheirs) ? 0 : 1;
}
