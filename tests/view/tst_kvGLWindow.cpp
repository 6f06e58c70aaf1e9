/*
 * Drives the OpenGL view widget through its public calls and through synthetic mouse, wheel and
 * key events, then checks camera angles, part placement, repaint counts and rendered pixels. The
 * helpers in the anonymous namespace send Qt input events synchronously, project scene points to
 * widget pixels and count pixels of a given colour inside a rectangle. Most tests get their view
 * from KvViewTest::shownView, which stores it in m_view, and cleanup destroys it after each test,
 * so each test starts from a fresh view. Tests that count frames call resetCount just before the
 * action under test and then read the counting view's paints and maxDepth. Tests that read pixels
 * turn automatic buffer swapping off before drawing and grabbing the frame.
 */
#include "kvCountingView.h"
#include "kvGLCamera.h"
#include "kvGLLightSource.h"
#include "kvGLModel.h"
#include "kvGLModelMBR.h"
#include "kvGLOrigin.h"
#include "kvGLPrinterArea.h"
#include "kvGLPrinterBed.h"
#include "kvGLRulers.h"
#include "kvGLRulersShade.h"
#include "kvGLViewMath.h"
#include "kvTestSupport.h"
#include "kvViewFixtures.h"

#include <QGLShaderProgram>
#include <QSignalSpy>
#include <QWindow>
#include <limits>
#include <memory>

using namespace Kv::Defines;
using KvViewTest::CountingView;
using KvViewTest::cube;

namespace {
// Builds a move event with no triggering button but with pButtons held, as during a drag, and
// delivers it with sendEvent, so the view has handled it before the caller reads any state.
void sendMove(QWidget *pWidget, QPoint pPosition, Qt::MouseButtons pButtons)
{
    // The global position comes from mapToGlobal, so the local and global coordinates of the event
    // describe the same point.
    QMouseEvent tEvent(QEvent::MouseMove, pPosition, pWidget->mapToGlobal(pPosition), Qt::NoButton,
        pButtons, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &tEvent);
}

// Sends a press whose button is both the cause of the event and the only button held.
void sendPress(QWidget *pWidget, QPoint pPosition, Qt::MouseButton pButton)
{
    // Same local and global pairing as in sendMove.
    QMouseEvent tEvent(QEvent::MouseButtonPress, pPosition, pWidget->mapToGlobal(pPosition),
        pButton, pButton, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &tEvent);
}

// Sends a wheel event at a fixed spot; in Qt's angle delta one usual mouse notch is 120, so
// QPoint(0, 120) is one notch forward and QPoint(120, 0) one notch sideways.
void sendWheel(QWidget *pWidget, QPoint pAngleDelta)
{
    // The position is arbitrary; the tests only depend on the delta.
    const QPoint tPosition(10, 10);
    // The pixel delta is left empty, so only the angle delta carries the step.
    QWheelEvent tEvent(tPosition, pWidget->mapToGlobal(tPosition), QPoint(), pAngleDelta,
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pWidget, &tEvent);
}

// Where a scene point lands in the widget (top-left origin).
QPoint widgetPoint(kvGLWindow *pView, QVector3D pPoint)
{
    // The viewport covers the whole widget, matching what the view draws into.
    const QRect tViewport(0, 0, pView->width(), pView->height());
    const QVector3D tWindow
        = pPoint.project(pView->camera()->matrix(), pView->projection(), tViewport);
    // Flips y to a top-left origin: with a height of 300, window y 0 becomes widget row 299. The
    // coordinates are truncated to whole pixels.
    return QPoint(int(tWindow.x()), pView->height() - 1 - int(tWindow.y()));
}

// A scene object whose upload a test can drive directly.
class UploadProbe : public kvGLObject
{
public:
    using kvGLObject::drawCount;
    using kvGLObject::Reserve;
    using kvGLObject::uploadBuffer;
};

// Counts the pixels in pRegion for which pTest is true; returns 0 when the region lies wholly
// outside the image.
int countPixels(const QImage &pImage, QRect pRegion, bool (*pTest)(QRgb))
{
    int tCount = 0;
    // Clipping to the image first keeps pixel() from being asked for coordinates outside the image
    // when a projected box runs off the widget.
    const QRect tRegion = pRegion.intersected(pImage.rect());
    // QRect bottom() and right() are inclusive, hence the <= bounds.
    for (int y = tRegion.top(); y <= tRegion.bottom(); ++y)
        for (int x = tRegion.left(); x <= tRegion.right(); ++x)
            tCount += pTest(pImage.pixel(x, y)) ? 1 : 0;
    return tCount;
}

// The pixels the corners of pBox land on, and a margin of pMargin around them.
QRect regionOf(kvGLWindow *pView, const kvBoundingBox &pBox, int pMargin)
{
    // A default QRect is null, and uniting a null rect with another yields the other, so the first
    // corner starts the region.
    QRect tRegion;
    for (const kvVector3D &tCorner : pBox.box())
        tRegion = tRegion.united(QRect(widgetPoint(pView, QVector3D(tCorner)), QSize(1, 1)));
    // Grows the region by pMargin on every side: a margin of 2 adds 4 pixels to both width and
    // height, taking in box edges that fall just outside the projected corners.
    return tRegion.adjusted(-pMargin, -pMargin, pMargin, pMargin);
}

// True for colours within 30 of Qt::darkGreen (0, 128, 0) in each channel, the colour a box that
// fits on the plate has in these tests.
bool isBoxGreen(QRgb pPixel)
{
    return qRed(pPixel) < 30 && qAbs(qGreen(pPixel) - 128) < 30 && qBlue(pPixel) < 30;
}

// True for near pure red, the colour of a box that does not fit.
bool isBoxRed(QRgb pPixel)
{
    return qRed(pPixel) > 220 && qGreen(pPixel) < 30 && qBlue(pPixel) < 30;
}
} // namespace

// Test class run by Qt Test; each private slot is a test, and a slot ending in _data supplies the
// rows for the slot of the same name.
class tst_kvGLWindow : public QObject
{
    Q_OBJECT
private:
    // Owns the view under test; reset in cleanup so no GL state carries over between tests or data
    // rows.
    std::unique_ptr<CountingView> m_view;
    // Frames a test adds here are kept only if that test fails, through keepIfFailed in cleanup.
    KvTest::Screenshots m_screenshots;

private slots:
    // Qt Test calls this after every test function and every data row.
    void cleanup()
    {
        // Runs before the view is destroyed, while the outcome of the test is still known.
        m_screenshots.keepIfFailed();
        m_view.reset();
    }

