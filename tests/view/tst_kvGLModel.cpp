/*
 * Qt Test cases for kvGLModel that check its signals, how land, center and the user translation,
 * rotation and scale place the mesh, whether checkBounds colours the bounding box green or red
 * against a bed size, and the byte layout of its GL buffer. The anonymous helpers build a wavy
 * test mesh, per-corner facet normals and raw byte images for the upload rows to compare against.
 * Each data-driven test has a _data slot whose rows QFETCH reads. Tests share two pieces of state,
 * the view in m_view and the global mapped-upload switch, and cleanup resets both after every
 * test.
 */
#include "kvCountingView.h"
#include "kvGLModel.h"
#include "kvGLModelCenter.h"
#include "kvGLModelMBR.h"
#include "kvTestSupport.h"
#include "kvViewFixtures.h"

#include <QOpenGLBuffer>
#include <QSignalSpy>
#include <cmath>
#include <limits>
#include <memory>

using KvViewTest::boxMesh;
using KvViewTest::cube;

namespace {

// A wavy grid of pSide x pSide cells, two facets each.
kvModel grid(int pSide)
{
    // Each cell (i, j) becomes two facets split along its diagonal from (i, j) to (i+1, j+1), so
    // pSide 2 gives 4 cells, 8 facets and 24 corners; the sine and cosine height tilts
    // neighbouring facets differently, so their normals differ.
    QVector<kvVector3D> tCorners;
    const auto tPoint = [](int i, int j) {
        return kvVector3D(i * 0.5f, j * 0.5f, std::sin(i * 0.1f) * std::cos(j * 0.13f));
    };
    for (int i = 0; i < pSide; ++i) {
        for (int j = 0; j < pSide; ++j) {
            tCorners << tPoint(i, j) << tPoint(i + 1, j) << tPoint(i + 1, j + 1);
            tCorners << tPoint(i, j) << tPoint(i + 1, j + 1) << tPoint(i, j + 1);
        }
    }
    kvModel tModel;
    // addTriangles takes a facet count, hence the corner count divided by three.
    tModel.addTriangles(tCorners.constData(), tCorners.size() / 3);
    return tModel;
}

// Each facet's normal once for each of its corners.
QVector<kvVector3D> facetNormals(const kvModel &pMesh)
{
    // Each facet's normal is repeated three times in triangles() order, giving one entry per
    // corner in the same order as the positions the upload test compares against.
    QVector<kvVector3D> tNormals;
    for (const kvTriangle &tFacet : pMesh.triangles())
        tNormals << tFacet.normal() << tFacet.normal() << tFacet.normal();
    return tNormals;
}

// Raw bytes of the vectors, sizeof(kvVector3D) per element, so the upload test compares bit for
// bit and not within a float tolerance.
QByteArray bitsOf(const QVector<kvVector3D> &pPoints)
{
    return QByteArray(reinterpret_cast<const char *>(pPoints.constData()),
        pPoints.size() * int(sizeof(kvVector3D)));
}

} // namespace

class tst_kvGLModel : public QObject
{
    Q_OBJECT
private:
    // Holds the shown view for the upload test, so that cleanup can destroy it.
    std::unique_ptr<KvViewTest::CountingView> m_view;

private slots:
    // Qt Test runs cleanup after every test function and data row, so mapped uploads, switched off
    // by some upload rows, are turned back on and the view is destroyed before the next one.
    void cleanup()
    {
        kvGLObject::setMappedUploads(true);
        m_view.reset();
    }

