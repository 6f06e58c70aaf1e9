// Paint cost of the 3D view with a 1,000,000-triangle part (run under an X display,
// Release build): one paint of the bare plate, the part's draw call alone, one paint
// of the part with unchanged placement, one with the part hidden (bounds check only),
// and one mouse move orbiting the camera and one dragging the part (all the paints a
// move causes), each timed in turns with a paint of the same part and counted in paints.

#include "benchMeshes.h"
#include "benchSupport.h"
#include "kvGLCamera.h"
#include "kvGLModel.h"
#include "kvGLWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QWindow>

namespace {

// A view that counts its paints.
class CountingView : public kvGLWindow
{
public:
    using kvGLWindow::kvGLWindow;
    int paints = 0;

protected:
    void paintGL() override
    {
        ++paints;
        kvGLWindow::paintGL();
    }
};

// Seconds per call of pWork, finished on the GPU, averaged over pRuns.
template <typename Work> double timed(kvGLWindow &pView, int pRuns, Work pWork)
{
    pView.makeCurrent();
    glFinish();
    QElapsedTimer tTimer;
    tTimer.start();
    for (int i = 0; i < pRuns; ++i) {
        pWork();
        pView.makeCurrent();
        glFinish();
    }
    return tTimer.nsecsElapsed() / 1e9 / pRuns;
}

struct MoveFigures
{
    double move = 0;
    double paint = 0;
    double paintsPerMove = 0;
};

// pRuns mouse moves of one pixel to and fro with the left button held, each timed right
// after a paint of the same scene, so that both are measured on the same machine state.
MoveFigures mouseMoves(CountingView &pView, int pRuns)
{
    QPoint tMouse(400, 300);
    QMouseEvent tPress(QEvent::MouseButtonPress, tMouse, pView.mapToGlobal(tMouse), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pView, &tPress);
    MoveFigures tFigures;
    int tPaints = 0;
    for (int i = 0; i < pRuns; ++i) {
        tFigures.paint += timed(pView, 1, [&] { pView.updateGL(); });
        const int tBefore = pView.paints;
        tMouse += QPoint((i % 2) ? -1 : 1, (i % 2) ? -1 : 1);
        tFigures.move += timed(pView, 1, [&] {
            QMouseEvent tMove(QEvent::MouseMove, tMouse, pView.mapToGlobal(tMouse), Qt::NoButton,
                Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&pView, &tMove);
        });
        tPaints += pView.paints - tBefore;
    }
    QMouseEvent tRelease(QEvent::MouseButtonRelease, tMouse, pView.mapToGlobal(tMouse),
        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&pView, &tRelease);
    tFigures.move /= pRuns;
    tFigures.paint /= pRuns;
    tFigures.paintsPerMove = double(tPaints) / pRuns;
    return tFigures;
}

void reportMoves(const char *pWhat, const MoveFigures &pFigures)
{
    const double tRatio = pFigures.paint > 0 ? pFigures.move / pFigures.paint : 0;
    std::printf("%s: %.1f paints per move (limit 1); one move %.2f ms, one paint of the same "
                "part %.2f ms: %.2f times (limit 1.3): %s\n",
        pWhat, pFigures.paintsPerMove, pFigures.move * 1e3, pFigures.paint * 1e3, tRatio,
        pFigures.paintsPerMove <= 1.0 && tRatio <= 1.3 ? "met" : "NOT met");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication tApp(argc, argv);
    qInstallMessageHandler(KvBench::quietDebug);
    const int kRuns = 20;

    QElapsedTimer tBuild;
    tBuild.start();
    const kvModel tMesh = KvBench::wavySurface(708); // 1,002,528 triangles
    const int tTriangles = tMesh.vertexVector().size() / 3;
    KvBench::report(
        "build the 1M-triangle surface", tBuild.nsecsElapsed() / 1e9, tTriangles, "triangles");

    CountingView tView;
    tView.resize(800, 600);
    tView.show();
    QElapsedTimer tWait;
    tWait.start();
    while (!(tView.windowHandle() && tView.windowHandle()->isExposed()) && tWait.elapsed() < 5000) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    QApplication::processEvents();
    if (!tView.windowHandle() || !tView.windowHandle()->isExposed() || !tView.isValid()) {
        std::fprintf(stderr, "no GL window (run under an X display)\n");
        return 1;
    }

    const double tPlate = timed(tView, kRuns, [&] { tView.updateGL(); });
    KvBench::report("paint, bare plate", tPlate, 1, "paints");

    QElapsedTimer tInsert;
    tInsert.start();
    tView.insertModel(0, tMesh);
    KvBench::report("insert the part (upload, land, centre)", tInsert.nsecsElapsed() / 1e9,
        tTriangles, "triangles");
    kvGLModel *tModel = tView.glModels().first();
    tView.updateGL();

    const double tPaint = timed(tView, kRuns, [&] { tView.updateGL(); });
    KvBench::report("paint, part with unchanged placement", tPaint, tTriangles, "triangles");

    // The part's draw call on its own, on a cleared frame as in a paint.
    tView.makeCurrent();
    const QMatrix4x4 tProjection = tView.projection();
    const QMatrix4x4 tCamera = tView.camera()->matrix();
    QElapsedTimer tClearTimer;
    double tClear = 0;
    const double tDrawAndClear = timed(tView, kRuns, [&] {
        tClearTimer.start();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        tClear += tClearTimer.nsecsElapsed() / 1e9;
        tModel->paintGL(tProjection, tCamera, kvVector3D(0, 0, 1));
    });
    const double tDraw = tDrawAndClear - tClear / kRuns;
    KvBench::report("draw call of the part alone", tDraw, tTriangles, "triangles");

    // Hidden, the part is still bounds-checked on every paint but not drawn.
    tModel->setVisible(false);
    const double tHidden = timed(tView, kRuns, [&] { tView.updateGL(); });
    KvBench::report("paint, part hidden (bounds check only)", tHidden, tTriangles, "triangles");
    tModel->setVisible(true);

    const double tCold = timed(tView, 5, [&] {
        tModel->setScale(tModel->scale() == 1.0f ? 1.001f : 1.0f); // one repaint, new shape
    });
    KvBench::report("paint after a scale change (box recomputed)", tCold, tTriangles, "triangles");
    tModel->setScale(1.0f);

    // Orbited a little first: moves to and fro then stay clear of the turn's wrap at 0
    // and of the pole, as most moves of a user's orbit do.
    tView.camera()->setTheta(30);
    tView.camera()->setPhi(-30);
    tView.setRotationType(Kv::Defines::GLRotationTypeView);
    const MoveFigures tOrbit = mouseMoves(tView, kRuns);
    KvBench::report("orbit step (mouse move)", tOrbit.move, 1, "steps");
    tView.setRotationType(Kv::Defines::GLRotationTypeModel);
    const MoveFigures tDrag = mouseMoves(tView, kRuns);
    KvBench::report("drag step of the part (mouse move)", tDrag.move, 1, "steps");
    reportMoves("orbit", tOrbit);
    reportMoves("drag", tDrag);

    const double tLimit = 1.5 * (tPlate + tDraw);
    std::printf("paint with part %.2f ms; limit 1.5 x (plate %.2f ms + draw %.2f ms) = %.2f ms: "
                "%s\n",
        tPaint * 1e3, tPlate * 1e3, tDraw * 1e3, tLimit * 1e3,
        tPaint <= tLimit ? "met" : "NOT met");
    return 0;
}