    // Works on a plain view that is never shown, so these defaults hold before any GL context
    // exists.
    void constructionDefaults()
    {
        kvGLWindow tView;
        QCOMPARE(tView.bedSize(), kvVector3D(200, 200, 200));
        QCOMPARE(tView.rotationType(), GLRotationTypeView);
        QCOMPARE(tView.backgroundColor(), QColor(Qt::white));
        QCOMPARE(tView.camera()->projectionType(), GLProjectionTypePerspective);
        QCOMPARE(tView.focusPolicy(), Qt::StrongFocus);
        QVERIFY(tView.hasMouseTracking());
        // The printer bed starts with 80 vertices; bedSizeIsStoredInSceneAxes checks that a new
        // bed size keeps this count.
        QCOMPARE(tView.printerBed()->vertices().size(), 80);
    }

    void initializesTheScene()
    {
        // Once shown, the view has a GL context, so shader programs and buffers can exist.
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        QVERIFY(!tView->glVersion().isEmpty());
        QVERIFY(!tView->glslVersion().isEmpty());
        // Showing the view must not paint from inside a paint.
        QVERIFY(tView->maxDepth <= 1);
        // Each built-in scene object needs a linked program and a created buffer; the class name
        // in the failure message tells which object failed.
        for (kvGLObject *tObject :
            std::initializer_list<kvGLObject *> {tView->printerArea(), tView->printerBed(),
                tView->rulersX(), tView->rulerXShade(), tView->lightSource(), tView->origin()}) {
            QVERIFY(tObject->program());
            QVERIFY2(tObject->program()->isLinked(), tObject->metaObject()->className());
            QVERIFY(tObject->buffer().isCreated());
        }
        QCOMPARE(tView->rulerXShade()->color(), QColor(Qt::red));
        QCOMPARE(tView->rulerYShade()->color(), QColor(Qt::green));
        QCOMPARE(tView->rulerZShade()->color(), QColor(Qt::blue));
        QCOMPARE(tView->rulersY()->vertices().size(), 402);
        // Draws one frame and then requires the GL error query to report nothing.
        tView->updateGL();
        QCOMPARE(tView->getErrorFromGL(), QString("No error"));
    }

    void reserveOnceKeepsItsStorage()
    {
        // Checks that a buffer reserved once keeps the same size when its contents are rebuilt.
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        // GL buffer calls need the view's context to be current.
        tView->makeCurrent();
        // A QOpenGLBuffer copy refers to the same GL buffer object, so this copy sees what the
        // shade uploads later.
        QOpenGLBuffer tBuffer = tView->rulerXShade()->buffer();
        // QOpenGLBuffer::size reads the size of the buffer bound in the current context, hence the
        // bind before each query.
        tBuffer.bind();
        // 112 bytes: four entries of 12 bytes plus four of 16.
        QCOMPARE(tBuffer.size(), 4 * 12 + 4 * 16);
        // Rebuilding the shade for every coordinate must reuse the reserved storage, so the size
        // stays 112.
        tView->rulerXShade()->setCoordinate(CoordinateAll);
        tBuffer.bind();
        QCOMPARE(tBuffer.size(), 4 * 12 + 4 * 16);
        tBuffer.release();
    }

    void oversizedUploadLeavesNothingToDraw()
    {
        // Checks that an upload that cannot fit leaves the object drawing nothing instead of a
        // stale count.
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->makeCurrent();
        // The probe exposes the protected upload call and draw count of kvGLObject.
        UploadProbe tProbe;
        const QVector<kvVector3D> tColors(24, kvVector3D(1, 0, 0));
        // The vertices come from the corners of a default bounding box.
        tProbe.setVertices(kvBoundingBox().box());
        // A normal upload of 24 colour entries succeeds and sets the draw count to 24.
        QVERIFY(tProbe.uploadBuffer(UploadProbe::Reserve::EveryTime, tColors.constData(),
            tColors.size() * int(sizeof(kvVector3D))));
        QCOMPARE(tProbe.drawCount(), 24);
        // Positions and second array together beyond what one GL buffer size can say.
        QVERIFY(!tProbe.uploadBuffer(UploadProbe::Reserve::EveryTime, tColors.constData(),
            std::numeric_limits<int>::max() - 100));
        // After the failed upload the draw count drops to 0, so no later paint reads the old
        // buffer with a size that no longer matches.
        QCOMPARE(tProbe.drawCount(), 0);
        // The failure must be found before any GL call, so no GL error is left behind.
        QCOMPARE(tView->getErrorFromGL(), QString("No error"));
    }

