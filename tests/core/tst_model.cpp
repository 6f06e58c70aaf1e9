/*
 * Qt Test cases for kvModel and kvVertexList. A model takes facets as corner triples and passes
 * each corner to its vertex list, which sorts positions into buckets by an integer key and gives
 * each distinct position an id in the order first seen. The model also keeps a flat corner stream
 * with one normal per corner, a facet list and a bounding box. The local helpers build models from
 * a small ASCII STL fixture, compare floats bit for bit so that -0 and 0 differ, and compare
 * facets in every field. The cases cover the key function's range limits, bucket lookup and
 * removal, normals around mixed additions, transformed boxes, copy independence, clearing and
 * renumbering.
 */
#include "kvTestSupport.h"

#include "kvGeometryCompare.h"
#include "kvModel.h"
#include "kvVertexList.h"

#include <QFile>
#include <QMatrix4x4>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

QT_WARNING_DISABLE_DEPRECATED

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One STL facet as the file states it: its normal and three corners.
struct Facet
{
    kvVector3D normal;
    kvVector3D corners[3];
};

// The facets of a small ASCII STL fixture.
QVector<Facet> readFacets(const QString &pName)
{
    // Lines are read one by one and split on single spaces after simplified has collapsed white
    // space: "facet normal nx ny nz" starts a facet and "vertex x y z" fills its next corner, up
    // to three; every other line is ignored. A file that cannot be opened yields no facets.
    QVector<Facet> tFacets;
    QFile tFile(KvTest::dataPath(pName));
    if (!tFile.open(QIODevice::ReadOnly | QIODevice::Text))
        return tFacets;
    QTextStream tIn(&tFile);
    int tCorner = 0;
    while (!tIn.atEnd()) {
        const QStringList tWords = tIn.readLine().simplified().split(' ');
        if (tWords.size() == 5 && tWords.at(0) == "facet") {
            tFacets.append(Facet());
            tFacets.last().normal = kvVector3D(
                tWords.at(2).toFloat(), tWords.at(3).toFloat(), tWords.at(4).toFloat());
            tCorner = 0;
        } else if (tWords.size() == 4 && tWords.at(0) == "vertex" && tCorner < 3) {
            tFacets.last().corners[tCorner++] = kvVector3D(
                tWords.at(1).toFloat(), tWords.at(2).toFloat(), tWords.at(3).toFloat());
        }
    }
    return tFacets;
}

// pReversed swaps the second and third corners, which reverses each facet's winding while passing
// the same stated normal.
kvModel modelOf(const QVector<Facet> &pFacets, bool pReversed = false)
{
    kvModel tModel;
    for (const Facet &tFacet : pFacets) {
        const kvVertex tA(tFacet.corners[0]), tB(tFacet.corners[1]), tC(tFacet.corners[2]);
        if (pReversed)
            tModel.addTriangle(tA, tC, tB, tFacet.normal);
        else
            tModel.addTriangle(tA, tB, tC, tFacet.normal);
    }
    return tModel;
}

void addTriangle(kvModel &pModel, kvVector3D pA, kvVector3D pB, kvVector3D pC)
{
    // The zero normal is passed, so the tests see only the normals the model derives from the
    // corner order.
    pModel.addTriangle(kvVertex(pA), kvVertex(pB), kvVertex(pC), kvVector3D());
}

// Stored vertices of a list, in bucket order, each bucket in list order.
QVector<kvVertex> storedVertices(const kvVertexList &pList)
{
    QVector<kvVertex> tAll;
    const auto tBuckets = pList.vertices();
    for (const kvVertexBucket &tBucket : tBuckets) {
        for (const kvVertex &tVertex : tBucket)
            tAll.append(tVertex);
    }
    return tAll;
}

std::array<quint32, 3> bitsOf(const kvVector3D &pPoint)
{
    const float tValues[3] = {pPoint.x(), pPoint.y(), pPoint.z()};
    std::array<quint32, 3> tBits;
    // memcpy copies the floats' raw IEEE bits, the defined way to read a float as an integer.
    std::memcpy(tBits.data(), tValues, sizeof(tValues));
    return tBits;
}

// The components with their bits, so that -0 and 0 differ.
QString bitText(const kvVector3D &pPoint)
{
    // Each component is printed as a decimal and then as eight hex digits of its bits, so a
    // failing compare shows both forms.
    const std::array<quint32, 3> tBits = bitsOf(pPoint);
    return QStringLiteral("(%1 %2 %3; %4 %5 %6)")
        .arg(double(pPoint.x()))
        .arg(double(pPoint.y()))
        .arg(double(pPoint.z()))
        .arg(tBits[0], 8, 16, QLatin1Char('0'))
        .arg(tBits[1], 8, 16, QLatin1Char('0'))
        .arg(tBits[2], 8, 16, QLatin1Char('0'));
}

bool sameBits(const kvVector3D &pA, const kvVector3D &pB)
{
    return bitsOf(pA) == bitsOf(pB);
}

// Alike in everything a facet holds: corners (bits and ids), normal, shell.
bool sameFacet(const kvTriangle &pA, const kvTriangle &pB)
{
    const QVector<kvVertex> tA = pA.vertices(), tB = pB.vertices();
    if (tA.size() != tB.size() || !sameBits(pA.normal(), pB.normal()) || pA.shell() != pB.shell())
        return false;
    for (int c = 0; c < tA.size(); ++c) {
        if (!sameBits(tA.at(c).position(), tB.at(c).position()) || tA.at(c).id() != tB.at(c).id())
            return false;
    }
    return true;
}

