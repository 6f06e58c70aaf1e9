// The developer's G-code analysis of a file of 2,000,000 lines as Debian's slic3r writes
// them with --gcode-comments (79 MB): from the click on "Load" (the file chosen through
// the dialog seam) to the table and the text view filled, with the event loop running as
// in the program; the longest time one turn of the loop took meanwhile, that is the longest
// the program did not answer; the peak memory. Then the analyser alone reading and
// analysing the file in one go. An argument names another G-code file to analyse.
// Release build; no display needed (QT_QPA_PLATFORM=offscreen).

#include "benchGCode.h"
#include "benchSupport.h"
#include "kvDialogs.h"
#include "kvGCodeAnalysis.h"
#include "kvGCodeFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const int kLines = 2000000;

bool writeSlicerFile(const QString &pPath)
{
    QFile tFile(pPath);
    if (!tFile.open(QIODevice::WriteOnly))
        return false;
    QByteArray tBuffer;
    bool tWritten = true;
    KvBench::slicerLines(kLines, true, [&](const QString &pLine) {
        tBuffer += pLine.toLatin1();
        tBuffer += '\n';
        if (tBuffer.size() >= (1 << 20)) {
            tWritten = tWritten && tFile.write(tBuffer) == tBuffer.size();
            tBuffer.clear();
        }
    });
    return tWritten && tFile.write(tBuffer) == tBuffer.size() && tFile.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication tApp(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kv.*.debug=false"));
    QTemporaryDir tDir;
    const QString tPath
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tDir.filePath("slicer.gcode");
    if (argc <= 1 && !writeSlicerFile(tPath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(tPath));
        return 1;
    }
    std::printf("file: %.1f MB; peak memory before the analysis %.1f MB\n",
        QFileInfo(tPath).size() / 1e6, KvBench::peakMemoryBytes() / 1048576.0);

    {
        kvDialogs::setTestHandler([&tPath](const kvDialogs::Request &) { return tPath; });
        kvGCodeAnalysis tDialog;
        tDialog.show();
        QApplication::processEvents();

        QElapsedTimer tTimer;
        QElapsedTimer tSinceTurn;
        qint64 tLongestTurn = 0;
        int tTurns = 0;
        QTimer tTurn;
        tTurn.setInterval(0);
        QObject::connect(&tTurn, &QTimer::timeout, [&]() {
            tLongestTurn = qMax(tLongestTurn, tSinceTurn.nsecsElapsed());
            tSinceTurn.restart();
            ++tTurns;
            if (!tDialog.isAnalysing())
                tApp.quit();
        });
        tTimer.start();
        tSinceTurn.start();
        tDialog.findChild<QPushButton *>(QStringLiteral("fileNameButton"))->click();
        tTurn.start();
        tApp.exec();
        const double tSeconds = tTimer.nsecsElapsed() / 1e9;

        auto *tTable = tDialog.findChild<QTableWidget *>(QStringLiteral("analysisTableWidget"));
        KvBench::report("dialog: Load clicked to table shown", tSeconds,
            tTable->item(3, 0)->text().toLongLong(), "lines");
        std::printf("  target at most 2 s; longest turn of the event loop %.1f ms of %d turns\n",
            tLongestTurn / 1e6, tTurns);
        kvDialogs::setTestHandler(nullptr);
    }

    kvGCodeFile tFile;
    tFile.setFileName(tPath);
    QElapsedTimer tTimer;
    tTimer.start();
    tFile.parse();
    tFile.analyze();
    KvBench::report("analyser alone: parse, analyze", tTimer.nsecsElapsed() / 1e9,
        tFile.vector().size(), "lines");
    return 0;
}
