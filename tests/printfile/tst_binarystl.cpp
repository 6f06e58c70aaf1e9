/*
 * Checks how kvPrinterFile reads binary STL files built from the cube fixture. It holds the facet
 * count in the header against the file's size, drops facets with coordinates that are not finite,
 * and refuses files too large for a mesh or for the memory at hand. Each test writes bytes into
 * the shared temporary folder, loads them through loadFile, and reads the outcome from the
 * returned model and from spies on the StatusUpdate and LoadFileProgress signals. Two tests make
 * the platform report a size of 0 through a file state filter, which a scope guard resets however
 * the test ends.
 */
#include "kvAddressSpaceLimit.h"
#include "kvPlatform.h"
#include "kvPrinterFile.h"
#include "kvPrinterFileFixtures.h"
#include "kvTestSupport.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

using KvTest::readFile;
using KvTest::writeFile;

using namespace Kv::Defines;

using namespace KvPrinterFileTest;

class tst_BinarySTL : public QObject
{
    Q_OBJECT

private:
    // Holds every file the tests write; QTemporaryDir removes it and its contents when the test
    // object is destroyed.
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void binaryProgressRisesFromZero()
    {
        // Bytes 84 to 133 of the cube: the first 50-byte facet record after the 80-byte header and
        // 4-byte count.
        const QByteArray tFacet = readFile(KvTest::dataPath("cube-binary.stl")).mid(84, 50);
        // An 80-byte header of 'x' and a count of 0, which withCount below sets to 1000, then 1000
        // copies of the facet: 84 + 50,000 bytes.
        QByteArray tData(80, 'x');
        tData += QByteArray(4, '\0') + tFacet.repeated(1000);
        kvPrinterFile tFile(writeFile(m_dir, "thousand.stl", withCount(tData, 1000)));
        QSignalSpy tSpy(&tFile, &kvPrinterFile::LoadFileProgress);
        QCOMPARE(tFile.loadFile().triangles().size(), 1000);
        // Each value once, as it is reached, and the closing 100.
        QList<int> tExpected;
        // 101 values from 0 to 100, then the closing 100 once more: 102 in all.
        for (int i = 0; i <= 100; ++i)
            tExpected << i;
        tExpected << 100;
        QCOMPARE(intValues(tSpy), tExpected);
    }

    void binaryCountMismatch_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("triangles");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("sizeless"); // the system says a size of 0, as procfs does