void compareFacets(const QVector<kvTriangle> &pGot, const QVector<kvTriangle> &pWanted)
{
    QCOMPARE(pGot.size(), pWanted.size());
    for (int i = 0; i < pGot.size(); ++i) {
        if (!sameFacet(pGot.at(i), pWanted.at(i)))
            QFAIL(qPrintable(QStringLiteral("facet %1 differs").arg(i)));
    }
}

int idOf(const kvModel &pModel, kvVector3D pPoint)
{
    // A miss returns 0 whatever tFound held; stored ids start at 1, so 0 always means absent.
    kvVertex tFound(-99, 0, 0, 0);
    if (!pModel.vertices().contains(pPoint, tFound))
        return 0;
    return tFound.id();
}

} // namespace

class tst_model : public QObject
{
    Q_OBJECT

private slots:
    void bucketKey_data();
    void bucketKey();

    void singleTriangle();
    void sharedEdge();
    void normalsOfMixedAdding_data();
    void normalsOfMixedAdding();
    void cubeFixture_data();
    void cubeFixture();
    void transformedBox();
    void transformedBoxOfALargeMesh();
    void distinctPositions_data();
    void distinctPositions();
    void nonFiniteCornerKeepsBox();

    void listLookup();
    void listRemove();
    void denseBucket();
    void lookupAfterGrowthAndRemoval();
    void listVertexVector();
    void storedVerticesKeepWhatTheyHold_data();
    void storedVerticesKeepWhatTheyHold();

    void copiesAreIndependent();
    void facetsAsAdded_data();
    void facetsAsAdded();
    void renumbering();
    void clearAndSetters();
};

void tst_model::bucketKey_data()
{
    QTest::addColumn<kvVector3D>("position");
    QTest::addColumn<int>("key");

    QTest::newRow("(1.3, 0.5, 3.2)") << kvVector3D(1.3f, 0.5f, 3.2f) << 774;
    QTest::newRow("(0.9, 0, 0)") << kvVector3D(0.9f, 0, 0) << 3;
    // With y and z at 0, these rows show x scaled by 4 and cut toward zero: 0.9 gives 3, 1.1 gives
    // 4, and -0.3 gives -1.
    QTest::newRow("(1.1, 0, 0)") << kvVector3D(1.1f, 0, 0) << 4;
    QTest::newRow("(0, 0.9, 0)") << kvVector3D(0, 0.9f, 0) << 0;
    QTest::newRow("(0, -0.9, 0)") << kvVector3D(0, -0.9f, 0) << 0;
    QTest::newRow("(-0.3, 0, 0)") << kvVector3D(-0.3f, 0, 0) << -1;
    QTest::newRow("negative y") << kvVector3D(0, -1.5f, 0) << 65280;
    QTest::newRow("negative z") << kvVector3D(0, 0, -2) << 510;
    QTest::newRow("all negative") << kvVector3D(-12.7f, -3.5f, -7.9f) << -195529;
    QTest::newRow("y bits shifted out") << kvVector3D(0, 40000, 0) << -1663287296;
    // 5e8 times 4 is 2e9, which fits an int; the next row's 6e8 gives 2.4e9, which does not.
    QTest::newRow("largest x in range") << kvVector3D(5e8f, 0, 0) << 2000000000;
    QTest::newRow("y at the int minimum") << kvVector3D(0, -2147483648.0f, 0) << 0;

    // Positions whose scaled coordinates do not fit an int, or that are not finite, all share the
    // one fixed InvalidKey.
    const int tFixed = kvVertexList::InvalidKey;
    QTest::newRow("x times 4 out of range") << kvVector3D(6e8f, 0, 0) << tFixed;
    QTest::newRow("y out of range") << kvVector3D(0, 2147483648.0f, 0) << tFixed;
    QTest::newRow("huge negative z") << kvVector3D(0, 0, -1e30f) << tFixed;
    QTest::newRow("NaN x") << kvVector3D(kNaN, 0, 0) << tFixed;
    QTest::newRow("NaN z") << kvVector3D(1, 2, kNaN) << tFixed;
    QTest::newRow("infinite y") << kvVector3D(0, kInf, 0) << tFixed;
    QTest::newRow("minus infinite x") << kvVector3D(-kInf, 0, 0) << tFixed;
}

void tst_model::bucketKey()
{
    QFETCH(kvVector3D, position);
    QFETCH(int, key);
    QCOMPARE(kvVertexList::hashVertex(kvVertex(position)), key);

    // add, contains and remove use the same key.
    kvVertexList tList;
    tList.add(position);
    // add stores into the bucket for that key, so the list has exactly that one key, even when the
    // key is InvalidKey.
    QCOMPARE(tList.vertices().keys(), QList<int> {key});
}

