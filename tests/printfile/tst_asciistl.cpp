/*
 * Tests kvPrinterFile's ASCII STL reader, through loadFile on files written to a temporary
 * directory and through direct parseSTLAscii and parseVector calls. Most cases build text from the
 * fixture facet tOneFacet: cut short, padded, in other cases or with changed vertex lines. They
 * check the triangle count, each corner and the status lines that report cut or dropped facets.
 * Other tests move facets across the 1 MiB read-block boundary, read past 2 GiB from a large
 * device, and set a facet limit to check refusal. One temporary directory lives as long as the
 * test object and holds every written file.
 */
#include "kvLargeDevice.h"
#include "kvPrinterFile.h"
#include "kvPrinterFileFixtures.h"
#include "kvTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

using KvTest::readFile;
using KvTest::writeFile;

using namespace Kv::Defines;

using namespace KvPrinterFileTest;

class tst_AsciiSTL : public QObject
{
    Q_OBJECT

private:
    // Every file written by the tests lands here; initTestCase fails the run if the directory
    // could not be made.
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Both fixtures hold the same cube, so vertices and normals must match exactly; 36 corners are
    // 12 triangles.
    void asciiMatchesBinary()
    {
        kvPrinterFile tAscii(KvTest::dataPath("cube-ascii.stl"));
        kvPrinterFile tBinary(KvTest::dataPath("cube-binary.stl"));
        const kvModel tA = tAscii.loadFile();
        const kvModel tB = tBinary.loadFile();
        QCOMPARE(tA.vertexVector().size(), 36);
        QCOMPARE(tA.vertexVector(), tB.vertexVector());
        QCOMPARE(tA.normals(), tB.normals());
        // Checking single corners pins the vertex order, not just equal lists.
        QCOMPARE(tA.vertexVector().at(1), kvVector3D(0, 10, 0));
        QCOMPARE(tA.vertexVector().at(35), kvVector3D(10, 0, 10));
    }

    void asciiText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("triangles");
        QTest::addColumn<bool>("truncated");

