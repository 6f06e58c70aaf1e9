/*
 * Runs the installed slicer end to end on generated models for the loaded printer types and checks
 * what comes back. The setup sets up paths, slicer settings and printer types once, and the
 * teardown clears the types. The cube test slices a 20 mm cube offset from the bed centre and
 * waits on the file's signals for a parse or an error. It then checks where the extruding G1 moves
 * land and how wide they spread, and checks that slicing again with the same placement starts no
 * new slicer run. The error test feeds the slicer a profile it rejects, or a plate too thin to
 * slice, and checks that exactly one error arrives and that the last status carries the slicer's
 * own words.
 */
#include "kvPaths.h"
#include "kvPlatform.h"
#include "kvPrinter.h"
#include "kvPrinterFile.h"
#include "kvSlic3rConfig.h"
#include "kvSlic3rSetting.h"
#include "kvSliceFixtures.h"
#include "kvTestSupport.h"

#include <QSignalSpy>

#include <algorithm>
#include <limits>

using namespace KvTest;

// Slices a 20 mm cube with the installed slicer for every printer type.
class tst_SliceReal : public QObject
{
    Q_OBJECT

private slots:
    // Paths are set up first because the check below looks up Kv::Paths::Slic3rExe; when no slicer
    // program is found, the whole run fails with that message.
    void initTestCase()
    {
        Kv::Paths::Initalize();
        Kv::validateSlic3rSettings();
        QVERIFY(Kv::copySlic3rSettings(false));
        kvPrinter::loadPrinterTypes(
            QStringLiteral(KV_SOURCE_DIR "/resources/kvPrinterSettings.ini"));
        // With no printer types, the data function would add no rows and the cube test would
        // silently run nothing, so this check turns that case into a failure.
        QVERIFY(!kvPrinter::PrinterTypes.isEmpty());
        QVERIFY2(!Kv::Platform::slicerProgram(Kv::Paths::Slic3rExe).isEmpty(),
            "slic3r is not installed");
    }

    void cleanupTestCase() { kvPrinter::clearPrinterTypes(); }

    // Each row is named after a printer type's name and carries that type's index into
    // kvPrinter::PrinterTypes.
    void cubeLandsAroundThePrintCentre_data()
    {
        QTest::addColumn<int>("type");
        for (int i = 0; i < kvPrinter::PrinterTypes.size(); ++i)
            QTest::newRow(qPrintable(kvPrinter::PrinterTypes.at(i)->printerName())) << i;
    }

    void cubeLandsAroundThePrintCentre()
    {
        QFETCH(int, type);
        const kvPrinterSettings *tType = kvPrinter::PrinterTypes.at(type);

        kvPrinterFile tFile;
        kvSlic3rConfig *tConfig = tFile.slic3rConfig();
        tConfig->selectPrinter(tType->slic3rPrinterSetting());
        tConfig->selectFilament(tType->slic3rFilamentSetting());
        // Printer types whose name contains "Tovra" use their own quality; the comparison after it
        // checks which print ini each quality name selects.
        const bool tTovra = tType->printerName().contains(QLatin1String("Tovra"));
        tConfig->selectQuality(tTovra ? QStringLiteral("Tovra Low") : QStringLiteral("Low"));
        QCOMPARE(tConfig->PrinterIni(), tType->slic3rPrinterSetting());
        QCOMPARE(tConfig->FilamentIni(), tType->slic3rFilamentSetting());
        QCOMPARE(tConfig->PrintIni(),
            tTovra ? QStringLiteral("Halvarn Tovra Low.ini") : QStringLiteral("Halvarn Low.ini"));

        // The bed centre is half the bed size on each axis, so a 200 x 200 bed gives (100, 100).
        const QVector2D tBedCenter(tType->bedSize().x() / 2, tType->bedSize().y() / 2);
        tFile.setBedCenter(tBedCenter);
        const kvVector3D tOffset(15.0f, 0.0f, -10.0f);
        // The offset's x moves the part along X, and its z moves it along Y with the opposite
        // sign; on a 200 x 200 bed the offset (15, 0, -10) gives an expected centre of (115, 110).
        const QVector2D tCenter(tBedCenter.x() + tOffset.x(), tBedCenter.y() - tOffset.z());

        // The spies exist before sliceFile is called, so no signal sent during the slice is
        // missed.
        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tProgress(&tFile, &kvPrinterFile::Slic3rProcessingProgress);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        const kvModel tCube = cubeModel(20.0f);
        tFile.sliceFile(kvVector3D(), tCube, tOffset, 1.0f);
        // Waiting for either a parse or an error lets a failed slice end the wait at once instead
        // of running out the 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(tParsed.count() + tError.count() > 0, 30000);
        QVERIFY2(tError.isEmpty(), qPrintable(textValues(tStatus).join('\n')));
        QCOMPARE(tParsed.count(), 1);
        QVERIFY(tFile.isSliced());
        QCOMPARE(intValues(tProgress).last(), 100);
        QVERIFY(tFile.PrintQueueCount() > 0);

        // Min starts at the largest float and max at its negative, so the first counted move sets
        // both.
        float tMinX = std::numeric_limits<float>::max(), tMaxX = -tMinX;
        float tMinY = tMinX, tMaxY = -tMinX;
        int tExtrusions = 0;
        for (const kvGCode &tLine : tFile.gcodeQueue()) {
            // Only G1 moves with X, Y and E all present count as extrusions; other commands and
            // moves without E are skipped.
            if (tLine.Command() != QLatin1String("G") || tLine.CommandNumber() != 1 || !tLine.hasX()
                || !tLine.hasY() || !tLine.hasE())
                continue;
            ++tExtrusions;
            tMinX = std::min(tMinX, tLine.XValue());
            tMaxX = std::max(tMaxX, tLine.XValue());
            tMinY = std::min(tMinY, tLine.YValue());
            tMaxY = std::max(tMaxY, tLine.YValue());
        }
        // Requiring over 100 extrusions keeps the box check from resting on a handful of moves.
        QVERIFY(tExtrusions > 100);
        QVERIFY2(qAbs((tMinX + tMaxX) / 2 - tCenter.x()) < 1.5f
                && qAbs((tMinY + tMaxY) / 2 - tCenter.y()) < 1.5f,
            qPrintable(QStringLiteral("extrusions %1..%2, %3..%4 around %5,%6")
                           .arg(tMinX)
                           .arg(tMaxX)
                           .arg(tMinY)
                           .arg(tMaxY)
                           .arg(tCenter.x())
                           .arg(tCenter.y())));
        // The cube itself lies inside the extrusions, skirt and brim around it.
        QVERIFY(tMaxX - tMinX >= 19.0f && tMaxY - tMinY >= 19.0f);

        // Printing again with the same placement takes the queue as it is.
        const int tLines = tFile.GCodeQueueCount();
        // The second sliceFile must not start slicing, must send no status naming sliceSTL, and
        // must send no second parse signal; the print queue must then hold as many lines as the
        // G-code queue held before dequeueGCode.
        tFile.dequeueGCode();
        // Clearing the statuses lets the filter below see only what the second call sends.
        tStatus.clear();
        tFile.sliceFile(kvVector3D(), tCube, tOffset, 1.0f);
        QVERIFY(!tFile.isSlicing());
        QCOMPARE(textValues(tStatus).filter(QStringLiteral("sliceSTL")).size(), 0);
        QCOMPARE(tFile.PrintQueueCount(), tLines);
        QCOMPARE(tParsed.count(), 1);
    }