    // Each row gives an action code, decoded by the switch in repaintRule, and the number of
    // frames that action must draw.
    void repaintRule_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("paints");
        // The view already uses view rotation, as constructionDefaults shows, so setting it again
        // draws nothing.
        QTest::newRow("rotation type") << 0 << 0;
        QTest::newRow("camera distance") << 1 << 1;
        QTest::newRow("background colour") << 2 << 1;
        QTest::newRow("wheel notch") << 3 << 1;
        QTest::newRow("horizontal wheel") << 4 << 0;
        QTest::newRow("arrow up") << 5 << 1;
        QTest::newRow("other key") << 6 << 0;
        // A camera reset is the only action here that draws more than one frame: four.
        QTest::newRow("camera reset") << 7 << 4;
        // Setting an empty list of light colours draws nothing.
        QTest::newRow("light colours") << 8 << 0;
        QTest::newRow("model reflectivity") << 9 << 1;
    }
    void repaintRule()
    {
        QFETCH(int, action);
        QFETCH(int, paints);
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        // A part is inserted so the model reflectivity row has a model to change.
        tView->insertModel(0, cube(20));
        // Processes pending events, so frames caused by the insertion are drawn before the count
        // is reset.
        QTest::qWait(10);
        tView->resetCount();
        switch (action) {
        case 0:
            tView->setRotationType(GLRotationTypeView);
            break;
        case 1:
            tView->camera()->setDistance(5);
            break;
        case 2:
            tView->setBackgroundColor(Qt::gray);
            break;
        case 3:
            sendWheel(tView, QPoint(0, 120));
            break;
        case 4:
            sendWheel(tView, QPoint(120, 0));
            break;
        case 5:
            QTest::keyClick(tView, Qt::Key_Up);
            break;
        case 6:
            QTest::keyClick(tView, Qt::Key_A);
            break;
        case 7:
            tView->camera()->reset();
            break;
        case 8:
            // An empty list of vertex colours.
            tView->lightSource()->setVertexColor({});
            break;
        default:
            // Row 9, model reflectivity, is the only code left for the default branch.
            tView->glModels().first()->setDiffuseReflectivityColor(0.3f);
            break;
        }
        QCOMPARE(tView->paints, paints);
        // Whenever something is drawn, no paint may run inside another paint.
        QCOMPARE(tView->maxDepth, paints > 0 ? 1 : 0);
    }

    // The bounds check changes the box colour while a frame is being drawn; that change must not
    // request another frame.
    void boundsColourInsidePaintDoesNotRepaint()
    {
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(20));
        kvGLModel *tModel = tView->glModels().first();
        // A 20 mm cube fits the default 200 mm bed, so its box starts dark green.
        QCOMPARE(tModel->boundingBox()->color(), QColor(Qt::darkGreen));
        QSignalSpy tObject(tModel, &kvGLModel::ObjectChanged);
        tView->resetCount();
        // Scale 20 turns the 20 mm cube into a 400 mm one, larger than the 200 mm bed, so the
        // check inside the paint turns the box red.
        tModel->setScale(20); // one repaint; the paint turns the box red
        QCOMPARE(tView->paints, 1);
        QCOMPARE(tView->maxDepth, 1);
        // The change must still be reported through ObjectChanged at least once.
        QVERIFY(tObject.count() >= 1);
        QCOMPARE(tModel->boundingBox()->color(), QColor(Qt::red));
    }

    void modelInsertedBeforeTheContextIsDrawn()
    {
        // The view is built but not shown, so no GL context exists yet.
        m_view = std::make_unique<CountingView>();
        m_view->insertModel(0, cube(60));
        kvGLModel *tModel = m_view->glModels().first();
        // With no context the model's buffer cannot be created yet.
        QVERIFY(!tModel->buffer().isCreated());
        // Showing the view must upload the model that was waiting for a context.
        QVERIFY(KvViewTest::showAndWait(m_view.get()));
        QVERIFY(tModel->buffer().isCreated());
        m_view->setAutoBufferSwap(false);
        m_view->updateGL();
        const QImage tImage = m_view->grabFrameBuffer();
        // The centre of the front face: the 60 mm cube stands on the floor at -100, so its centre
        // is at height -70 and its front face at z 30.
        const QPoint tCentre = widgetPoint(m_view.get(), QVector3D(0, -70, 30));
        // The default background is white, so any other colour there means the model was drawn.
        QVERIFY(tImage.pixel(tCentre) != qRgb(255, 255, 255));
    }

    void replaceDeletesTheOldModelFirst()
    {
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        // With no model at index 0, replace only inserts.
        tView->replaceModel(0, cube(10)); // nothing shown: just inserts
        QCOMPARE(tView->glModels().size(), 1);
        QPointer<kvGLModel> tOld = tView->glModels().first();
        int tModelsAlive = -1;
        // Counts the view's model children at the moment the old model is destroyed; 0 proves it
        // was deleted before the new one was added.
        connect(tOld.data(), &QObject::destroyed, this,
            [&] { tModelsAlive = tView->findChildren<kvGLModel *>().size(); });
        tView->replaceModel(0, cube(30));
        // QPointer turns null once the old model is deleted.
        QVERIFY(tOld.isNull());
        QCOMPARE(tModelsAlive, 0);
        QCOMPARE(tView->glModels().size(), 1);
        // The model data's own box, before placement, reaches x 30 for the 30 mm cube.
        QCOMPARE(tView->glModels().first()->model().boundingBox().maxPoint().x(), 30.0f);
    }

    void listOperationsOutOfRange()
    {
        // Checks that calls naming an index that does not exist, and placement calls on an empty
        // view, change nothing and draw nothing.
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->resetCount();
        tView->removeModel(0);
        tView->removeModel(-1);
        // Insertion at -1, and at 1 on an empty list, is outside 0..size, so nothing is added.
        tView->insertModel(-1, cube(10));
        tView->insertModel(1, cube(10));
        tView->centerModel();
        tView->landModel(true);
        tView->checkBounds();
        QVERIFY(tView->glModels().isEmpty());
        // None of the ignored calls above may draw a frame.
        QCOMPARE(tView->paints, 0);
        tView->addModel(cube(10));
        QCOMPARE(tView->glModels().size(), 1);
        // Index 3 with one model is out of range and is ignored.
        tView->removeModel(3);
        QCOMPARE(tView->glModels().size(), 1);
        tView->removeModel(0);
        QVERIFY(tView->glModels().isEmpty());
    }

    void insertLandsAndCentres()
    {
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        // The box spans x 20..40, so its centre is at x 30.
        tView->insertModel(0, KvViewTest::boxMesh(kvVector3D(20, 5, 0), kvVector3D(40, 15, 10)));
        kvGLModel *tModel = tView->glModels().first();
        // x -30 moves the centre from 30 to 0; y -100 puts the base on the floor, half the default
        // 200 mm bed height below the centre.
        QCOMPARE(tModel->translation(), kvVector3D(-30, -100, 10));
        // Inserting and placing must not nest paints.
        QVERIFY(tView->maxDepth <= 1);
        // The shades show the part's extent: x -10..10, depth -5..5, height -100..-90.
        QCOMPARE(tView->rulerXShade()->vertices().at(0).x(), 10.0f);
        QCOMPARE(tView->rulerXShade()->vertices().at(1).x(), -10.0f);
        QCOMPARE(tView->rulerZShade()->vertices().at(0).y(), -90.0f);
        QCOMPARE(tView->rulerZShade()->vertices().at(1).y(), -100.0f);
    }

    void userRotationLandsAgain()
    {
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        // A box 10 wide, 40 deep and 10 tall in mesh coordinates.
        tView->insertModel(0, KvViewTest::boxMesh(kvVector3D(0, 0, 0), kvVector3D(10, 40, 10)));
        kvGLModel *tModel = tView->glModels().first();
        // The user translation is set first so the test can show that a rotation clears it.
        tModel->setUserTranslation(kvVector3D(5, 5, 5));
        tModel->setUserRotation(kvVector3D(90, 0, 0));
        // Setting a user rotation resets the user translation to zero.
        QCOMPARE(tModel->userTranslation(), kvVector3D(0, 0, 0));
        // After the 90 degree turn the 40 mm side stands upright and the part is landed again: it
        // spans -100 to -60.
        QCOMPARE(tModel->placedBox().minPoint().y(), -100.0f);
        QCOMPARE(tModel->placedBox().maxPoint().y(), -60.0f);
    }

    void bedSizeIsStoredInSceneAxes()
    {
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(10));
        // The input's second and third components trade places in storage: (150, 150, 100) is kept
        // as (150, 100, 150), with the height second.
        tView->setBedSize(kvVector3D(150, 150, 100));
        QCOMPARE(tView->bedSize(), kvVector3D(150, 100, 150));
        QCOMPARE(tView->printerBed()->vertices().size(), 80);
        QCOMPARE(tView->printerArea()->dimensions(), kvVector3D(150, 100, 150));
        // The part stands on the new floor at once; its box and strips follow it.
        kvGLModel *tModel = tView->glModels().first();
        // The new bed is 100 high, so the floor lies at -50 and the part is landed on it.
        QCOMPARE(tModel->placedBox().minPoint().y(), -50.0f);
        // A 10 mm cube still fits, so its box stays dark green.
        QCOMPARE(tModel->boundingBox()->color(), QColor(Qt::darkGreen));
        // The x shade stays at the cube's ±5 mm extent.
        QCOMPARE(tView->rulerXShade()->vertices().at(0).x(), 5.0f);
        QCOMPARE(tView->rulerXShade()->vertices().at(1).x(), -5.0f);
        // The bottom of the height strip moves with the floor to -50.
        QCOMPARE(tView->rulerZShade()->vertices().at(1).y(), -50.0f);
    }

    // Each row gives a new bed size, a cube edge, and whether the cube must fit after the change.
    void bedChangeKeepsThePartOnThePlate_data()
    {
        QTest::addColumn<kvVector3D>("bed");
        QTest::addColumn<float>("edge");
        QTest::addColumn<bool>("fits");
        // A 60 mm cube centred 60 mm off would reach 90 mm, past the 75 mm half-width of a 150 mm
        // bed, so the part has to be moved back.
        QTest::newRow("smaller bed, part fits") << kvVector3D(150, 150, 100) << 60.0f << true;
        QTest::newRow("larger bed") << kvVector3D(300, 200, 250) << 60.0f << true;
        // A 120 mm cube cannot fit on a 100 mm bed, so its box must turn red.
        QTest::newRow("part wider than the bed") << kvVector3D(100, 100, 100) << 120.0f << false;
        // A bed size that is NaN or infinite is expected to count as not fitting.
        QTest::newRow("bed not a number")
            << kvVector3D(std::numeric_limits<float>::quiet_NaN(), 150, 150) << 20.0f << false;
        QTest::newRow("infinite bed")
            << kvVector3D(150, std::numeric_limits<float>::infinity(), 150) << 20.0f << false;
    }
    void bedChangeKeepsThePartOnThePlate()
    {
        QFETCH(kvVector3D, bed);
        QFETCH(float, edge);
        QFETCH(bool, fits);
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(edge));
        kvGLModel *tModel = tView->glModels().first();
        // Dragged towards a corner of the 200 mm plate first.
        tModel->setUserTranslation(kvVector3D(60, 0, 60));
        tView->setBedSize(bed);
        const kvVector3D tSize = tView->bedSize();
        const kvBoundingBox tBox = tModel->placedBox();
        // The floor check is skipped when the stored height is not finite, as -inf / 2 has no
        // floor to compare with.
        if (std::isfinite(tSize.y()))
            QCOMPARE(tBox.minPoint().y(), -tSize.y() / 2);
        // Only parts that fit have to lie inside the plate on x and z.
        if (fits) {
            QVERIFY(tBox.minPoint().x() >= -tSize.x() / 2 && tBox.maxPoint().x() <= tSize.x() / 2);
            QVERIFY(tBox.minPoint().z() >= -tSize.z() / 2 && tBox.maxPoint().z() <= tSize.z() / 2);
        }
        // The box colour must match the fit even for NaN and infinite beds.
        QCOMPARE(tModel->boundingBox()->color(), fits ? QColor(Qt::darkGreen) : QColor(Qt::red));
    }

    // Each row gives a starting camera theta and phi, a mouse move, and the angles expected after
    // the move.
    void orbit_data()
    {
        QTest::addColumn<float>("theta");
        QTest::addColumn<float>("phi");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<float>("expectedTheta");
        QTest::addColumn<float>("expectedPhi");
        // Moving right lowers theta by one degree per pixel: 5 - 10 wraps to 355.
        QTest::newRow("right past zero") << 5.0f << 0.0f << QPoint(10, 0) << 355.0f << 0.0f;
        // Moving left raises theta: 355 + 10 wraps to 5.
        QTest::newRow("left past 360") << 355.0f << 0.0f << QPoint(-10, 0) << 5.0f << 0.0f;
        // Moving up raises phi, which is clamped at 90: 80 + 20 stops at 90.
        QTest::newRow("up to the limit") << 0.0f << 80.0f << QPoint(0, -20) << 0.0f << 90.0f;
        // Moving down lowers phi, clamped at -90.
        QTest::newRow("down to the limit") << 0.0f << -80.0f << QPoint(0, 20) << 0.0f << -90.0f;
        // The expected value comes from the same wrapAngle call on 1.5e11 - 1, since a float that
        // large has no whole-degree precision.
        QTest::newRow("huge angle")
            << 1.5e11f << 0.0f << QPoint(1, 0) << kvGLViewMath::wrapAngle(1.5e11f - 1) << 0.0f;
    }
    void orbit()
    {
        QFETCH(float, theta);
        QFETCH(float, phi);
        QFETCH(QPoint, move);
        QFETCH(float, expectedTheta);
        QFETCH(float, expectedPhi);
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->camera()->setTheta(theta);
        tView->camera()->setPhi(phi);
        const QPoint tStart(200, 150);
        // The press sets the start point of the orbit.
        sendPress(tView, tStart, Qt::LeftButton);
        // The spy starts after the press, so only signals from the move are counted.
        QSignalSpy tRotation(tView, &kvGLWindow::rotationChanged);
        sendMove(tView, tStart + move, Qt::LeftButton);
        QCOMPARE(tView->camera()->theta(), expectedTheta);
        QCOMPARE(tView->camera()->phi(), expectedPhi);
        QCOMPARE(tRotation.count(), 1);
        // rotationChanged carries theta first and phi second, the values after clamping and
        // wrapping.
        QCOMPARE(tRotation.first().at(0).toFloat(), expectedTheta);
        QCOMPARE(tRotation.first().at(1).toFloat(), expectedPhi);
    }

    // Each row gives the buttons held during the move, the mouse move, and the user offset
    // expected for the part.
    void dragPart_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<QVector3D>("offset");
        // A left drag moves the part across the plate one unit per pixel: mouse x to x and mouse y
        // to z.
        QTest::newRow("left") << int(Qt::LeftButton) << QPoint(3, -2) << QVector3D(3, 0, -2);
        // A right drag lifts the part by the upward mouse travel and ignores sideways travel.
        QTest::newRow("right lifts") << int(Qt::RightButton) << QPoint(5, -2) << QVector3D(0, 2, 0);
        // Both buttons together, or no button, must not move the part.
        QTest::newRow("both buttons")
            << int(Qt::LeftButton | Qt::RightButton) << QPoint(3, -2) << QVector3D();
        QTest::newRow("no button") << int(Qt::NoButton) << QPoint(3, -2) << QVector3D();
    }
    void dragPart()
    {
        QFETCH(int, buttons);
        QFETCH(QPoint, move);
        QFETCH(QVector3D, offset);
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(20));
        // In model rotation mode a drag moves the part instead of the camera.
        tView->setRotationType(GLRotationTypeModel);
        kvGLModel *tModel = tView->glModels().first();
        const float tTheta = tView->camera()->theta();
        const QPoint tStart(200, 150);
        // The press always uses the left button; the buttons held during the move decide the
        // outcome.
        sendPress(tView, tStart, Qt::LeftButton);
        QSignalSpy tMoved(tView, &kvGLWindow::modelTranslationChanged);
        sendMove(tView, tStart + move, Qt::MouseButtons(buttons));
        QCOMPARE(QVector3D(tModel->userTranslation()), offset);
        // modelTranslationChanged fires only when the part actually moved.
        QCOMPARE(tMoved.count(), offset.isNull() ? 0 : 1);
        // Dragging the part must never turn the camera.
        QCOMPARE(tView->camera()->theta(), tTheta);
        // The stored mouse position follows every move, even one that moves nothing.
        QCOMPARE(tView->mousePosition(), tStart + move);
    }

    void dragStepRepaintsOnlyAtTopLevel()
    {
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(20));
        tView->setRotationType(GLRotationTypeModel);
        // Starts a left drag in model rotation mode.
        sendPress(tView, QPoint(100, 100), Qt::LeftButton);
        tView->resetCount();
        QVector<float> tShadeEdges;
        // Records the right edge of the x shade in every frame the move draws.
        tView->onPaint = [&] { tShadeEdges << tView->rulerXShade()->vertices().at(0).x(); };
        sendMove(tView, QPoint(110, 100), Qt::LeftButton);
        // Clears the hook before the captured references can outlive this test.
        tView->onPaint = nullptr;
        // The move must draw, but never from inside another paint.
        QVERIFY(tView->paints > 0);
        QCOMPARE(tView->maxDepth, 1);
        // No frame shows the fixed strip (x 50..100) while the strips are rebuilt.
        QVERIFY2(!tShadeEdges.contains(100.0f), qPrintable(QString::number(tShadeEdges.size())));
        // A 10 px move shifts the 20 mm cube to x 0..20, so the last frame shows the edge at 20.
        QCOMPARE(tShadeEdges.last(), 20.0f);
        // The extent strip follows the drag.
        QCOMPARE(tView->rulerXShade()->vertices().at(0).x(), 20.0f);
    }

    // One user action in the view draws one frame, through the events a user's mouse,
    // wheel and keyboard send.
    void oneFramePerAction_data()
    {
        // Input 0 is a mouse move, 1 a wheel notch and 2 an arrow key.
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("rotationType");
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<float>("theta");
        QTest::addColumn<float>("phi");
        QTest::newRow("orbit") << 0 << int(GLRotationTypeView) << int(Qt::LeftButton)
                               << QPoint(7, 4) << 30.0f << -20.0f;
        QTest::newRow("orbit across zero")
            << 0 << int(GLRotationTypeView) << int(Qt::LeftButton) << QPoint(10, 0) << 5.0f << 0.0f;
        // Phi 80 with an upward move of 20 reaches the pole limit, yet the 3 px sideways part
        // still changes theta.
        QTest::newRow("orbit against the pole")
            << 0 << int(GLRotationTypeView) << int(Qt::LeftButton) << QPoint(3, -20) << 0.0f
            << 80.0f;
        QTest::newRow("drag the part") << 0 << int(GLRotationTypeModel) << int(Qt::LeftButton)
                                       << QPoint(3, -2) << 0.0f << 0.0f;
        // A right drag upward lifts the part.
        QTest::newRow("lift the part") << 0 << int(GLRotationTypeModel) << int(Qt::RightButton)
                                       << QPoint(0, -4) << 0.0f << 0.0f;
        QTest::newRow("wheel notch")
            << 1 << int(GLRotationTypeView) << 0 << QPoint() << 0.0f << 0.0f;
        QTest::newRow("arrow key") << 2 << int(GLRotationTypeView) << 0 << QPoint() << 0.0f << 0.0f;
    }
    // Sends input through the window handle, as the platform would, instead of straight to the
    // widget.
    void oneFramePerAction()
    {
        QFETCH(int, input);
        QFETCH(int, rotationType);
        QFETCH(int, button);
        QFETCH(QPoint, move);
        QFETCH(float, theta);
        QFETCH(float, phi);
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(20));
        tView->setRotationType(kvGLRotationType(rotationType));
        tView->camera()->setTheta(theta);
        tView->camera()->setPhi(phi);
        kvGLModel *tModel = tView->glModels().first();
        const kvVector3D tOffset = tModel->userTranslation();
        const float tDistance = tView->camera()->distance();
        QWindow *tWindow = tView->windowHandle();
        const QPoint tStart(200, 150);
        if (input == 0) {
            // Only mouse input needs a press before the measured step.
            QTest::mousePress(tWindow, Qt::MouseButton(button), Qt::NoModifier, tStart);
            // The focus the press gives repaints on its own; that frame is not the move's.
            QCoreApplication::processEvents();
        }
        // Counts only the frames the action itself draws.
        tView->resetCount();
        switch (input) {
        case 0:
            QTest::mouseMove(tWindow, tStart + move);
            break;
        case 1:
            sendWheel(tView, QPoint(0, 120));
            break;
        default:
            QTest::keyClick(tView, Qt::Key_Up);
            break;
        }
        // Read before the release, so frames caused by releasing the button are not counted.
        const int tPaints = tView->paints;
        const int tDepth = tView->maxDepth;
        if (input == 0)
            QTest::mouseRelease(tWindow, Qt::MouseButton(button), Qt::NoModifier, tStart + move);
        QCOMPARE(tPaints, 1);
        QCOMPARE(tDepth, 1);
        // The action did its work.
        if (rotationType == GLRotationTypeModel)
            QVERIFY(!(tModel->userTranslation() == tOffset));
        else if (input == 0)
            QVERIFY(tView->camera()->theta() != theta || tView->camera()->phi() != phi);
        else
            QVERIFY(tView->camera()->distance() != tDistance);
    }

    // The one frame of an action is the frame the action's last change asks for: the same
    // picture as a frame drawn afterwards from the state the action left.
    void actionFrameShowsTheActionsEnd_data()
    {
        // Each row gives the rotation mode and the mouse move.
        QTest::addColumn<int>("rotationType");
        QTest::addColumn<QPoint>("move");
        // Dragged out of the volume: the box turns red and the strips follow the part.
        QTest::newRow("drag") << int(GLRotationTypeModel) << QPoint(90, 0);
        QTest::newRow("orbit") << int(GLRotationTypeView) << QPoint(25, 10);
    }
    void actionFrameShowsTheActionsEnd()
    {
        QFETCH(int, rotationType);
        QFETCH(QPoint, move);
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(60));
        tView->setRotationType(kvGLRotationType(rotationType));
        // With swapping off the drawn frame can be grabbed afterwards.
        tView->setAutoBufferSwap(false);
        QWindow *tWindow = tView->windowHandle();
        const QPoint tStart(200, 150);
        QTest::mousePress(tWindow, Qt::LeftButton, Qt::NoModifier, tStart);
        QCoreApplication::processEvents();
        // Draws and grabs a frame of the state before the move to compare against.
        tView->updateGL();
        const QImage tBefore = tView->grabFrameBuffer();
        tView->resetCount();
        QTest::mouseMove(tWindow, tStart + move);
        const int tPaints = tView->paints;
        // Grabs the frame the move drew.
        const QImage tAction = tView->grabFrameBuffer();
        QTest::mouseRelease(tWindow, Qt::LeftButton, Qt::NoModifier, tStart + move);
        m_screenshots.add(QString("action-%1").arg(QTest::currentDataTag()), tAction);
        QCOMPARE(tPaints, 1);
        // The move must have changed the picture.
        QVERIFY(tAction != tBefore);
        tView->updateGL();
        const QImage tDirect = tView->grabFrameBuffer();
        m_screenshots.add(QString("direct-%1").arg(QTest::currentDataTag()), tDirect);
        // The frame drawn during the move must equal one drawn later from the final state, so the
        // action frame cannot show a box colour or strip left over from before.
        QVERIFY(tAction == tDirect);
        if (rotationType == GLRotationTypeModel) {
            // In the drag row the part left the plate, so its box must show in red in the action
            // frame.
            const QRect tBox = regionOf(tView, tView->glModels().first()->placedBox(), 2);
            const int tRed = countPixels(tAction, tBox, isBoxRed);
            QVERIFY2(tRed > 20, qPrintable(QString::number(tRed)));
        }
    }

    // The view's placement operations, as the main window's commands call them, draw one
    // frame each.
    void placementDrawsOneFrame_data()
    {
        // Each code is decoded by the switch in placementDrawsOneFrame.
        QTest::addColumn<int>("operation");
        QTest::newRow("centre") << 0;
        QTest::newRow("land") << 1;
        QTest::newRow("user rotation") << 2;
        QTest::newRow("bed size") << 3;
    }
    void placementDrawsOneFrame()
    {
        QFETCH(int, operation);
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(20));
        kvGLModel *tModel = tView->glModels().first();
        // A non-zero offset that every placement operation below must clear.
        tModel->setUserTranslation(kvVector3D(10, 5, 10));
        tView->resetCount();
        switch (operation) {
        case 0:
            tView->centerModel();
            break;
        case 1:
            // Lands the part, passing true.
            tView->landModel(true);
            break;
        case 2:
            tModel->setUserRotation(kvVector3D(30, 0, 90));
            break;
        default:
            tView->setBedSize(kvVector3D(150, 150, 100));
            break;
        }
        QCOMPARE(tView->paints, 1);
        QCOMPARE(tView->maxDepth, 1);
        // Each operation leaves the user translation at zero.
        QCOMPARE(tModel->userTranslation(), kvVector3D(0, 0, 0));
    }

    // A new part in place of the shown one: one frame, and the plate is never drawn bare.
    void replacingThePartDrawsOneFrame()
    {
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(20));
        tView->resetCount();
        QVector<int> tShown;
        // Records how many models exist in each frame drawn during the replacement.
        tView->onPaint = [&] { tShown << tView->glModels().size(); };
        tView->replaceModel(0, cube(30));
        tView->onPaint = nullptr;
        // Exactly one frame, and it already had the new model.
        QCOMPARE(tShown, QVector<int>({1}));
        // The shown model holds the new 30 mm cube's vertices.
        QCOMPARE(tView->glModels().first()->model().vertexVector(), cube(30).vertexVector());
    }

    void wheelForwardAndBack()
    {
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        const float tBefore = tView->camera()->distance();
        // Each notch emits scaleValueChanged.
        QSignalSpy tScale(tView, &kvGLWindow::scaleValueChanged);
        sendWheel(tView, QPoint(0, 120));
        sendWheel(tView, QPoint(0, -120));
        // A forward and a backward notch do not cancel: the distance ends 1 lower than it started.
        QCOMPARE(tView->camera()->distance(), tBefore - 1);
        QCOMPARE(tScale.count(), 2);
        QTest::keyClick(tView, Qt::Key_Down);
        // Key_Down adds that 1 back, restoring the starting distance.
        QCOMPARE(tView->camera()->distance(), tBefore);
    }

    void zoomStopsBeforeTheCentre()
    {
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        kvGLCamera *tCamera = tView->camera();
        // The eye's depth: the centre's z plus the camera distance.
        const auto tEye = [tCamera] { return tCamera->center().z() + tCamera->distance(); };
        // Twelve notches would take the eye 432 mm forward, through the plate's centre.
        for (int i = 0; i < 12; ++i)
            sendWheel(tView, QPoint(0, 120));
        // Zooming stops with the eye between 10 and 40, short of the plate's centre.
        QVERIFY2(tEye() >= 10 && tEye() < 40, qPrintable(QString::number(tEye())));
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(tView, Qt::Key_Up);
        // The arrow key respects the same near limit.
        QVERIFY2(tEye() >= 10, qPrintable(QString::number(tEye())));
        // Far out the scene stays inside the far plane.
        for (int i = 0; i < 400; ++i)
            sendWheel(tView, QPoint(0, -120));
        // Zooming out is capped at half the far plane, yet the eye gets past 1000.
        QVERIFY2(tEye() <= tCamera->farPlane() / 2 && tEye() > 1000,
            qPrintable(QString::number(tEye())));
        // The way back is free.
        const float tFar = tEye();
        sendWheel(tView, QPoint(0, 120));
        // One notch back from the far limit moves a full 36.
        QCOMPARE(tEye(), tFar - 36);
    }

    void zoomHoldsAnEyeAlreadyNearer()
    {
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        kvGLCamera *tCamera = tView->camera();
        const auto tEye = [tCamera] { return tCamera->center().z() + tCamera->distance(); };
        // As the inspector may set it: nearer than the wheel brings the eye.
        tCamera->setDistance(4 - tCamera->center().z());
        sendWheel(tView, QPoint(0, 120));
        // A forward notch neither pushes the eye back out to the limit nor brings it closer.
        QCOMPARE(tEye(), 4.0f);
        QTest::keyClick(tView, Qt::Key_Up);
        QCOMPARE(tEye(), 4.0f);
    }

    void dragFollowsTheMouseOnScreen_data()
    {
        // Camera angles from several sides, plus one with positive phi whose row tag says it looks
        // from below the plate.
        QTest::addColumn<float>("theta");
        QTest::addColumn<float>("phi");
        QTest::newRow("front") << 0.0f << -30.0f;
        QTest::newRow("quarter turn") << 90.0f << -30.0f;
        QTest::newRow("half turn") << 180.0f << -30.0f;
        QTest::newRow("three quarters") << 270.0f << -20.0f;
        QTest::newRow("odd angle") << 35.0f << -50.0f;
        QTest::newRow("from below the plate") << 180.0f << 60.0f;
    }
    void dragFollowsTheMouseOnScreen()
    {
        QFETCH(float, theta);
        QFETCH(float, phi);
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(20));
        tView->setRotationType(GLRotationTypeModel);
        tView->camera()->setTheta(theta);
        tView->camera()->setPhi(phi);
        kvGLModel *tModel = tView->glModels().first();
        // Where the centre of the placed box shows in the widget right now.
        const auto tShown
            = [&] { return widgetPoint(tView, QVector3D(tModel->placedBox().center())); };
        const QPoint tStart(200, 150);
        sendPress(tView, tStart, Qt::LeftButton);
        QPoint tBefore = tShown();
        // A 20 px move to the right.
        sendMove(tView, tStart + QPoint(20, 0), Qt::LeftButton);
        QPoint tMoved = tShown() - tBefore;
        // The part must move right on screen by more than 5 px, with vertical drift less than half
        // of that, whatever the camera angle.
        QVERIFY2(tMoved.x() > 5 && qAbs(tMoved.y()) * 2 < tMoved.x(),
            qPrintable(QString("right: %1,%2").arg(tMoved.x()).arg(tMoved.y())));
        tBefore = tShown();
        // Then 20 px down from the previous point.
        sendMove(tView, tStart + QPoint(20, 20), Qt::LeftButton);
        tMoved = tShown() - tBefore;
        // Widget y grows downward, so the part must move down on screen.
        QVERIFY2(tMoved.y() > 3 && qAbs(tMoved.x()) * 2 < tMoved.y(),
            qPrintable(QString("down: %1,%2").arg(tMoved.x()).arg(tMoved.y())));
    }

    void worldCoordinateUnderTheMouse()
    {
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(60)); // front face at z = 30, x and y around (0, -70)
        // worldCoordinateChanged is expected once for the press.
        QSignalSpy tWorld(tView, &kvGLWindow::worldCoordinateChanged);
        // 5 mm right of the centre of the front face.
        const QPoint tFace = widgetPoint(tView, QVector3D(5, -70, 30));
        sendPress(tView, tFace, Qt::LeftButton);
        QCOMPARE(tWorld.count(), 1);
        const kvVector3D tPoint = tView->worldCoordinates();
        // The point read back lies on the face within 1 mm of depth and 2 mm on the face.
        QVERIFY2(qAbs(tPoint.z() - 30) < 1 && qAbs(tPoint.y() + 70) < 2 && qAbs(tPoint.x() - 5) < 2,
            qPrintable(QString("%1 %2 %3").arg(tPoint.x()).arg(tPoint.y()).arg(tPoint.z())));
        // The top row is read inside the framebuffer: the background, at the far plane.
        sendMove(tView, QPoint(0, 0), Qt::NoButton);
        // Reading the background yields a finite z far behind the scene, below -5000.
        const kvVector3D tFar = tView->worldCoordinates();
        QVERIFY(std::isfinite(tFar.z()) && tFar.z() < -5000);
    }

    // The part's box counts the skirt the slicer lays around its footprint: placed by a
    // drag, it is red as soon as the skirt leaves the plate, on the screen too.
    void boxCountsTheSkirt_data()
    {
        // Each row gives the drag, the skirt margin, and whether the part must still fit.
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<float>("skirt");
        QTest::addColumn<bool>("fits");
        QTest::newRow("centre, skirt") << QPoint() << 7.0f << true;
        // A 90 mm drag puts the 20 mm cube's edge at 100, exactly the plate's half-width, so it
        // fits only with no skirt.
        QTest::newRow("far corner, no skirt") << QPoint(90, -90) << 0.0f << true;
        QTest::newRow("far corner, skirt") << QPoint(90, -90) << 7.0f << false;
        // 83 + 10 + 7 = 100 just fits; one more pixel, 101, does not.
        QTest::newRow("skirt up to the edge") << QPoint(83, -83) << 7.0f << true;
        QTest::newRow("skirt over the edge") << QPoint(84, -83) << 7.0f << false;
        // The same limit holds on the near side along z: 84 + 10 + 7 = 101.
        QTest::newRow("near corner, skirt over the edge") << QPoint(-83, 84) << 7.0f << false;
        // A NaN skirt is expected to behave as no skirt at all.
        QTest::newRow("skirt not a number")
            << QPoint(90, -90) << std::numeric_limits<float>::quiet_NaN() << true;
    }
    void boxCountsTheSkirt()
    {
        QFETCH(QPoint, move);
        QFETCH(float, skirt);
        QFETCH(bool, fits);
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(20));
        tView->setRotationType(GLRotationTypeModel);
        tView->setSkirtMargin(skirt);
        QWindow *tWindow = tView->windowHandle();
        const QPoint tStart(200, 150);
        // A full press, move and release through the window, as a user drags.
        QTest::mousePress(tWindow, Qt::LeftButton, Qt::NoModifier, tStart);
        QTest::mouseMove(tWindow, tStart + move);
        QTest::mouseRelease(tWindow, Qt::LeftButton, Qt::NoModifier, tStart + move);
        kvGLModel *tModel = tView->glModels().first();
        // The drag moves one unit per pixel: mouse x to x and mouse y to z.
        QCOMPARE(QVector3D(tModel->userTranslation()), QVector3D(move.x(), 0, move.y()));

        tView->setAutoBufferSwap(false);
        tView->updateGL();
        const QImage tImage = tView->grabFrameBuffer();
        m_screenshots.add(QString("skirt-%1").arg(QTest::currentDataTag()), tImage);
        // Only pixels around the part's box are counted, so other red and green items on screen do
        // not count.
        const QRect tBox = regionOf(tView, tModel->placedBox(), 2);
        const int tGreen = countPixels(tImage, tBox, isBoxGreen);
        const int tRed = countPixels(tImage, tBox, isBoxRed);
        // Exactly one of the two colours may appear around the box.
        QVERIFY2(fits ? tGreen > 20 && tRed == 0 : tRed > 20 && tGreen == 0,
            qPrintable(QString("green %1, red %2").arg(tGreen).arg(tRed)));
    }

    // Put down on the plate where it lies: a part lifted or sunk by the mouse stands on the
    // floor again, at the place it was dragged to across the plate, in one frame.
    void landInPlaceKeepsTheDrag_data()
    {
        // Each row gives the drag across the plate and a vertical mouse move for the right-button
        // lift.
        QTest::addColumn<QPoint>("across");
        QTest::addColumn<int>("lift");
        // Negative lift is an upward mouse move that raises the part: its base moves from -100 to
        // -40.
        QTest::newRow("raised") << QPoint(30, 20) << -60;
        // Positive lift sinks it below the floor, to -115.
        QTest::newRow("sunk") << QPoint(-25, 40) << 15;
        QTest::newRow("on the plate") << QPoint(30, 20) << 0;
    }
    void landInPlaceKeepsTheDrag()
    {
        QFETCH(QPoint, across);
        QFETCH(int, lift);
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(20));
        tView->setRotationType(GLRotationTypeModel);
        QWindow *tWindow = tView->windowHandle();
        const QPoint tStart(200, 150);
        QTest::mousePress(tWindow, Qt::LeftButton, Qt::NoModifier, tStart);
        QTest::mouseMove(tWindow, tStart + across);
        QTest::mouseRelease(tWindow, Qt::LeftButton, Qt::NoModifier, tStart + across);
        // A right-button drag changes only the height.
        QTest::mousePress(tWindow, Qt::RightButton, Qt::NoModifier, tStart);
        QTest::mouseMove(tWindow, tStart + QPoint(0, lift));
        QTest::mouseRelease(tWindow, Qt::RightButton, Qt::NoModifier, tStart + QPoint(0, lift));
        kvGLModel *tModel = tView->glModels().first();
        // The base sits at -100 minus the lift.
        QCOMPARE(tModel->placedBox().minPoint().y(), -100.0f - lift);

        tView->resetCount();
        // Returns true only when the part was off the floor and had to move.
        QCOMPARE(tView->landModelInPlace(), lift != 0);
        // Landing draws one frame, and none when the part already stood on the floor.
        QCOMPARE(tView->paints, lift != 0 ? 1 : 0);
        const kvBoundingBox tBox = tModel->placedBox();
        QCOMPARE(tBox.minPoint().y(), -100.0f);
        // The place across the plate from the first drag is kept.
        QCOMPARE(tBox.center().x(), float(across.x()));
        QCOMPARE(tBox.center().z(), float(across.y()));
        // The height strip follows the part down.
        QCOMPARE(tView->rulerZShade()->vertices().at(1).y(), -100.0f);
        // A second call has nothing to do and returns false.
        QVERIFY(!tView->landModelInPlace());
    }

    void screenshot_data()
    {
        // Each row gives a cube edge and whether it fits on the default 200 mm bed.
        QTest::addColumn<float>("edge");
        QTest::addColumn<bool>("fits");
        QTest::newRow("fits") << 60.0f << true;
        // A 250 mm cube is larger than the bed, so its box must be red.
        QTest::newRow("too large") << 250.0f << false;
    }
    void screenshot()
    {
        QFETCH(float, edge);
        QFETCH(bool, fits);
        CountingView *tView = KvViewTest::shownView(m_view);
        QVERIFY(tView);
        tView->insertModel(0, cube(edge));
        tView->setAutoBufferSwap(false);
        tView->updateGL();
        const QImage tImage = tView->grabFrameBuffer();
        // The frame is kept under a name with the edge if the test fails.
        m_screenshots.add(QString("view-%1").arg(edge), tImage);

        // Near the top-left corner only the white background shows.
        QCOMPARE(tImage.pixel(2, 2), qRgb(255, 255, 255));
        const QRgb tPart = tImage.pixel(
            widgetPoint(tView, QVector3D(edge * 0.2f, -100 + edge * 0.4f, edge / 2)));
        // The part is drawn in a colour with strong blue, at least as much blue as red.
        QVERIFY2(tPart != qRgb(255, 255, 255) && qBlue(tPart) >= qRed(tPart) && qBlue(tPart) > 150,
            qPrintable(QColor(tPart).name()));
        // Only the part's box is looked at: the red extent strip lies elsewhere.
        const QRect tBox = regionOf(tView, tView->glModels().first()->placedBox(), 2);
        const int tGreen = countPixels(tImage, tBox, isBoxGreen);
        const int tRed = countPixels(tImage, tBox, isBoxRed);
        // A fitting part has a green box and no red; a part too large has the opposite.
        if (fits) {
            QVERIFY2(tGreen > 20, qPrintable(QString::number(tGreen)));
            QCOMPARE(tRed, 0);
        } else {
            QVERIFY2(tRed > 20, qPrintable(QString::number(tRed)));
            QCOMPARE(tGreen, 0);
        }
    }
};

KV_TEST_MAIN(tst_kvGLWindow)
#include "tst_kvGLWindow.moc"