        const QByteArray tFacet(tOneFacet);
        // The word "facet" inside a solid or endsolid name must not be taken as the start of a
        // facet.
        QTest::newRow("solid header then facets") << "solid part\n" + tFacet + tFacet
                + "endsolid part\n" << 2 << false;
        QTest::newRow("facet word in the end name") << "solid part\n" + tFacet
                + "endsolid facetedPart\n" << 1 << false;
        QTest::newRow("facet word in the solid name") << "solid facetedPart\n" + tFacet
                + "endsolid\n" << 1 << false;
        // Text that does not start with "solid" yields no triangles, yet the check below still
        // expects the ASCII type for it.
        QTest::newRow("starts with facet") << tFacet.mid(2) + tFacet << 0 << false;
        QTest::newRow("no facet") << QByteArray("solid empty\nendsolid empty\n") << 0 << false;
        // In the cut rows a facet is kept only once its third vertex is read whole: a cut after
        // the loop keeps 2 triangles, a cut inside the third vertex keeps 1, and each cut row
        // expects one "ends inside a facet" status.
        QTest::newRow("ends inside a loop")
            << "solid part\n" + tFacet + tFacet.left(tFacet.indexOf("vertex 1")) << 1 << true;
        QTest::newRow("ends after the loop")
            << "solid part\n" + tFacet + tFacet.left(tFacet.indexOf("endfacet")) << 2 << true;
        QTest::newRow("ends after facet normal") << "solid part\n" + tFacet
                + "  facet normal 0 0 1\n" << 1 << true;
        QTest::newRow("ends after the third vertex")
            << "solid part\n" + tFacet + tFacet.left(tFacet.indexOf("    endloop")) << 2 << true;
        QTest::newRow("ends inside the third vertex")
            << "solid part\n" + tFacet + tFacet.left(tFacet.indexOf("1 0\n    endloop")) << 1
            << true;
        // NUL bytes after endsolid and the UTF-8 byte-order mark before solid must not stop the
        // text from being read with both facets.
        QTest::newRow("padded with NUL bytes")
            << "solid part\n" + tFacet + tFacet + "endsolid part\n" + QByteArray(700, '\0') << 2
            << false;
        QTest::newRow("byte-order mark, padded") << "\xEF\xBB\xBFsolid part\n" + tFacet + tFacet
                + "endsolid part\n"
                + QByteArray(700, '\0') << 2 << false;
        // Tabs, runs of blanks and CR LF line ends all count as separators.
        QTest::newRow("tabs, blank runs and CR LF")
            << "solid part\r\n" + QByteArray(tOneFacet).replace('\n', "\r\n")
                + "facet normal 0\t0\t1\r\nouter loop\r\nvertex\t0\t0\t0\r\n"
                  "vertex 1 \t 0   0\r\nvertex 0\t\t1 0\t\r\nendloop\r\nendfacet\r\n"
            << 2 << false;
        // Keywords are matched in upper, lower or mixed case.
        QTest::newRow("lower and mixed case") << "SOLID part\n" + tFacet.toUpper()
                + "Facet Normal 0 0 1\nOuter Loop\nVertex 0 0 0\n"
                  "Vertex 1 0 0\nVertex 0 1 0\nEndLoop\nEndFacet\n"
                                              << 2 << false;
    }

    void asciiText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, triangles);
        QFETCH(bool, truncated);

        kvPrinterFile tFile(writeFile(m_dir, "text.stl", text));
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        const kvModel tModel = tFile.loadFile();
        QCOMPARE(tFile.stlFileType(), STLFileTypeASCII);
        QCOMPARE(tModel.triangles().size(), triangles);
        const QVector<kvVector3D> tCorners = tModel.vertexVector();
        // Each kept triangle must have the fixture's corners (0,0,0), (1,0,0), (0,1,0) in that
        // order; the loop bound skips any partial triple at the end.
        for (int i = 0; i + 2 < tCorners.size(); i += 3) {
            QCOMPARE(tCorners.at(i), kvVector3D(0, 0, 0));
            QCOMPARE(tCorners.at(i + 1), kvVector3D(1, 0, 0));
            QCOMPARE(tCorners.at(i + 2), kvVector3D(0, 1, 0));
        }
        QCOMPARE(textValues(tStatus).filter("ends inside a facet").size(), truncated ? 1 : 0);
    }

    void cutLastFacet_data()
    {
        QTest::addColumn<int>("cutAt");
        QTest::addColumn<int>("triangles");

        // The third vertex gets z = 7, so the test can tell a value read from the text apart from
        // a zero.
        const QByteArray tFacet = QByteArray(tOneFacet).replace("vertex 0 1 0", "vertex 0 1 7");
        const int tThird = tFacet.indexOf("vertex 0 1 7");
        // Cuts after the third vertex's line, or inside "endloop", keep the triangle; tThird + 6
        // keeps only the word "vertex", and tThird + 10 keeps "vertex 0 1", two of three numbers,
        // so both drop it.
        QTest::newRow("after the third vertex's line") << tFacet.indexOf("    endloop") << 1;
        QTest::newRow("inside the end of the loop") << tFacet.indexOf("dloop") << 1;
        QTest::newRow("after the third vertex's word") << tThird + 6 << 0;
        QTest::newRow("inside the third vertex's numbers") << tThird + 10 << 0;
    }

    // A facet cut after its third vertex keeps that vertex as written; one cut sooner is
    // dropped, and nothing past the text is read.
    void cutLastFacet()
    {
        QFETCH(int, cutAt);
        QFETCH(int, triangles);

        const QByteArray tFacet = QByteArray(tOneFacet).replace("vertex 0 1 0", "vertex 0 1 7");
        // left(cutAt) keeps the bytes before cutAt, and there is no endsolid, so the text ends
        // exactly at the cut.
        kvPrinterFile tFile(writeFile(m_dir, "cut.stl", "solid part\n" + tFacet.left(cutAt)));
        const kvModel tModel = tFile.loadFile();
        QCOMPARE(tModel.triangles().size(), triangles);
        if (triangles > 0)
            QCOMPARE(tModel.vertexVector().at(2), kvVector3D(0, 1, 7));
    }

    void vertexText_data()
    {
        QTest::addColumn<QByteArrayList>("facets"); // each put between two whole facets
        QTest::addColumn<int>("dropped");

        // Returns a copy of the fixture facet with one piece of its text replaced.
        const auto tWith = [](const char *pFrom, const char *pTo) {
            return QByteArray(tOneFacet).replace(pFrom, pTo);
        };
        // "vertex 10 0" has two numbers, and "vertex abc 1 2" starts with letters; both facets are
        // dropped.
        QTest::newRow("two numbers, letters")
            << QByteArrayList {tWith("vertex 1 0 0", "vertex 10 0"),
                   tWith("vertex 1 0 0", "vertex abc 1 2")}
            << 2;
        QTest::newRow("first vertex of two numbers")
            << QByteArrayList {tWith("vertex 0 0 0", "vertex 0 0")} << 1;
        QTest::newRow("last vertex of two numbers")
            << QByteArrayList {tWith("vertex 0 1 0", "vertex 0 1")} << 1;
        QTest::newRow("last vertex of two numbers, no endloop")
            << QByteArrayList {tWith("vertex 0 1 0\n    endloop\n", "vertex 0 1\n")} << 1;
        QTest::newRow("one number") << QByteArrayList {tWith("vertex 1 0 0", "vertex 1")} << 1;
        QTest::newRow("no number") << QByteArrayList {tWith("vertex 0 1 0", "vertex")} << 1;
        QTest::newRow("vertex word against endloop")
            << QByteArrayList {tWith("vertex 0 1 0\n    endloop", "vertexendloop")} << 1;
        QTest::newRow("four numbers")
            << QByteArrayList {tWith("vertex 1 0 0", "vertex 1 0 0 0")} << 1;
        QTest::newRow("number with a unit")
            << QByteArrayList {tWith("vertex 1 0 0", "vertex 1mm 0 0")} << 1;
        QTest::newRow("decimal comma")
            << QByteArrayList {tWith("vertex 0 1 0", "vertex 0 1,0 0")} << 1;
        QTest::newRow("cut exponent")
            << QByteArrayList {tWith("vertex 1 0 0", "vertex 1e 0 0")} << 1;
        // Signs, a leading or trailing dot, exponents, tabs and a CR all form valid numbers, so
        // nothing is dropped.
        QTest::newRow("exponents, signs, tabs and CR")
            << QByteArrayList {tWith("vertex 1 0 0", "vertex\t+.1E+01 \t 0.e-3\t-0 \r")} << 0;
        // A number written right after the word "vertex", with no blank, is still read.
        QTest::newRow("vertex word against its numbers") << QByteArrayList {
            tWith("vertex 1 0 0", "vertex1 0 0"),
            tWith("vertex 0 1 0", "vertex0 1 0")} << 0;
        // A bad normal does not drop its facet.
        QTest::newRow("normal of two numbers and letters")
            << QByteArrayList {tWith("normal 0 0 1", "normal 0 abc")} << 0;
    }

    // A vertex is three whole numbers; a facet with any other is dropped and counted, not
    // given a made-up corner, and the facets around it are kept.
    void vertexText()
    {
        QFETCH(QByteArrayList, facets);
        QFETCH(int, dropped);

        const QByteArray tFacet(tOneFacet);
        // One whole facet, then the given facets with a whole one between each, then a whole one:
        // n given facets make 2n + 1, so two given with 2 dropped leave 3.
        kvPrinterFile tFile(writeFile(m_dir, "vertex.stl",
            "solid part\n" + tFacet + facets.join(tFacet) + tFacet + "endsolid part\n"));
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        const kvModel tModel = tFile.loadFile();
        QCOMPARE(tModel.triangles().size(), 2 * facets.size() + 1 - dropped);
        const QVector<kvVector3D> tCorners = tModel.vertexVector();
        for (int i = 0; i + 2 < tCorners.size(); i += 3) {
            QCOMPARE(tCorners.at(i), kvVector3D(0, 0, 0));
            QCOMPARE(tCorners.at(i + 1), kvVector3D(1, 0, 0));
            QCOMPARE(tCorners.at(i + 2), kvVector3D(0, 1, 0));
        }
        // Exactly one status gives the dropped count, and no other status mentions dropping.
        const QStringList tDropped
            = textValues(tStatus).filter("parseSTLAscii: " + QString::number(dropped)
                + " facets with coordinates that are not finite numbers dropped.");
        QCOMPARE(tDropped.size(), dropped > 0 ? 1 : 0);
        QCOMPARE(textValues(tStatus).filter("dropped").size(), dropped > 0 ? 1 : 0);
    }

    void vectorText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector3D>("vector");
        QTest::newRow("plain") << "1 2 3" << QVector3D(1, 2, 3);
        QTest::newRow("exponents and blanks")
            << "  1.5E+01   -2.5e-1  3E0 \n " << QVector3D(15, -0.25f, 3);
        QTest::newRow("signed") << "+1 -0 +2" << QVector3D(1, 0, 2);
        // A part that is not a number reads as 0, so "abc 2 3x" gives (0, 2, 0).
        QTest::newRow("not a number") << "abc 2 3x" << QVector3D(0, 2, 0);
        // A doubled sign makes the part no number, so every part reads as 0.
        QTest::newRow("two signs") << "+-1 --2 ++3" << QVector3D(0, 0, 0);
        QTest::newRow("tabs split") << "1\t2\t3" << QVector3D(1, 2, 3);
        QTest::newRow("runs of white space") << "1 \t 2\r\n3\r\n" << QVector3D(1, 2, 3);
    }

    void vectorText()
    {
        QFETCH(QString, text);
        QFETCH(QVector3D, vector);
        QCOMPARE(QVector3D(kvPrinterFile::parseVector(text)), vector);
    }

    // The text is read 1 MiB at a time: whichever byte of a facet a block ends at (inside a
    // keyword, a number, the blanks between), every facet is taken as written.
    void facetsCutByABlockEnd()
    {
        const QByteArray tFacet = QByteArray(tOneFacet).replace("vertex 0 1 0", "vertex 0 1 7");
        // Two more facets than fit in 1 MiB, so a block end always falls among the facets.
        const int tFacets = (1 << 20) / tFacet.size() + 2;
        // Leading blanks from 0 to one facet's length move the block end across every byte offset
        // of a facet.
        for (int tShift = 0; tShift <= tFacet.size(); ++tShift) {
            QBuffer tDevice;
            tDevice.setData("solid part\n" + QByteArray(tShift, ' ') + tFacet.repeated(tFacets)
                + "endsolid part\n");
            QVERIFY(tDevice.open(QIODevice::ReadOnly));
            kvPrinterFile tFile;
            const kvModel tModel = tFile.parseSTLAscii(&tDevice);
            // The failure message names the shift that failed.
            QVERIFY2(tModel.triangles().size() == tFacets, qPrintable(QString::number(tShift)));
            QCOMPARE(tModel.vertexVector().last(), kvVector3D(0, 1, 7));
        }
    }

    void facetWithoutNormal_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("triangles");

        const QByteArray tFacet(tOneFacet);
        const QByteArray tBare = QByteArray(tOneFacet).replace("facet normal 0 0 1", "facet");
        QTest::newRow("amid the text") << "solid part\n" + tFacet + tBare + tFacet
                + "endsolid part\n" << 2;
        // Its end one byte short of the first block's end, where the next facet's "normal"
        // is not yet read.
        const int tBefore = ((1 << 20) - 11 - tBare.size()) / tFacet.size();
        QByteArray tText = "solid part\n" + tFacet.repeated(tBefore);
        tText += QByteArray((1 << 20) - 1 - tBare.size() - tText.size(), ' ') + tBare;
        QCOMPARE(tText.size(), (1 << 20) - 1);
        QTest::newRow("ending just before a block's end") << tText + tFacet.repeated(100)
                + "endsolid part\n" << tBefore + 100;
    }

    // A facet without "normal" is dropped and said; the reading goes on past it, also where
    // a block ends before the next facet's "normal".
    void facetWithoutNormal()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, triangles);

        kvPrinterFile tFile(writeFile(m_dir, "bare.stl", text));
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        const kvModel tModel = tFile.loadFile();
        QCOMPARE(tModel.triangles().size(), triangles);
        QCOMPARE(textValues(tStatus)
                     .filter("parseSTLAscii: 1 facets without a loop of three vertices dropped.")
                     .size(),
            1);
    }

    // Text past 2 GiB is read a block at a time: a facet before that mark and one after it
    // are both taken, and a run of blanks between facets costs no memory.
    void asciiPastTwoGigabytes()
    {
        const QByteArray tFacet(tOneFacet);
        // One facet at the head and, after a run of blanks, a facet whose third corner is (0, 1,
        // 7); the size argument is 2^31 + 10.
        KvTest::LargeDevice tDevice("solid big\n" + tFacet, (qint64(1) << 31) + 10, ' ',
            QByteArray(tFacet).replace("vertex 0 1 0", "vertex 0 1 7") + "endsolid big\n");
        QVERIFY(tDevice.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        kvPrinterFile tFile;
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        QSignalSpy tProgress(&tFile, &kvPrinterFile::LoadFileProgress);
        const kvModel tModel = tFile.parseSTLAscii(&tDevice);
        QCOMPARE(tModel.triangles().size(), 2);
        // Corners 2 and 5 tell the facet before the blanks apart from the one after them.
        QCOMPARE(tModel.vertexVector().at(2), kvVector3D(0, 1, 0));
        QCOMPARE(tModel.vertexVector().at(5), kvVector3D(0, 1, 7));
        QVERIFY(tFile.loadRefusal().isEmpty());
        // The last status must be the end-of-parse line, with no refusal set.
        QVERIFY2(textValues(tStatus).last().startsWith(
                     "kvPrinterFile::parseSTLAscii: End parse STL Ascii ["),
            qPrintable(textValues(tStatus).last()));
        // Progress must come in more than 90 steps, never go down, and end at 100.
        const QList<int> tValues = intValues(tProgress);
        QVERIFY(tValues.size() > 90);
        QVERIFY(std::is_sorted(tValues.cbegin(), tValues.cend()));
        QCOMPARE(tValues.last(), 100);
    }

    void tooManyFacetsRefused_data()
    {
        QTest::addColumn<int>("facets");
        QTest::addColumn<bool>("refused");
        // The limit is set to 3 below, so 3 facets load and 4 are refused.
        QTest::newRow("at the limit") << 3 << false;
        QTest::newRow("one past the limit") << 4 << true;
    }

    // The count is known only once the text is read: past the limit nothing is kept.
    void tooManyFacetsRefused()
    {
        QFETCH(int, facets);
        QFETCH(bool, refused);

        kvPrinterFile tFile(writeFile(m_dir, "many.stl",
            "solid many\n" + QByteArray(tOneFacet).repeated(facets) + "endsolid many\n"));
        // The facet limit becomes 3, as the refusal text shows; the G-code line limit is given as
        // kvPrinterFile::MostGCodeLines.
        tFile.setLoadLimits(3, kvPrinterFile::MostGCodeLines);
        QSignalSpy tStatus(&tFile, &kvPrinterFile::StatusUpdate);
        QSignalSpy tComplete(&tFile, &kvPrinterFile::STLParseComplete);
        const kvModel tModel = tFile.loadFile();
        QCOMPARE(tFile.stlFileType(), STLFileTypeASCII);
        // STLParseComplete is sent once whether the load is refused or not.
        QCOMPARE(tComplete.count(), 1);
        if (!refused) {
            QCOMPARE(tModel.triangles().size(), facets);
            QVERIFY(tFile.loadRefusal().isEmpty());
            return;
        }
        // A refused load keeps no triangles and says the same size reason in loadRefusal and in
        // its last status.
        QCOMPARE(tModel.triangles().size(), 0);
        const QString tSize = QStringLiteral("more than 3 facets, at most 3 can be loaded");
        QCOMPARE(tFile.loadRefusal(), QStringLiteral("it is too large: ") + tSize);
        QCOMPARE(textValues(tStatus).last(),
            QStringLiteral("kvPrinterFile::parseSTLAscii: The file is too large: ") + tSize
                + QStringLiteral("."));
    }
};

KV_TEST_MAIN(tst_AsciiSTL)
#include "tst_asciistl.moc"