    // What Slic3r says when it refuses a job ends the slice and stands in its last status.
    void slicersOwnErrorIsSaid_data()
    {
        QTest::addColumn<QByteArray>("layerHeight"); // in the print profile; empty: as it is
        QTest::addColumn<float>("height"); // of a 20 mm square plate
        QTest::addColumn<QString>("words");
        QTest::newRow("layer height out of range")
            << QByteArray("-1") << 5.0f << QStringLiteral("Invalid value for --layer-height");
        QTest::newRow("a part too thin for a layer")
            << QByteArray() << 0.01f << QStringLiteral("No layers were detected.");
    }
    // The first printer type's printer and filament settings serve for both rows.
    void slicersOwnErrorIsSaid()
    {
        QFETCH(QByteArray, layerHeight);
        QFETCH(float, height);
        QFETCH(QString, words);

        kvPrinterFile tFile;
        kvSlic3rConfig *tConfig = tFile.slic3rConfig();
        const kvPrinterSettings *tType = kvPrinter::PrinterTypes.first();
        tConfig->selectPrinter(tType->slic3rPrinterSetting());
        tConfig->selectFilament(tType->slic3rFilamentSetting());
        // The print profile is copied to Refused.ini with the row's value put in; the old value is
        // kept behind "; was " on the next line, so "layer_height = 0.3" becomes "layer_height =
        // -1" followed by "; was 0.3".
        if (!layerHeight.isEmpty()) {
            const QString tFolder = Kv::Paths::Slic3rAppData + QStringLiteral("print/");
            QByteArray tProfile = readFile(tFolder + tConfig->PrintIni());
            // Without this key the replace below would change nothing and the row would not test a
            // refused value.
            QVERIFY(tProfile.contains("\nlayer_height = "));
            tProfile.replace("\nlayer_height = ", "\nlayer_height = " + layerHeight + "\n; was ");
            writeFile(tFolder + QStringLiteral("Refused.ini"), tProfile);
            tConfig->setPrintIni(QStringLiteral("Refused.ini"));
        }
        const kvModel tPlate = boxModel(20.0f, 20.0f, height);

        QSignalSpy tParsed(&tFile, &kvPrinterFile::GCodeParseComplete);
        QSignalSpy tError(&tFile, &kvPrinterFile::Slic3rError);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        tFile.sliceFile(kvVector3D(), tPlate, kvVector3D(), 1.0f);
        // It also waits for isSlicing to turn false, so the error and every status are in before
        // the checks.
        QTRY_VERIFY_WITH_TIMEOUT(tParsed.count() + tError.count() > 0 && !tFile.isSlicing(), 30000);
        QCOMPARE(tParsed.count(), 0);
        QCOMPARE(tError.count(), 1);
        const QString tLast = textValues(tStatus).last();
        QVERIFY2(tLast.contains(words), qPrintable(textValues(tStatus).join('\n')));
    }
};

KV_TEST_MAIN(tst_SliceReal)
#include "tst_slice_real.moc"