    void buildingWithMeshEmitsOnlyAfterSilence()
    {
        // The model announces its mesh once it is built; nothing from its defaults.
        kvGLModel tModel(cube(10));
        // cube(10) yields 36 corners, twelve facets of three; the defaults checked here are the
        // state the spies start from.
        QCOMPARE(tModel.vertices().size(), 36);
        QCOMPARE(tModel.color(), QColor(Qt::blue));
        QCOMPARE(tModel.rotation(), kvVector3D(-90, 0, 0));
        QCOMPARE(tModel.boundingBox()->color(), QColor(Qt::darkGreen));
        QCOMPARE(tModel.modelCenter()->color(), QColor(Qt::red));
        // The spies are attached only after construction, so signals fired while the constructor
        // builds the first mesh are not counted; setModel(cube(5)) must then give exactly one of
        // each.
        QSignalSpy tObject(&tModel, &kvGLModel::ObjectChanged);
        QSignalSpy tVertices(&tModel, &kvGLObject::VerticesChanged);
        tModel.setModel(cube(5));
        QCOMPARE(tVertices.count(), 1);
        QCOMPARE(tObject.count(), 1);
        // The first argument of the first ObjectChanged must be the model itself.
        QCOMPARE(tObject.first().first().value<kvGLObject *>(), &tModel);
    }

    void childChangesReportTheModel()
    {
        kvGLModel tModel;
        // Three changes on the two children, bounding box and model centre, must each reach the
        // model's own ObjectChanged, carrying the model and not the child as the argument.
        QSignalSpy tObject(&tModel, &kvGLModel::ObjectChanged);
        tModel.boundingBox()->setColor(Qt::red);
        tModel.boundingBox()->setLineWidth(3);
        tModel.modelCenter()->setLineWidth(3);
        QCOMPARE(tObject.count(), 3);
        for (const QList<QVariant> &tArguments : tObject)
            QCOMPARE(tArguments.first().value<kvGLObject *>(), &tModel);
    }

    void userTranslationAlwaysEmits()
    {
        kvGLModel tModel;
        QSignalSpy tSpy(&tModel, &kvGLModel::UserTranslationChanged);
        // Setting the value the model already holds still counts as a change: one emission is
        // expected.
        tModel.setUserTranslation(tModel.userTranslation());
        QCOMPARE(tSpy.count(), 1);
    }

    void landOnFloor()
    {
        // Z 0..10 in the mesh becomes the scene's height.
        kvGLModel tModel(boxMesh(kvVector3D(0, 0, 0), kvVector3D(10, 10, 10)));
        // A nonzero user translation is set before land so the test can see land clear it; the
        // spies start after it so only land's own emissions are counted.
        tModel.setUserTranslation(kvVector3D(4, 5, 6));
        QSignalSpy tUser(&tModel, &kvGLModel::UserTranslationChanged);
        QSignalSpy tTranslation(&tModel, &kvGLObject::TranslationChanged);
        // Under the base -90 turn about X, mesh Z 0..10 becomes scene Y 0..10, so landing at -100
        // needs translation y -100 and gives a placed box from -100 to -90 in Y.
        tModel.land(-100);
        QCOMPARE(tModel.translation().y(), -100.0f);
        QCOMPARE(tModel.userTranslation(), kvVector3D(0, 0, 0));
        QCOMPARE(tUser.count(), 1);
        QCOMPARE(tTranslation.count(), 1);
        QCOMPARE(tModel.placedBox().minPoint().y(), -100.0f);
        QCOMPARE(tModel.placedBox().maxPoint().y(), -90.0f);
    }

    void landScaledAndTurned()
    {
        kvGLModel tModel(boxMesh(kvVector3D(0, 0, 5), kvVector3D(10, 10, 15)));
        tModel.setScale(2);
        // Mesh Z 5..15 scaled by 2 is scene Y 10..30, so the translation that puts the bottom at
        // -50 is -50 - 10 = -60.
        tModel.land(-50);
        QCOMPARE(tModel.translation().y(), -60.0f);
        tModel.setUserRotation(kvVector3D(90, 0, 0)); // mesh Y becomes the height
        // After the turn the height is mesh Y 0..10, scaled to 0..20, so landing again gives
        // -50..-30.
        tModel.land(-50);
        QCOMPARE(tModel.placedBox().minPoint().y(), -50.0f);
        QCOMPARE(tModel.placedBox().maxPoint().y(), -30.0f);
    }