        const QByteArray tCube = readFile(KvTest::dataPath("cube-binary.stl"));
        // Each of the next four rows runs once with the real size and once with a size of 0; the
        // tag's suffix tells the two apart.
        for (const bool tSizeless : {false, true}) {
            const auto tRow = [&](const char *pName) -> QTestData & {
                return QTest::addRow("%s%s", pName, tSizeless ? ", size said 0" : "");
            };
            // 84 + 5 * 50 + 20 = 354 bytes: five whole facets and 20 bytes of the sixth, against a
            // count of 12.
            tRow("cut inside the sixth facet")
                << tCube.left(84 + 5 * 50 + 20) << 5 << "File is truncated: 5 of 12" << tSizeless;
            // The cube's 12 facets stay in place behind a count of 3; only the first 3 are read.
            tRow("header count too small")
                << withCount(tCube, 3) << 3 << "File is longer than its 3 facets" << tSizeless;
            // 685 bytes, one more than 84 + 12 * 50: all 12 facets are read and the spare byte is
            // reported.
            tRow("one byte appended")
                << tCube + 'x' << 12 << "File is longer than its 12" << tSizeless;
            // 30 bytes after the count are fewer than one 50-byte facet, so none is read.
            tRow("count without facets") << tCube.left(84) + QByteArray(30, '\0') << 0
                                         << "File is truncated: 0 of 12" << tSizeless;
        }
        // With a size, the 12 facets the bytes hold are read and the count is reported as unmet.
        QTest::newRow("header count too large")
            << withCount(tCube, 1000000000) << 12 << "File is truncated: 12 of 1000000000" << false;
        // -5 read as an unsigned 32-bit count is 2^32 - 5 = 4294967291; with a size the reader
        // still takes the 12 facets the bytes hold.
        QTest::newRow("negative count")
            << withCount(tCube, -5) << 12 << "Invalid facet count 4294967291" << false;
        // Without a size the count is all that tells how large the mesh is.
        QTest::newRow("header count too large, size said 0")
            << withCount(tCube, 1000000000) << 0
            << "The file is too large: 1000000000 facets, at most" << true;
        // The same count of 4294967291 is beyond what can be loaded, so without a size nothing is
        // read.
        QTest::newRow("negative count, size said 0")
            << withCount(tCube, -5) << 0 << "The file is too large: 4294967291 facets" << true;
    }

    // A file whose count and size disagree is read as far as both go, and the load says
    // which is short. Where the system says no size the file is read to its end, and its end
    // tells the same.
    void binaryCountMismatch()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, triangles);
        QFETCH(QString, status);
        QFETCH(bool, sizeless);

        // While the filter is set, every file state the platform reports has a size of 0.
        if (sizeless)
            Kv::Platform::setFileStateFilter(
                [](Kv::Platform::FileState &pState) { pState.size = 0; });
        // Resets the filter on every return, also when a failing QCOMPARE returns early, so later
        // rows and tests see real sizes.
        const auto tRestore = qScopeGuard([] { Kv::Platform::setFileStateFilter(nullptr); });
        kvPrinterFile tFile(writeFile(m_dir, "mismatch.stl", data));
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        QSignalSpy tProgress(&tFile, &kvPrinterFile::LoadFileProgress);
        const kvModel tModel = tFile.loadFile();
        QCOMPARE(tFile.stlFileType(), STLFileTypeBinary);
        QCOMPARE(tModel.triangles().size(), triangles);
        // Whichever side is short, the reason is reported in exactly one status text.
        QCOMPARE(textValues(tStatus).filter(status).size(), 1);
        // Progress closes at 100 even when the load stops short of the count.
        QCOMPARE(intValues(tProgress).last(), 100);
    }

    void nonFiniteFacetsDropped_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("triangles");
        QTest::addColumn<QString>("status");

        // tOneFacet is one facet as ASCII text; its two copies get one corner of nan and one of
        // -inf, so two of the four facets are dropped.
        const QByteArray tFacet(tOneFacet);
        QByteArray tNan = tFacet;
        tNan.replace("vertex 1 0 0", "vertex nan 0 0");
        QByteArray tInf = tFacet;
        tInf.replace("vertex 0 1 0", "vertex 0 -inf 0");
        QTest::newRow("ascii")
            << "solid part\n" + tFacet + tNan + tFacet + tInf + "endsolid\n"
            << 2 << "parseSTLAscii: 2 facets with coordinates that are not finite numbers dropped.";

        QByteArray tBinary = readFile(KvTest::dataPath("cube-binary.stl"));
        const float tValues[]
            = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
        // Each value's bits are written little-endian, as binary STL stores floats. 84 + 50 *
        // facet skips the header and earlier records, 12 skips the facet's normal, and 4 * index
        // picks a float among the nine vertex coordinates. Facet 3 gets NaN at index 5 and facet 4
        // gets infinity at index 6, leaving 10 of 12 facets.
        for (int i = 0; i < 2; ++i) {
            quint32 tBits;
            // memcpy takes the float's bit pattern without breaking aliasing rules.
            std::memcpy(&tBits, &tValues[i], 4);
            char tBytes[4];
            qToLittleEndian(tBits, tBytes);
            tBinary.replace(84 + 50 * (3 + i) + 12 + 4 * (5 + i), 4, tBytes, 4);
        }
        QTest::newRow("binary")
            << tBinary << 10
            << "parseSTLBinary: 2 facets with coordinates that are not finite numbers dropped.";

        // Read 65536 facets at a time: one dropped in each of three blocks.
        QByteArray tLarge
            = withCount(QByteArray(84, '\0') + tBinary.mid(84, 50).repeated(140000), 140000);
        // Facets 10, 70000 and 139999 fall in the blocks that start at 0, 65536 and 131072, so
        // each block drops one: 140000 - 3 = 139997 remain.
        for (int tFacet : {10, 70000, 139999})
            tLarge = withCorner(tLarge, tFacet, 4, std::numeric_limits<float>::quiet_NaN());
        QTest::newRow("binary, over three blocks")
            << tLarge << 139997
            << "parseSTLBinary: 3 facets with coordinates that are not finite numbers dropped.";
    }

    // A NaN corner would give NaN normals in the view and "nan" in the slicer's input.
    void nonFiniteFacetsDropped()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, triangles);
        QFETCH(QString, status);

        kvPrinterFile tFile(writeFile(m_dir, "nonfinite.stl", data));
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        kvModel tModel = tFile.loadFile();
        QCOMPARE(tModel.triangles().size(), triangles);
        // The sum of the three coordinates is not finite when any of them is NaN or infinite, so
        // one check covers each vertex and each normal.
        for (const kvVector3D &tPoint : tModel.vertexVector() + tModel.normals())
            QVERIFY(std::isfinite(tPoint.x() + tPoint.y() + tPoint.z()));
        // The dropping is reported once, under the reader that read the file.
        QCOMPARE(textValues(tStatus).filter("kvPrinterFile::" + status).size(), 1);
    }

    void tooLargeIsRefused_data()
    {
        QTest::addColumn<qint64>("facets");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("refused");
        // With no lower limit set (0), 62 million facets are still beyond what the mesh holds.
        QTest::newRow("62 million facets") << qint64(62000000) << 0 << true;
        QTest::newRow("one past what a mesh holds")
            << qint64(kvModel::MostTriangles) + 1 << 0 << true;
        // The limit is inclusive: 12 facets load under a limit of 12 and are refused under 11.
        QTest::newRow("one past a lower limit") << qint64(12) << 11 << true;
        QTest::newRow("at a lower limit") << qint64(12) << 12 << false;
    }

    // What the mesh cannot hold is refused before anything is read or made room for.
    void tooLargeIsRefused()
    {
        QFETCH(qint64, facets);
        QFETCH(int, limit);
        QFETCH(bool, refused);

        // Sparse: it takes no disk space.
        const QString tPath = m_dir.filePath("large.stl");
        QFile tOut(tPath);
        QVERIFY(tOut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Only these 84 bytes are written, their count set to the number of facets.
        QCOMPARE(tOut.write(withCount(QByteArray(84, '\0'), qint32(facets))), qint64(84));
        // Growing the file to 84 + 50 * facets bytes makes the size agree with the count, so only
        // the limit can refuse it.
        QVERIFY(tOut.resize(84 + 50 * facets));
        tOut.close();

        kvPrinterFile tFile(tPath);
        // A limit of 0 keeps the default; otherwise the STL limit is lowered and the G-code limit
        // is kept at its most.
        if (limit > 0)
            tFile.setLoadLimits(limit, kvPrinterFile::MostGCodeLines);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        QSignalSpy tProgress(&tFile, &kvPrinterFile::LoadFileProgress);
        QSignalSpy tComplete(&tFile, &kvPrinterFile::STLParseComplete);
        const kvModel tModel = tFile.loadFile();
        // Removed before any check, so a failing check leaves no large file behind.
        QFile::remove(tPath);
        QCOMPARE(tFile.stlFileType(), STLFileTypeBinary);
        // STLParseComplete fires once whether or not the file is refused.
        QCOMPARE(tComplete.count(), 1);
        if (!refused) {
            // The loaded facets are all zero bytes, whose coordinates are finite, so none is
            // dropped.
            QCOMPARE(tModel.triangles().size(), int(facets));
            QVERIFY(tFile.loadRefusal().isEmpty());
            return;
        }
        QCOMPARE(tModel.triangles().size(), 0);
        const QString tSize = QStringLiteral("%1 facets, at most %2 can be loaded")
                                  .arg(facets)
                                  .arg(limit > 0 ? limit : kvModel::MostTriangles);
        QCOMPARE(tFile.loadRefusal(), QStringLiteral("it is too large: ") + tSize);
        QCOMPARE(textValues(tStatus).last(),
            QStringLiteral("kvPrinterFile::parseSTLBinary: The file is too large: ") + tSize
                + QStringLiteral("."));
        // A refused load signals no progress but the closing 100.
        QCOMPARE(intValues(tProgress), QList<int>({100}));
    }

    // Memory that runs out refuses the file; the program goes on and loads the next one.
    void memoryFailureIsRefused()
    {
        const QString tPath = m_dir.filePath("tenmillion.stl");
        QFile tOut(tPath);
        QVERIFY(tOut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A count of 10 million and a size of 500,000,084 bytes agree, so only the memory for the
        // mesh can fail.
        QCOMPARE(tOut.write(withCount(QByteArray(84, '\0'), 10000000)), qint64(84));
        QVERIFY(tOut.resize(84 + 50 * qint64(10000000)));
        tOut.close();

        kvPrinterFile tFile(tPath);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        QSignalSpy tComplete(&tFile, &kvPrinterFile::STLParseComplete);
        kvModel tModel;
        {
            // 256 << 20 is 256 MiB of address space; the limit is lifted when tLimit leaves the
            // block, so the checks and the next load run without it.
            const KvTest::AddressSpaceLimit tLimit(256 << 20);
            if (!tLimit.isActive())
                QSKIP("the address space cannot be limited here");
            tModel = tFile.loadFile();
        }
        QFile::remove(tPath);
        QCOMPARE(tModel.triangles().size(), 0);
        QCOMPARE(tComplete.count(), 1);
        QCOMPARE(tFile.loadRefusal(), QStringLiteral("there is not enough memory to load it"));
        QVERIFY2(textValues(tStatus).last().startsWith(
                     "kvPrinterFile::parseSTLBinary: Not enough memory to load the file"),
            qPrintable(textValues(tStatus).last()));
        // The same object loads the next file whole and clears its earlier refusal.
        QCOMPARE(tFile.loadFile(KvTest::dataPath("cube-binary.stl")).triangles().size(), 12);
        QVERIFY(tFile.loadRefusal().isEmpty());
    }
};

KV_TEST_MAIN(tst_BinarySTL)
#include "tst_binarystl.moc"