void tst_model::singleTriangle()
{
    kvModel tModel;
    // A new model's box stays empty until a corner is added.
    QVERIFY(tModel.boundingBox().isEmpty());
    tModel.addTriangle(
        kvVertex(0, 0, 0), kvVertex(1, 0, 0), kvVertex(0, 1, 0), kvVector3D(0, 0, -1));

    QCOMPARE(tModel.vertexVector(), (QVector<kvVector3D> {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // The stated (0,0,-1) is replaced by the normal of the corner order: (1,0,0) × (0,1,0) =
    // (0,0,1), repeated once per corner.
    QCOMPARE(tModel.normals(), QVector<kvVector3D>(3, kvVector3D(0, 0, 1)));
    QCOMPARE(tModel.triangles().size(), 1);
    QCOMPARE(tModel.triangles().first().normal(), kvVector3D(0, 0, 1));
    QCOMPARE(tModel.vertices().count(), 3);
    // Ids follow the order positions were first seen, starting at 1.
    QCOMPARE(idOf(tModel, {0, 0, 0}), 1);
    QCOMPARE(idOf(tModel, {1, 0, 0}), 2);
    QCOMPARE(idOf(tModel, {0, 1, 0}), 3);
    // The triangle keeps its corners as they were built.
    QCOMPARE(tModel.triangles().first().vertices().at(1).id(), -1);
    QVERIFY(!tModel.boundingBox().isEmpty());
    QCOMPARE(tModel.boundingBox().minPoint(), kvVector3D(0, 0, 0));
    QCOMPARE(tModel.boundingBox().maxPoint(), kvVector3D(1, 1, 0));
}

void tst_model::sharedEdge()
{
    kvModel tModel;
    addTriangle(tModel, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    addTriangle(tModel, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    // The stream and the normals keep all six corners, duplicates included, while the list holds
    // four positions and shared corners keep their first ids.
    QCOMPARE(tModel.vertexVector().size(), 6);
    QCOMPARE(tModel.normals().size(), 6);
    QCOMPARE(tModel.vertices().count(), 4);
    QCOMPARE(idOf(tModel, {1, 0, 0}), 2);
    QCOMPARE(idOf(tModel, {0, 1, 0}), 3);
    QCOMPARE(idOf(tModel, {1, 1, 0}), 4);
    QCOMPARE(tModel.vertexVector().at(5), kvVector3D(0, 1, 0));
}

// Between two facets added from their corners, something else is added; the normals of
// both facets stay where they belong.
void tst_model::normalsOfMixedAdding_data()
{
    QTest::addColumn<int>("between");
    QTest::addColumn<QVector<kvVector3D>>("normals");
    const QVector<kvVector3D> tUp(3, kvVector3D(0, 0, 1));
    const QVector<kvVector3D> tDown(3, kvVector3D(0, 0, -1));
    // Row 0: a lone vertex adds no normal, so only the two facets' six normals appear, up for the
    // first and down for the reversed second.
    QTest::newRow("lone corner") << 0 << tUp + tDown;
    QTest::newRow("facet with its own normal")
        << 1 << tUp + QVector<kvVector3D>(3, kvVector3D(1, 0, 0)) + tDown;
    // Row 2: setNormals replaces the list with the single (7,7,7), and only the last facet's three
    // normals follow it.
    QTest::newRow("normals set") << 2 << QVector<kvVector3D> {{7, 7, 7}} + tDown;
}

void tst_model::normalsOfMixedAdding()
{
    QFETCH(int, between);
    QFETCH(QVector<kvVector3D>, normals);
    const kvVector3D tA(0, 0, 0), tB(1, 0, 0), tC(0, 1, 0);
    kvModel tModel;
    addTriangle(tModel, tA, tB, tC);
    if (between == 0) {
        tModel.addVertex(kvVector3D(5, 5, 5));
    } else if (between == 1) {
        kvTriangle tOwn;
        tOwn.setNormal(kvVector3D(1, 0, 0));
        tOwn.addVertex(kvVertex(tA));
        tOwn.addVertex(kvVertex(tB));
        tOwn.addVertex(kvVertex(tC));
        tModel.addTriangle(tOwn);
    } else {
        tModel.setNormals({{7, 7, 7}});
    }
    // The copy taken before the last facet must keep its normals without that facet's three.
    const kvModel tBefore = tModel;
    addTriangle(tModel, tA, tC, tB);
    QCOMPARE(tModel.normals(), normals);
    QCOMPARE(tBefore.normals(), normals.mid(0, normals.size() - 3));
}

void tst_model::cubeFixture_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::newRow("outward facets") << false;
    QTest::newRow("all facets reversed") << true;
}

void tst_model::cubeFixture()
{
    QFETCH(bool, reversed);
    const QVector<Facet> tFacets = readFacets("cube10.stl");
    // The fixture has two triangles for each of the cube's six faces.
    QCOMPARE(tFacets.size(), 12);
    kvModel tModel = modelOf(tFacets, reversed);

    QCOMPARE(tModel.vertices().count(), 8);
    QCOMPARE(tModel.vertexVector().size(), 36);
    for (int i = 0; i < tFacets.size(); ++i) {
        // Reversing the corners flips the derived normal, so it must equal the negated stated
        // normal; index 3i+2 is the facet's third corner.
        const kvVector3D tNormal
            = reversed ? kvVector3D(-tFacets.at(i).normal) : tFacets.at(i).normal;
        QCOMPARE(tModel.normals().at(3 * i + 2), tNormal);
    }
    QCOMPARE(tModel.boundingBox().minPoint(), kvVector3D(0, 0, 0));
    QCOMPARE(tModel.boundingBox().maxPoint(), kvVector3D(10, 10, 10));
    // The surface is 6 × 100 = 600 and the volume 10³ = 1000, the same for both windings.
    QCOMPARE(tModel.surface(), 600.0);
    QCOMPARE(tModel.volume(), 1000.0);
    QCOMPARE(tModel.toString(), QString("kvModel[V:8 N:36 T:12 S:600 Vol:1000]"));
    QCOMPARE(tModel.shells(), 0);

    // Ids 1 to 8 in first-seen order of the stream.
    QVector<int> tIds;
    for (const kvVector3D &tCorner : tModel.vertexVector()) {
        const int tId = idOf(tModel, tCorner);
        if (!tIds.contains(tId))
            tIds.append(tId);
    }
    QCOMPARE(tIds, (QVector<int> {1, 2, 3, 4, 5, 6, 7, 8}));
}

void tst_model::transformedBox()
{
    const kvModel tModel = modelOf(readFacets("cube10.stl"));
    // The identity matrix gives the model's own box.
    const kvBoundingBox tSame = tModel.boudningBoxFromMatrix(QMatrix4x4());
    QCOMPARE(tSame.minPoint(), tModel.boundingBox().minPoint());
    QCOMPARE(tSame.maxPoint(), tModel.boundingBox().maxPoint());

    QMatrix4x4 tMove;
    tMove.translate(5, 0, 0);
    const kvBoundingBox tMoved = tModel.boudningBoxFromMatrix(tMove);
    QCOMPARE(tMoved.minPoint(), kvVector3D(5, 0, 0));
    QCOMPARE(tMoved.maxPoint(), kvVector3D(15, 10, 10));

    QMatrix4x4 tTurn;
    // A quarter turn about z maps (x, y) to (-y, x), so y in 0..10 becomes x in -10..0; fuzzyEqual
    // absorbs the rounding of the rotation.
    tTurn.rotate(90, 0, 0, 1);
    const kvBoundingBox tTurned = tModel.boudningBoxFromMatrix(tTurn);
    QVERIFY(fuzzyEqual(tTurned.minPoint(), {-10, 0, 0}));
    QVERIFY(fuzzyEqual(tTurned.maxPoint(), {0, 10, 10}));

    QVERIFY(kvModel().boudningBoxFromMatrix(tMove).isEmpty());
}

// A mesh large enough to be measured side by side gets the box that adding its mapped
// corners one by one gives: the same extremes, the first of equal values kept (-0 before 0),
// corners that do not map to finite points left out.
void tst_model::transformedBoxOfALargeMesh()
{
    QVector<kvVector3D> tCorners;
    for (int i = 0; i < 300000; ++i) {
        const float t = float(i);
        // The least x is 0, first as 0, then as -0.
        tCorners << kvVector3D(
            std::fabs(std::sin(t)) * 40 + 1, std::cos(t * 0.7f) * 30, t * 0.001f - 100)
                 << kvVector3D(i == 0 ? 0.0f : -0.0f, std::sin(t * 0.3f) * 50, -0.0f)
                 << kvVector3D(i == 123457 ? kNaN : t * 0.0001f, 1, i == 299999 ? 1e6f : 2);
    }
    kvModel tModel;
    tModel.addTriangles(tCorners.constData(), tCorners.size() / 3);
    QMatrix4x4 tMatrix;
    tMatrix.translate(3, -2, 1);
    tMatrix.rotate(30, 0.2f, 1, 0.4f);
    tMatrix.scale(1.5f);
    // For the identity and for a translate, rotate and scale matrix, the reference box is built by
    // adding each mapped finite corner in order.
    for (const QMatrix4x4 &tUsed : {QMatrix4x4(), tMatrix}) {
        kvBoundingBox tWanted;
        for (const kvVector3D &tCorner : tCorners) {
            const QVector3D tMapped = tUsed * static_cast<const QVector3D &>(tCorner);
            if (std::isfinite(tMapped.x()) && std::isfinite(tMapped.y())
                && std::isfinite(tMapped.z()))
                tWanted.add(tMapped);
        }
        const kvBoundingBox tGot = tModel.boudningBoxFromMatrix(tUsed);
        // The compare is bit for bit, so -0 in place of 0 would fail.
        QCOMPARE(bitText(tGot.minPoint()), bitText(tWanted.minPoint()));
        QCOMPARE(bitText(tGot.maxPoint()), bitText(tWanted.maxPoint()));
    }
}

void tst_model::distinctPositions_data()
{
    QTest::addColumn<kvVector3D>("first");
    QTest::addColumn<kvVector3D>("second");
    QTest::addColumn<int>("count"); // after adding first, second, first

    // 1 and 1.0000001 share a bucket key but are not equal, so there are two vertices and the
    // third add finds the first.
    QTest::newRow("one ulp apart, same key")
        << kvVector3D(1, 0, 0) << kvVector3D(1.0000001f, 0, 0) << 2;
    // -0 and 0 count as one position, so three adds give one vertex.
    QTest::newRow("minus zero") << kvVector3D(0, 0, 0) << kvVector3D(-0.0f, -0.0f, -0.0f) << 1;
    // Positions that never match are added each time they come.
    QTest::newRow("NaN") << kvVector3D(kNaN, 0, 0) << kvVector3D(kNaN, 0, 0) << 3;
    QTest::newRow("infinity") << kvVector3D(kInf, 0, 0) << kvVector3D(kInf, 0, 0) << 3;
    // 1e30 gets the fixed key but is finite and equal to itself, so it is found again; -1e30
    // shares that key yet is a second vertex.
    QTest::newRow("huge finite, fixed key")
        << kvVector3D(1e30f, 0, 0) << kvVector3D(1e30f, 0, 0) << 1;
    QTest::newRow("huge finite, distinct")
        << kvVector3D(1e30f, 0, 0) << kvVector3D(-1e30f, 0, 0) << 2;
}

void tst_model::distinctPositions()
{
    QFETCH(kvVector3D, first);
    QFETCH(kvVector3D, second);
    QFETCH(int, count);

    kvModel tModel;
    tModel.addVertex(first);
    tModel.addVertex(second);
    tModel.addVertex(first);
    // The corner stream keeps all three adds, whatever the list keeps.
    QCOMPARE(tModel.vertexVector().size(), 3);
    QCOMPARE(tModel.vertices().count(), count);
    QVector<int> tIds;
    for (const kvVertex &tVertex : storedVertices(tModel.vertices()))
        tIds.append(tVertex.id());
    std::sort(tIds.begin(), tIds.end());
    QVector<int> tWanted;
    for (int i = 1; i <= count; ++i)
        tWanted.append(i);
    // The ids run from 1 to count with no gaps: a position that is found again takes no new id.
    QCOMPARE(tIds, tWanted);
}

void tst_model::nonFiniteCornerKeepsBox()
{
    // A corner that is not finite, even the very first, leaves the box of the others intact.
    kvModel tModel;
    addTriangle(tModel, {kNaN, 0, 0}, {1, 0, 0}, {0, 1, 0});
    addTriangle(tModel, {1, 2, 3}, {kInf, 0, 0}, {-1, 0, 0});
    QCOMPARE(tModel.boundingBox().minPoint(), kvVector3D(-1, 0, 0));
    QCOMPARE(tModel.boundingBox().maxPoint(), kvVector3D(1, 2, 3));
    const kvBoundingBox tMapped = tModel.boudningBoxFromMatrix(QMatrix4x4());
    QCOMPARE(tMapped.minPoint(), kvVector3D(-1, 0, 0));
    QCOMPARE(tMapped.maxPoint(), kvVector3D(1, 2, 3));
    // Non-finite corners are still stored: all six positions are distinct vertices.
    QCOMPARE(tModel.vertices().count(), 6);
}

void tst_model::listLookup()
{
    kvVertexList tList;
    // A marker id shows whether contains wrote to the output.
    kvVertex tFound(-99, 9, 9, 9);
    QVERIFY(!tList.contains(kvVector3D(0, 0, 0), tFound));
    QCOMPARE(tFound.id(), -99);

    // add never tests for an equal vertex; the lookup finds the first stored.
    tList.add(kvVertex(5, 1, 2, 3));
    tList.add(kvVertex(6, 1, 2, 3));
    QCOMPARE(tList.count(), 2);
    // The match is on position only, whatever the query's id, and it returns the first of several
    // equal stored vertices.
    QVERIFY(tList.contains(kvVertex(-1, 1, 2, 3), tFound));
    QCOMPARE(tFound.id(), 5);
    QVERIFY(tList.contains(QVector3D(1, 2, 3), tFound));
    QCOMPARE(tFound.id(), 5);

    // Same bucket, different position: not found, found untouched, no bucket made.
    tFound = kvVertex(-99, 9, 9, 9);
    QVERIFY(!tList.contains(kvVector3D(1.1f, 2, 3), tFound));
    QCOMPARE(tFound.id(), -99);
    QVERIFY(!tList.contains(kvVector3D(50, 50, 50), tFound));
    // Looking up a missing bucket creates no bucket: the list still has one key.
    QCOMPARE(tList.vertices().size(), 1);
}

void tst_model::listRemove()
{
    kvVertexList tList;
    tList.add(kvVertex(1, 4, 4, 4));
    tList.add(kvVector3D(4, 4, 4));
    tList.add(kvVertex(3, 0.1f, 0, 0));
    QCOMPARE(tList.count(), 3);
    // Both stored (4,4,4) vertices are removed, the one with id 1 and the one added from the bare
    // vector, leaving only the vertex at 0.1.
    tList.remove(kvVector3D(4, 4, 4));
    QCOMPARE(tList.count(), 1);
    kvVertex tFound;
    QVERIFY(!tList.contains(kvVector3D(4, 4, 4), tFound));
    // The emptied bucket stays.
    const int tKey = kvVertexList::hashVertex(kvVertex(4, 4, 4));
    QVERIFY(tList.vertices().contains(tKey));
    QVERIFY(tList.vertices().value(tKey).isEmpty());
    tList.remove(kvVector3D(7, 7, 7)); // no such bucket
    QCOMPARE(tList.count(), 1);

    // A vertex with faces is not equal to a bare one: removing the bare one leaves it findable.
    kvVertex tWithFace(7, 4, 4, 4);
    tWithFace.connectFace(kvTriangle());
    tList.add(kvVertex(6, 4, 4, 4));
    tList.add(tWithFace);
    tList.remove(QVector3D(4, 4, 4));
    // Only the bare vertex with id 6 is removed; the vertex with a face, id 7, remains and is
    // found.
    QCOMPARE(tList.count(), 2);
    QVERIFY(tList.contains(kvVector3D(4, 4, 4), tFound));
    QCOMPARE(tFound.id(), 7);
    QVERIFY(tList.contains(kvVector3D(0.1f, 0, 0), tFound));
    QCOMPARE(tFound.id(), 3);

    tList.clear();
    QCOMPARE(tList.count(), 0);
    QVERIFY(tList.vertices().isEmpty());
    QVERIFY(!tList.contains(kvVector3D(0.1f, 0, 0), tFound));
}

void tst_model::denseBucket()
{
    // Many distinct positions within one quarter-millimetre cell share one bucket.
    kvModel tModel;
    const int tCount = 3000;
    // The x values lie in 0..0.2, so 4x stays below 1 and all 3000 share one bucket; the second
    // pass finds each again and adds nothing.
    for (int i = 0; i < tCount; ++i)
        tModel.addVertex(kvVector3D(0.2f * i / tCount, 0.5f, 0.5f));
    for (int i = 0; i < tCount; ++i)
        tModel.addVertex(kvVector3D(0.2f * i / tCount, 0.5f, 0.5f));
    QCOMPARE(tModel.vertices().count(), tCount);
    const auto tBuckets = tModel.vertices().vertices();
    QCOMPARE(tBuckets.size(), 1);
    const kvVertexBucket tBucket = tBuckets.value(0);
    QCOMPARE(tBucket.size(), tCount);
    int tExpectedId = 0;
    for (const kvVertex &tVertex : tBucket)
        QCOMPARE(tVertex.id(), ++tExpectedId); // insertion order
    // Position 1234 was the 1235th added, so its id is 1235.
    QCOMPARE(idOf(tModel, kvVector3D(0.2f * 1234 / tCount, 0.5f, 0.5f)), 1235);
}

void tst_model::lookupAfterGrowthAndRemoval()
{
    // Enough positions for the lookup to be rebuilt several times, then holes torn into it.
    kvModel tModel;
    const int tCount = 5000;
    // 17 x values and rows 0.3 apart in y give 5000 distinct positions; tPoint(i) was added
    // (i+1)th.
    auto tPoint = [](int i) { return kvVector3D(float(i % 17), float(i / 17) * 0.3f, -0.5f); };
    for (int i = 0; i < tCount; ++i)
        tModel.addVertex(tPoint(i));
    // A copy of the model's list, changed apart from the model.
    kvVertexList tList = tModel.vertices();
    for (int i = 0; i < tCount; i += 3)
        tList.remove(tPoint(i));
    for (int i = 0; i < tCount; ++i) {
        kvVertex tFound(-99, 0, 0, 0);
        const bool tKept = i % 3 != 0;
        QCOMPARE(tList.contains(tPoint(i), tFound), tKept);
        QCOMPARE(tFound.id(), tKept ? i + 1 : -99);
    }
    // Every third index from 0 is removed: (5000 + 2) / 3 = 1667 positions, which leaves 3333.
    QCOMPARE(tList.count(), tCount - (tCount + 2) / 3);
    // The model's own list is untouched by the copy's removals.
    QCOMPARE(idOf(tModel, tPoint(0)), 1);
}

void tst_model::listVertexVector()
{
    kvModel tModel;
    // i*7 mod 50 runs over all of 0..49 because 7 and 50 share no factor, so the 50 positions are
    // distinct and lie in several buckets, yet vertexVector must return them in insertion order.
    for (int i = 0; i < 50; ++i)
        tModel.addVertex(kvVector3D(float(i * 7 % 50), float(i % 3), 0));
    QVector<kvVector3D> tExpected;
    for (int i = 0; i < 50; ++i)
        tExpected.append(kvVector3D(float(i * 7 % 50), float(i % 3), 0));
    kvVertexList tList = tModel.vertices();
    QCOMPARE(tList.vertexVector(), tExpected);
}

// A stored vertex keeps its id and faces, however the vertices before and after it came: one
// by one or in a batch of facets.
void tst_model::storedVerticesKeepWhatTheyHold_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("face");
    QTest::newRow("the id of its place") << 3 << false;
    QTest::newRow("the id of another place") << 9 << false;
    QTest::newRow("a face") << 3 << true;
}

void tst_model::storedVerticesKeepWhatTheyHold()
{
    QFETCH(int, id);
    QFETCH(bool, face);
    kvVertexList tList;
    tList.add(kvVertex(1, 0, 0, 0));
    tList.add(kvVertex(2, 1, 0, 0));
    kvVertex tThird(id, 2, 0, 0);
    if (face)
        tThird.connectFace(kvTriangle());
    tList.add(tThird);
    kvModel tModel;
    tModel.setVertices(tList);
    const QVector<kvVector3D> tCorners
        = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {2, 0, 0}, {5, 0, 0}, {6, 0, 0}};
    // The batch finds (0,0,0) and (2,0,0) already stored and meets (5,0,0) twice; new positions
    // take ids 4, 5 and 6 after the three given, even when the third was given id 9.
    tModel.addTriangles(tCorners.constData(), 2);
    // (7,0,0) and (0,7,0) are new and take 7 and 8; (1,0,0) is found with id 2.
    tModel.addTriangle(kvVertex(7, 0, 0), kvVertex(1, 0, 0), kvVertex(0, 7, 0), kvVector3D());

    // The ids: those given, then the new positions numbered on in corner order.
    const QVector<QPair<kvVector3D, int>> tWanted
        = {{{0, 0, 0}, 1}, {{1, 0, 0}, 2}, {{2, 0, 0}, id}, {{5, 0, 0}, 4}, {{0, 5, 0}, 5},
            {{6, 0, 0}, 6}, {{7, 0, 0}, 7}, {{0, 7, 0}, 8}};
    const kvVertexList tGot = tModel.vertices();
    QCOMPARE(tGot.count(), tWanted.size());
    for (const auto &tEntry : tWanted) {
        kvVertex tFound(-99, 0, 0, 0);
        QVERIFY(tGot.contains(tEntry.first, tFound));
        QCOMPARE(tFound.id(), tEntry.second);
        QCOMPARE(tFound.position(), tEntry.first);
        // Only the third given vertex carries a face, and only in the row that gave it one.
        QCOMPARE(tFound.connectedFaces().size(), face && tEntry.second == id ? 1 : 0);
    }
    // The buckets hold the same vertices, in the order they came.
    QVector<int> tIds;
    for (const kvVertex &tVertex : storedVertices(tGot)) {
        // y = z = 0 picks out the six positions on the x axis.
        if (tVertex.position().y() == 0 && tVertex.position().z() == 0)
            tIds.append(tVertex.id());
    }
    std::sort(tIds.begin(), tIds.end());
    QVector<int> tExpected = {1, 2, id, 4, 6, 7};
    std::sort(tExpected.begin(), tExpected.end());
    QCOMPARE(tIds, tExpected);
}

void tst_model::copiesAreIndependent()
{
    kvModel tOriginal = modelOf(readFacets("cube10.stl"));
    const kvModel tCopy = tOriginal;
    // A fresh copy shares the stream and facets with the original through Qt's implicit sharing
    // until one side changes.
    QVERIFY(tCopy.vertexVector().isSharedWith(tOriginal.vertexVector()));
    QVERIFY(tCopy.triangles().isSharedWith(tOriginal.triangles()));

    addTriangle(tOriginal, {20, 20, 20}, {21, 20, 20}, {20, 21, 20});
    tOriginal.addVertex(kvVector3D(0, 0, 0));
    // The cube's 8 positions plus 3 new ones; (0,0,0) is already stored, so the lone add adds
    // none.
    QCOMPARE(tOriginal.vertices().count(), 11);
    QCOMPARE(tCopy.vertices().count(), 8);
    QCOMPARE(tCopy.triangles().size(), 12);
    QCOMPARE(idOf(tCopy, {20, 20, 20}), 0);
    // The new corner's id 9 follows the cube's eight.
    QCOMPARE(idOf(tOriginal, {20, 20, 20}), 9);
    QCOMPARE(tCopy.boundingBox().maxPoint(), kvVector3D(10, 10, 10));
}

// However its facets came, a model hands out the facets as they were added, one at a time
// or all at once, and its normals in any range; and a copy keeps those of its own stream.
void tst_model::facetsAsAdded_data()
{
    QTest::addColumn<QString>("steps");
    // c: a facet from bare corners; b: three such facets at once; B: 270,000 such facets at
    // once, enough to be made side by side; a: the facets asked for;
    // i: a facet with a corner that has an id; o: a facet with a normal of its own; l: a lone
    // corner; s: the facets set; x: the model cleared.
    QTest::newRow("from corners") << "cc";
    QTest::newRow("asked, then more corners") << "cacac";
    QTest::newRow("at once") << "bb";
    QTest::newRow("many at once") << "cBac";
    QTest::newRow("asked, then more at once") << "cab";
    QTest::newRow("a corner with an id") << "cic";
    QTest::newRow("a normal of its own") << "coc";
    QTest::newRow("own normal, then at once") << "cob";
    QTest::newRow("a lone corner between") << "clc";
    QTest::newRow("facets set") << "csc";
    QTest::newRow("cleared") << "cacxc";
    QTest::newRow("none") << "";
}

void tst_model::facetsAsAdded()
{
    QFETCH(QString, steps);
    kvModel tModel;
    QVector<kvTriangle> tWanted;
    // The normals: each facet's own, once for each of its corners; a lone corner has none.
    QVector<kvVector3D> tNormals;
    const auto tWant = [&](const kvTriangle &pFacet) {
        tWanted.append(pFacet);
        tNormals << pFacet.normal() << pFacet.normal() << pFacet.normal();
    };
    int tNext = 0;
    // A new facet each time, tilted differently.
    const auto tCorners = [&tNext](int pId = -1) {
        const float f = float(tNext++);
        return QVector<kvVertex> {
            kvVertex(pId, f, 0, 0), kvVertex(f + 1, f * 0.5f, 0), kvVertex(f, 1, f * 0.25f)};
    };
    const auto tFromCorners = [&](const QVector<kvVertex> &pCorners) {
        tModel.addTriangle(pCorners.at(0), pCorners.at(1), pCorners.at(2), kvVector3D(0, 0, 9));
        // The wanted facet is built by kvTriangle's constructor from the same corners, so the
        // model's facet must match it in every field whatever normal (0,0,9) was passed.
        tWant(kvTriangle(pCorners.at(0), pCorners.at(1), pCorners.at(2), kvVector3D()));
    };
    for (const QChar tStep : steps) {
        if (tStep == 'c') {
            tFromCorners(tCorners());
        } else if (tStep == 'b' || tStep == 'B') {
            const int tCount = tStep == 'b' ? 3 : 270000;
            QVector<kvVector3D> tAll;
            for (int i = 0; i < tCount; ++i) {
                const QVector<kvVertex> tFacet = tCorners();
                for (const kvVertex &tCorner : tFacet)
                    tAll.append(tCorner.position());
                tWant(kvTriangle(tFacet.at(0), tFacet.at(1), tFacet.at(2), kvVector3D()));
            }
            tModel.addTriangles(tAll.constData(), tCount);
        } else if (tStep == 'a') {
            compareFacets(tModel.triangles(), tWanted);
        } else if (tStep == 'i') {
            tFromCorners(tCorners(5));
        } else if (tStep == 'o') {
            kvTriangle tOwn;
            for (const kvVertex &tCorner : tCorners())
                tOwn.addVertex(tCorner);
            tOwn.setNormal(kvVector3D(0, 3, 0));
            tModel.addTriangle(tOwn);
            tWant(tOwn);
        } else if (tStep == 'l') {
            tModel.addVertex(kvVector3D(7, 7, 7));
        } else if (tStep == 's') {
            kvTriangle tSet(
                kvVector3D(1, 2, 3), kvVector3D(4, 5, 6), kvVector3D(7, 8, 0), kvVector3D());
            tSet.setShell(4);
            tWanted = {tSet, tSet};
            // Setting facets replaces all earlier ones but leaves the corner normals, so tNormals
            // is left unchanged.
            tModel.setTriangles(tWanted);
        } else if (tStep == 'x') {
            tModel.clear();
            // clear keeps the stream and its normals, so tNormals is kept as well.
            tWanted.clear();
        }
    }
    compareFacets(tModel.triangles(), tWanted);
    QCOMPARE(tModel.triangleCount(), tWanted.size());
    QVector<kvTriangle> tOneByOne;
    // Each triangle(i) must agree with the whole list.
    for (int i = 0; i < tModel.triangleCount(); ++i)
        tOneByOne.append(tModel.triangle(i));
    compareFacets(tOneByOne, tWanted);

    // The normals, and any range of them, zero outside them.
    QCOMPARE(tModel.normalCount(), tNormals.size());
    QCOMPARE(tModel.normals(), tNormals);
    // Ranges start before, at and inside the normals and run 5 past the end; prefilling with
    // (5,5,5) exposes any slot left unwritten. With 6 normals and a start of -2, 13 slots cover
    // indices -2..10: 0..5 hold the normals and the rest must be zero.
    for (const int tFirst : {-2, 0, 1, 4}) {
        const int tCount = tNormals.size() + 5 - tFirst;
        QVector<kvVector3D> tRange(tCount, kvVector3D(5, 5, 5));
        tModel.writeNormals(tFirst, tCount, tRange.data());
        for (int i = 0; i < tCount; ++i) {
            const int tAt = tFirst + i;
            const kvVector3D tNormal
                = tAt >= 0 && tAt < tNormals.size() ? tNormals.at(tAt) : kvVector3D();
            if (!sameBits(tRange.at(i), tNormal))
                QFAIL(qPrintable(QStringLiteral("normal %1 differs").arg(tAt)));
        }
    }

    // A copy keeps the facets of the stream it shares, whichever of the two grows or asks
    // first.
    tFromCorners(tCorners());
    // The copy shares the stream as it stands after one more facet; the original then grows
    // without changing it.
    const kvModel tCopy = tModel;
    const QVector<kvTriangle> tBefore = tWanted;
    tFromCorners(tCorners());
    compareFacets(tModel.triangles(), tWanted);
    compareFacets(tCopy.triangles(), tBefore);
    kvModel tOther = tCopy;
    // Growing a copy of the copy must leave tCopy's facets as they were.
    tOther.addTriangle(kvVertex(9, 9, 9), kvVertex(10, 9, 9), kvVertex(9, 10, 9), kvVector3D());
    compareFacets(tCopy.triangles(), tBefore);
    QCOMPARE(tOther.triangleCount(), tBefore.size() + 1);
    QCOMPARE(tOther.triangles().size(), tBefore.size() + 1);
}

void tst_model::renumbering()
{
    kvModel tModel = modelOf(readFacets("cube10.stl"));
    kvVertexList tList = tModel.vertices();
    // The position is removed from the list only; the corner stream keeps all 36 corners.
    tList.remove(kvVector3D(10, 10, 10));
    tModel.setVertices(tList);
    QCOMPARE(tModel.vertices().count(), 7);
    // Ids become 1..7 in bucket order, and lookups return the new ids.
    tModel.updateVertexNumbers();

    // Ids 1 to 7 in bucket order, and the lookup hands out the new ids.
    const QVector<kvVertex> tStored = storedVertices(tModel.vertices());
    QCOMPARE(tStored.size(), 7);
    for (int i = 0; i < tStored.size(); ++i) {
        QCOMPARE(tStored.at(i).id(), i + 1);
        QCOMPARE(idOf(tModel, tStored.at(i).position()), i + 1);
    }
    QCOMPARE(idOf(tModel, {10, 10, 10}), 0);
    QCOMPARE(tModel.vertexVector().size(), 36);
}

void tst_model::clearAndSetters()
{
    kvModel tModel("part");
    QCOMPARE(tModel.name(), QString("part"));
    tModel.setFilename("/tmp/part.stl");
    tModel.setName("renamed");
    QCOMPARE(tModel.name(), QString("renamed"));
    addTriangle(tModel, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // Half of a unit right triangle.
    QCOMPARE(tModel.surface(), 0.5);

    QVector<kvTriangle> tTriangles = tModel.triangles();
    tTriangles[0].setShell(4);
    tModel.setTriangles(tTriangles);
    QCOMPARE(tModel.triangles().first().shell(), 4);
    // shells() reworks the facets' shells: the 4 just set reads back as 0 afterwards.
    QCOMPARE(tModel.shells(), 0);
    QCOMPARE(tModel.triangles().first().shell(), 0);

    tModel.clear();
    QVERIFY(tModel.name().isEmpty());
    QCOMPARE(tModel.filename(), QString("/tmp/part.stl"));
    QCOMPARE(tModel.vertices().count(), 0);
    QVERIFY(tModel.triangles().isEmpty());
    QVERIFY(tModel.boundingBox().isEmpty());
    QCOMPARE(tModel.vertexVector().size(), 3); // stream and normals stay
    QCOMPARE(tModel.normals().size(), 3);
    QCOMPARE(tModel.surface(), 0.0);

    // After clear the same corners are new again, numbered from 1.
    addTriangle(tModel, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    QCOMPARE(idOf(tModel, {0, 1, 0}), 3);
    QCOMPARE(tModel.boundingBox().maxPoint(), kvVector3D(1, 1, 0));
}

KV_TEST_MAIN(tst_model)
#include "tst_model.moc"