    void centerOverOrigin()
    {
        kvGLModel tModel(boxMesh(kvVector3D(20, 5, 0), kvVector3D(40, 15, 3)));
        tModel.land(-100);
        tModel.setUserTranslation(kvVector3D(7, 7, 7));
        QSignalSpy tUser(&tModel, &kvGLModel::UserTranslationChanged);
        // Mesh X 20..40 centres at 30, and mesh Y 5..15 becomes scene Z -15..-5, centred at -10,
        // so center sets translation x -30 and z 10 and keeps the landed y of -100; the mesh's
        // height of 0..3 gives -100..-97.
        tModel.center();
        QCOMPARE(tModel.translation(), kvVector3D(-30, -100, 10));
        QCOMPARE(tModel.userTranslation(), kvVector3D(0, 0, 0));
        QCOMPARE(tUser.count(), 1);
        const kvBoundingBox tBox = tModel.placedBox();
        QCOMPARE(tBox.minPoint(), kvVector3D(-10, -100, -5));
        QCOMPARE(tBox.maxPoint(), kvVector3D(10, -97, 5));
    }

    void placedBoxMatchesTheMeshUnderTheCurrentMatrix_data()
    {
        QTest::addColumn<QVector3D>("translation");
        QTest::addColumn<QVector3D>("userTranslation");
        QTest::addColumn<QVector3D>("userRotation");
        QTest::addColumn<float>("scale");
        QTest::newRow("base") << QVector3D() << QVector3D() << QVector3D() << 1.0f;
        QTest::newRow("dragged") << QVector3D(-3.3f, -100, 7.1f) << QVector3D(13, 2, -9)
                                 << QVector3D() << 1.0f;
        QTest::newRow("turned and scaled")
            << QVector3D(1.7f, -99.9f, 0.3f) << QVector3D(0.1f, 0, 0.7f) << QVector3D(12, 33, 71)
            << 1.37f;
        QTest::newRow("flat") << QVector3D(0, 0, 0) << QVector3D(1e-3f, 0, 0) << QVector3D(90, 0, 0)
                              << 1.0f;
    }
    void placedBoxMatchesTheMeshUnderTheCurrentMatrix()
    {
        QFETCH(QVector3D, translation);
        QFETCH(QVector3D, userTranslation);
        QFETCH(QVector3D, userRotation);
        QFETCH(float, scale);
        kvGLModel tModel(boxMesh(kvVector3D(-3.1f, 0.7f, 2.9f), kvVector3D(17.3f, 9.9f, 31.7f)));
        // Asking for the placed box before any change stores a result for the old placement, so
        // the comparison below fails if any of the four setters leaves that stale value in place.
        tModel.placedBox(); // fill the cache with another placement first
        tModel.setTranslation(translation);
        tModel.setUserTranslation(userTranslation);
        tModel.setUserRotation(userRotation);
        tModel.setScale(scale);
        // The reference box comes straight from the mesh and currentMatrix, independent of
        // whatever placedBox keeps.
        const kvBoundingBox tDirect = tModel.model().boudningBoxFromMatrix(tModel.currentMatrix());
        const kvBoundingBox tPlaced = tModel.placedBox();
        QCOMPARE(tPlaced.minPoint(), tDirect.minPoint());
        QCOMPARE(tPlaced.maxPoint(), tDirect.maxPoint());
        // Exact, not fuzzy: the colour decision must not depend on the cache.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(tPlaced.minPoint()[i] == tDirect.minPoint()[i]);
            QVERIFY(tPlaced.maxPoint()[i] == tDirect.maxPoint()[i]);
        }
    }

    void currentMatrixMapsLikeThePaint()
    {
        kvGLModel tModel;
        tModel.setTranslation(kvVector3D(1, 2, 3));
        tModel.setUserTranslation(kvVector3D(10, 0, 0));
        tModel.setScale(2);
        // Base rotation -90 about X: mesh (x, y, z) goes to (x, z, -y), then scaled and moved.
        const QVector3D tPoint = tModel.currentMatrix().map(QVector3D(1, 2, 3));
        QVERIFY((tPoint - QVector3D(13, 8, -1)).length() < 1e-5f);
    }

    void bounds_data()
    {
        QTest::addColumn<float>("size");
        QTest::addColumn<QVector3D>("drag");
        QTest::addColumn<float>("turn");
        QTest::addColumn<QColor>("color");
        // The rows read cube(size) as a cube size across, landed at -100 and centred, against a
        // 200 bed: a 20 cube dragged 90 ends at x 100 and still fits, 90.01 passes the face,
        // raising by 180.01 puts the top at 100.01 and lowering by 0.01 the bottom at -100.01. A
        // 200 cube fits exactly, so the edges count as inside; 190 turned 45 is about 268.7 across
        // its diagonal.
        const QColor tGreen = Qt::darkGreen, tRed = Qt::red;
        QTest::newRow("small cube") << 20.0f << QVector3D() << 0.0f << tGreen;
        QTest::newRow("on the face") << 20.0f << QVector3D(90, 0, 0) << 0.0f << tGreen;
        QTest::newRow("0.01 beyond the face") << 20.0f << QVector3D(90.01f, 0, 0) << 0.0f << tRed;
        QTest::newRow("through the top") << 20.0f << QVector3D(0, 180.01f, 0) << 0.0f << tRed;
        QTest::newRow("below the floor") << 20.0f << QVector3D(0, -0.01f, 0) << 0.0f << tRed;
        QTest::newRow("whole bed") << 200.0f << QVector3D() << 0.0f << tGreen;
        QTest::newRow("190 mm straight") << 190.0f << QVector3D() << 0.0f << tGreen;
        QTest::newRow("190 mm turned 45") << 190.0f << QVector3D() << 45.0f << tRed;
        QTest::newRow("too large") << 250.0f << QVector3D() << 0.0f << tRed;
    }
    void bounds()
    {
        QFETCH(float, size);
        QFETCH(QVector3D, drag);
        QFETCH(float, turn);
        QFETCH(QColor, color);
        kvGLModel tModel(cube(size));
        tModel.setUserRotation(kvVector3D(0, 0, turn));
        tModel.land(-100);
        tModel.center();
        tModel.setUserTranslation(drag);
        // No paint happened: the check must use the placement as it is now.
        tModel.checkBounds(kvVector3D(200, 200, 200));
        QCOMPARE(tModel.boundingBox()->color(), color);
    }

    void boundsFollowEveryChangeWithoutAPaint()
    {
        kvGLModel tModel(cube(20));
        tModel.land(-100);
        tModel.center();
        tModel.checkBounds(kvVector3D(200, 200, 200));
        QCOMPARE(tModel.boundingBox()->color(), QColor(Qt::darkGreen));
        // At scale 20 the 20 cube is 400 across, twice the bed, so it must turn red; returning to
        // 1 must bring green back, showing each check sees the latest scale.
        tModel.setScale(20);
        tModel.checkBounds(kvVector3D(200, 200, 200));
        QCOMPARE(tModel.boundingBox()->color(), QColor(Qt::red));
        tModel.setScale(1);
        tModel.checkBounds(kvVector3D(200, 200, 200));
        QCOMPARE(tModel.boundingBox()->color(), QColor(Qt::darkGreen));
    }

    void placementTurnsInOrder_data()
    {
        QTest::addColumn<QVector3D>("userRotation");
        QTest::addColumn<QVector3D>("size");
        // A 10 x 20 x 40 mesh (Z up) is scaled, turned about Z, then Y, then X (the base
        // -90 included), worked out by hand for quarter turns.
        QTest::newRow("none") << QVector3D(0, 0, 0) << QVector3D(10, 40, 20);
        QTest::newRow("about Y") << QVector3D(0, 90, 0) << QVector3D(40, 10, 20);
        QTest::newRow("about Z") << QVector3D(0, 0, 90) << QVector3D(20, 40, 10);
        QTest::newRow("about X and Y") << QVector3D(90, 90, 0) << QVector3D(40, 20, 10);
    }
    void placementTurnsInOrder()
    {
        QFETCH(QVector3D, userRotation);
        QFETCH(QVector3D, size);
        // Worked for the first row: with no user turn only the base -90 about X acts, swapping the
        // 20 and 40 extents, so 10 x 20 x 40 is placed as 10 x 40 x 20.
        kvGLModel tModel(boxMesh(kvVector3D(0, 0, 0), kvVector3D(10, 20, 40)));
        tModel.setUserRotation(userRotation);
        const kvBoundingBox tBox = tModel.placedBox();
        const QVector3D tSize = tBox.maxPoint() - tBox.minPoint();
        // The message prints the measured size so a wrong turn order shows which extents moved;
        // the 1e-3 tolerance absorbs rounding in the quarter-turn sines and cosines.
        QVERIFY2((tSize - size).length() < 1e-3f,
            qPrintable(QString("%1 %2 %3").arg(tSize.x()).arg(tSize.y()).arg(tSize.z())));
    }

    void unusableScaleIsRefused_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("zero") << 0.0f;
        QTest::newRow("negative") << -2.0f;
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity();
    }
    void unusableScaleIsRefused()
    {
        QFETCH(float, scale);
        kvGLModel tModel(cube(20));
        // A valid 1.5 is set first so the test can see the bad value leave it untouched and emit
        // nothing; the 20 cube at 1.5 is 30 across and still fits the 200 bed.
        tModel.setScale(1.5f);
        QSignalSpy tChanged(&tModel, &kvGLModel::ScaleChanged);
        tModel.setScale(scale);
        QCOMPARE(tModel.scale(), 1.5f);
        QCOMPARE(tChanged.count(), 0);
        tModel.land(-100);
        tModel.center();
        tModel.checkBounds(kvVector3D(200, 200, 200));
        QCOMPARE(tModel.boundingBox()->color(), QColor(Qt::darkGreen));
    }

    void notANumberDoesNotFit_data()
    {
        const float tNaN = std::numeric_limits<float>::quiet_NaN();
        const float tInf = std::numeric_limits<float>::infinity();
        QTest::addColumn<QVector3D>("corner");
        QTest::addColumn<QVector3D>("bed");
        QTest::newRow("bed width not a number") << QVector3D(1, 1, 1) << QVector3D(tNaN, 200, 200);
        QTest::newRow("infinite bed") << QVector3D(1, 1, 1) << QVector3D(200, tInf, 200);
    }
    void notANumberDoesNotFit()
    {
        QFETCH(QVector3D, corner);
        QFETCH(QVector3D, bed);
        kvBoundingBox tBox;
        tBox.add(kvVector3D(0, 0, 0));
        tBox.add(kvVector3D(corner));
        // Checked both through the static fitsInside, with a box from the origin to (1, 1, 1) that
        // fits any 200 bed, and through checkBounds on a landed model.
        QVERIFY(!kvGLModel::fitsInside(tBox, bed));
        kvGLModel tModel(cube(20));
        tModel.land(-100);
        tModel.checkBounds(bed);
        QCOMPARE(tModel.boundingBox()->color(), QColor(Qt::red));
    }

    void overflowingScaleDoesNotFit()
    {
        kvGLModel tModel(cube(20));
        // The cube's corners at 10 times 1e38 exceed the largest float, about 3.4e38, so the
        // placed coordinates overflow and the model must be reported as not fitting.
        tModel.setScale(1e38f);
        tModel.checkBounds(kvVector3D(200, 200, 200));
        QCOMPARE(tModel.boundingBox()->color(), QColor(Qt::red));
    }

    void emptyMesh()
    {
        // An empty mesh must survive land, center and checkBounds, count as fitting, and keep an
        // empty placed box and no vertices.
        kvGLModel tModel(kvModel {});
        tModel.land(-100);
        tModel.center();
        tModel.checkBounds(kvVector3D(200, 200, 200));
        QCOMPARE(tModel.boundingBox()->color(), QColor(Qt::darkGreen));
        QVERIFY(tModel.placedBox().isEmpty());
        QVERIFY(tModel.vertices().isEmpty());
    }

    void uploadHoldsPositionsThenNormals_data()
    {
        QTest::addColumn<kvModel>("mesh");
        QTest::addColumn<QVector<kvVector3D>>("normals");
        QTest::addColumn<bool>("mapped");
        // Three facets in the z = 0 plane whose set normals, (0, i+2, 7), are not their geometric
        // ones; facetNormals reads these same values back through normal() to build the expected
        // data.
        kvModel tOwnNormals;
        for (int i = 0; i < 3; ++i) {
            kvTriangle tFacet;
            tFacet.addVertex(kvVertex(float(i), 0, 0));
            tFacet.addVertex(kvVertex(float(i) + 1, 0, 0));
            tFacet.addVertex(kvVertex(float(i), 1, 0));
            tFacet.setNormal(kvVector3D(0, float(i) + 2, 7)); // kept as it is
            tOwnNormals.addTriangle(tFacet);
        }
        // cube(10) has 36 corners but only 20 normals are set, so the expected normal part is
        // those 20 followed by 16 padded entries.
        kvModel tFewerNormals = cube(10);
        const QVector<kvVector3D> tSet(20, kvVector3D(1, 2, 3));
        tFewerNormals.setNormals(tSet);
        const kvModel tSphere = KvViewTest::sphere(40);
        // 1,200,000 corners: the normals are computed side by side.
        const kvModel tLarge = grid(448);
        // 2 x 300,000 vectors: three parts, the positions ending inside the second.
        const kvModel tParts = grid(224);
        QTest::newRow("normals of the corners") << tSphere << facetNormals(tSphere) << true;
        QTest::newRow("normals of its own") << tOwnNormals << facetNormals(tOwnNormals) << true;
        QTest::newRow("fewer normals than corners") << tFewerNormals << tSet << true;
        QTest::newRow("shared out among the cores") << tLarge << facetNormals(tLarge) << true;
        // Rows with mapped false switch mapped uploads off; the sphere and own-normal meshes
        // appear both ways, so both paths must yield the same bytes.
        QTest::newRow("part by part") << tSphere << facetNormals(tSphere) << false;
        QTest::newRow("part by part, own normals")
            << tOwnNormals << facetNormals(tOwnNormals) << false;
        QTest::newRow("several parts") << tParts << facetNormals(tParts) << false;
    }

    void uploadHoldsPositionsThenNormals()
    {
        // The buffer holds every corner, then a normal for each: those of the mesh, and zero
        // past them, as one array of positions and one of normals would.
        QFETCH(kvModel, mesh);
        QFETCH(QVector<kvVector3D>, normals);
        QFETCH(bool, mapped);
        // The view is kept in m_view so cleanup can destroy it; a null result fails the row.
        KvViewTest::CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        // Set before the model is built, so its upload uses the chosen path.
        kvGLObject::setMappedUploads(mapped);
        // The context is made current before the model exists and before its buffer is bound and
        // read, since QOpenGLBuffer calls act on the current context.
        tView->makeCurrent();
        kvGLModel tModel(mesh);
        QVector<kvVector3D> tNormals = normals;
        // Resizing the expected normals to the corner count pads short sets, as in the 20-of-36
        // row, and makes the normal part as long as the positions.
        tNormals.resize(mesh.vertexVector().size());
        const QByteArray tWanted = bitsOf(mesh.vertexVector()) + bitsOf(tNormals);
        QOpenGLBuffer tBuffer = tModel.buffer();
        QVERIFY(tBuffer.isCreated());
        QVERIFY(tBuffer.bind());
        // The size is compared first, so a wrong length fails with both numbers shown before the
        // byte comparison.
        QCOMPARE(tBuffer.size(), tWanted.size());
        QByteArray tGot(tWanted.size(), '\0');
        QVERIFY(tBuffer.read(0, tGot.data(), tGot.size()));
        tBuffer.release();
        QCOMPARE(tGot.size(), tWanted.size());
        QVERIFY(tGot == tWanted);
        // A GL error raised while creating, binding or reading the buffer fails the row even when
        // the bytes matched.
        QCOMPARE(tView->getErrorFromGL(), QString("No error"));
    }
};

KV_TEST_MAIN(tst_kvGLModel)
#include "tst_kvGLModel.moc"
