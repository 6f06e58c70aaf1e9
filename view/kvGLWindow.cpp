/*
 * Builds and drives the 3D print-preview widget: the constructor creates the camera and the bed,
 * ruler, shade, light and origin overlays, and wires every change signal of them to repaintScene.
 * Repaints go through repaintScene, which drops them while painting, initialising, loading a model
 * or rebuilding the shades, and defers them while a frame hold is open so a user action ends in
 * one frame. Model operations (insert, land, center) change the first shown model, then rebuild
 * the ruler shades from its placed box and repaint. Mouse, wheel and key events either orbit and
 * zoom the camera or drag the first model, depending on m_rotationType.
 */
#include "kvGLWindow.h"

#include "kvGLCamera.h"
#include "kvGLFrameScope.h"
#include "kvGLLightSource.h"
#include "kvGLModel.h"
#include "kvGLModelMBR.h"
#include "kvGLOrigin.h"
#include "kvGLPrinterArea.h"
#include "kvGLPrinterBed.h"
#include "kvGLPrinterBedCenter.h"
#include "kvGLRulers.h"
#include "kvGLRulersShade.h"
#include "kvGLViewMath.h"
#include "kvLogging.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

using namespace Kv::Defines;

namespace {
// Wraps glGetString so that a null result, which GL returns on failure, becomes an empty QString
// instead of a crash in fromUtf8.
QString glText(unsigned int pName)
{
    const GLubyte *tText = glGetString(pName);
    return tText ? QString::fromUtf8(reinterpret_cast<const char *>(tText)) : QString();
}

// Turns the state flags into words for the debug trace in updateRulerShades.
const char *yesNo(bool pValue)
{
    return pValue ? "true" : "false";
}
} // namespace

kvGLWindow::kvGLWindow(QWidget *pParent)
    : QGLWidget(pParent)
{
    // Strong focus is needed for keyPressEvent to receive the arrow keys used for zooming.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);

    m_camera = new kvGLCamera(this);
    m_rulerXShade = new kvGLRulersShade(this);
    m_rulerYShade = new kvGLRulersShade(this);
    m_rulerZShade = new kvGLRulersShade(this);
    m_printerArea = new kvGLPrinterArea(this);
    m_printerBed = new kvGLPrinterBed(this);
    m_printerBedCenter = new kvGLPrinterBedCenter(this);
    m_rulersX = new kvGLRulers(this);
    m_rulersY = new kvGLRulers(this);
    m_rulersZ = new kvGLRulers(this);
    m_lightSource = new kvGLLightSource(this);
    m_origin = new kvGLOrigin(this);

    // setBedSize runs here before any GL context exists; makeContextCurrent then does nothing
    // because m_glReady is still false, so only the stored sizes change.
    m_updateCount = 0;
    m_modelLoading = false;
    m_camera->setProjectionType(GLProjectionTypePerspective);
    setBackgroundColor(Qt::white);
    m_rotationType = GLRotationTypeView;
    emit rotationTypeChanged(GLRotationTypeView);
    setBedSize(kvVector3D(200, 200, 200));

    // Each overlay reports its generic kvGLObject property changes; the specific signals of each
    // class are connected below. These are string-based connections, so a misspelt signal is only
    // reported at run time.
    for (kvGLObject *tObject : std::initializer_list<kvGLObject *> {m_origin, m_printerArea,
             m_printerBed, m_printerBedCenter, m_rulersX, m_rulersY, m_rulersZ, m_rulerXShade,
             m_rulerYShade, m_rulerZShade, m_lightSource})
        connectOverlay(tObject);

    connect(m_origin, SIGNAL(LineWidthChanged()), SLOT(onObjectChanged()));
    for (QObject *tPlate :
        {static_cast<QObject *>(m_printerArea), static_cast<QObject *>(m_printerBed)}) {
        connect(tPlate, SIGNAL(DimensionsChanged()), SLOT(onObjectChanged()));
        connect(tPlate, SIGNAL(LineWidthChanged()), SLOT(onObjectChanged()));
    }
    connect(m_printerBedCenter, SIGNAL(SizeChanged()), SLOT(onObjectChanged()));
    connect(m_printerBedCenter, SIGNAL(SlicesChanged()), SLOT(onObjectChanged()));
    for (kvGLRulers *tRulers : {m_rulersX, m_rulersY, m_rulersZ}) {
        connect(tRulers, SIGNAL(LineWidthChanged()), SLOT(onObjectChanged()));
        connect(tRulers, SIGNAL(BedSizeChanged()), SLOT(onObjectChanged()));
    }
    for (kvGLRulersShade *tShade : {m_rulerXShade, m_rulerYShade, m_rulerZShade}) {
        connect(tShade, SIGNAL(CoordinateChanged()), SLOT(onObjectChanged()));
        connect(tShade, SIGNAL(LineWidthChanged()), SLOT(onObjectChanged()));
        connect(tShade, SIGNAL(WidthChanged()), SLOT(onObjectChanged()));
        connect(tShade, SIGNAL(AlphaChanged()), SLOT(onObjectChanged()));
    }
    connect(m_lightSource, SIGNAL(AngleChanged()), SLOT(onObjectChanged()));
    connect(m_lightSource, SIGNAL(ModelMatrixChanged()), SLOT(onObjectChanged()));
    connect(m_lightSource, SIGNAL(PositionChanged()), SLOT(onObjectChanged()));
    for (const char *tSignal : {SIGNAL(AngleChanged()), SIGNAL(FarPlaneChanged()),
             SIGNAL(NearPlaneChanged()), SIGNAL(CenterChanged()), SIGNAL(DistanceChanged()),
             SIGNAL(UpChanged()), SIGNAL(ThetaChanged()), SIGNAL(PhiChanged()),
             SIGNAL(ProjectionTypeChanged()), SIGNAL(ResetTriggered())})
        connect(m_camera, tSignal, SLOT(onObjectChanged()));
}

kvGLWindow::~kvGLWindow()
{
    // Buffers and programs are freed in the context that owns them.
    makeContextCurrent();
    // The context is made current first so the models' and overlays' GL buffers and programs are
    // released in the context that created them.
    m_models.clear();
    qDeleteAll(m_glModels);
    m_glModels.clear();
    delete m_camera;
    for (kvGLObject *tObject : std::initializer_list<kvGLObject *> {m_rulerXShade, m_rulerYShade,
             m_rulerZShade, m_printerArea, m_printerBed, m_printerBedCenter, m_rulersX, m_rulersY,
             m_rulersZ, m_lightSource, m_origin})
        delete tObject;
    if (m_glReady)
        doneCurrent();
}

void kvGLWindow::connectOverlay(kvGLObject *pObject)
{
    connect(pObject, SIGNAL(VisibleChanged(kvGLObject *)), SLOT(onObjectChanged(kvGLObject *)));
    connect(pObject, SIGNAL(ColorChanged(kvGLObject *)), SLOT(onObjectChanged(kvGLObject *)));
    connect(pObject, SIGNAL(VerticesChanged(kvGLObject *)), SLOT(onObjectChanged(kvGLObject *)));
    connect(pObject, SIGNAL(TranslationChanged(kvGLObject *)), SLOT(onObjectChanged(kvGLObject *)));
    connect(pObject, SIGNAL(MatrixChanged(kvGLObject *)), SLOT(onObjectChanged(kvGLObject *)));
}

void kvGLWindow::makeContextCurrent()
{
    if (m_glReady && isValid())
        makeCurrent();
}

void kvGLWindow::repaintScene()
{
    // Repaints asked for during painting, initialisation, model insertion or a shade rebuild are
    // dropped, not deferred; the code that set the flag repaints itself when it finishes.
    if (m_paiting || m_modelLoading || m_initializing || m_shadesUpdating)
        return;
    // Inside a user action the frame waits for the action's end.
    if (m_frameHolds > 0) {
        m_framePending = true;
        return;
    }
    updateGL();
}

void kvGLWindow::holdFrames()
{
    // Holds nest. Example: two holds, a change inside sets m_framePending; the first release
    // leaves the count at 1 and returns, the second brings it to 0 and draws one frame.
    ++m_frameHolds;
}

void kvGLWindow::releaseFrames()
{
    // Each holdFrames must be matched by exactly one releaseFrames, or frames stay held.
    if (--m_frameHolds > 0 || !m_framePending)
        return;
    m_framePending = false;
    repaintScene();
}

void kvGLWindow::onObjectChanged()
{
    repaintScene();
}

void kvGLWindow::onObjectChanged(kvGLObject *)
{
    repaintScene();
}

void kvGLWindow::cameraAngleChanged()
{
    repaintScene();
}

void kvGLWindow::cameraPlaneChanged()
{
    repaintScene();
}

void kvGLWindow::internalUpdateGL()
{
    repaintScene();
}

void kvGLWindow::setBackgroundColor(QColor pValue)
{
    m_backgroundColor = pValue;
    repaintScene();
}

void kvGLWindow::setRotationType(kvGLRotationType pValue)
{
    m_rotationType = pValue;
    emit rotationTypeChanged(pValue);
}

void kvGLWindow::setOrthographicSize(QRect pValue)
{
    m_orthographicSize = pValue;
    repaintScene();
}

QString kvGLWindow::errorName(unsigned int pError)
{
    switch (pError) {
    case GL_NO_ERROR:
        return QStringLiteral("No error");
    case GL_INVALID_ENUM:
        return QStringLiteral("Invalid Enum");
    case GL_INVALID_VALUE:
        return QStringLiteral("Invalid Value");
    case GL_INVALID_OPERATION:
        return QStringLiteral("Invalid Operation");
    case GL_OUT_OF_MEMORY:
        return QStringLiteral("Out of Memory");
    // Named by its number because the constant may be missing from the GL headers in use.
    case 0x0506:
        return QStringLiteral("Invalid Framebuffer operation");
    default:
        return QStringLiteral("unknown");
    }
}

QString kvGLWindow::getErrorFromGL()
{
    // glGetError reads the error of the current context, so the widget's context is made current
    // first when it is ready.
    makeContextCurrent();
    return errorName(glGetError());
}

void kvGLWindow::initializeGL()
{
    // Overlay initialisation emits change signals; the flag keeps them from calling updateGL in
    // the middle of GL setup.
    m_initializing = true;
    initializeGLFunctions();
    m_glVersion = glText(GL_VERSION);
    m_glRenderer = glText(GL_RENDERER);
    m_glVendor = glText(GL_VENDOR);
    m_glslVersion = glText(GL_SHADING_LANGUAGE_VERSION);
    const QString tExtensions = glText(GL_EXTENSIONS);
    // An empty extension string would split into one empty entry, so it becomes an empty list
    // instead.
    m_glExtensions = tExtensions.isEmpty()
        ? QStringList()
        : tExtensions.split(QLatin1Char(' '), Qt::KeepEmptyParts);

    // The rulers need the bed size, so setBedSize in the constructor must have run before this.
    m_printerArea->initializeGL();
    m_printerBed->initializeGL();
    m_printerBedCenter->initializeGL();
    m_rulersX->initializeGL(CoordinateX, m_bedSize);
    m_rulersY->initializeGL(CoordinateY, m_bedSize);
    m_rulersZ->initializeGL(CoordinateZ, m_bedSize);
    m_rulerXShade->initializeGL(CoordinateX, Qt::red);
    m_rulerYShade->initializeGL(CoordinateY, Qt::green);
    m_rulerZShade->initializeGL(CoordinateZ, Qt::blue);
    m_lightSource->initializeGL();
    m_origin->initializeGL();

    // With clockwise faces as front and front faces culled, only counter-clockwise wound triangles
    // are drawn.
    glFrontFace(GL_CW);
    glCullFace(GL_FRONT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    // From here on makeContextCurrent really makes the context current.
    m_glReady = true;
    m_initializing = false;
}

void kvGLWindow::resizeGL(int pWidth, int pHeight)
{
    setPixelSize();
    // A zero height would divide by zero; 800x0 gives an aspect ratio of 800.
    const int tHeight = pHeight == 0 ? 1 : pHeight;
    m_aspectRatio = float(pWidth) / float(tHeight);
    m_orthographicSize = kvGLViewMath::orthographicRect(pWidth, pHeight);
    emit sizeChanged();
}

void kvGLWindow::setPixelSize()
{
    // The size of one pixel in normalised device coordinates, which span 2 units per axis: an
    // 800-pixel width gives 0.0025. qMax keeps a zero size from dividing by zero.
    m_pixelSize = QVector2D(2.0f / float(qMax(1, width())), 2.0f / float(qMax(1, height())));
    emit pixelSizeChanged(m_pixelSize);
}

void kvGLWindow::setPerspective()
{
    // Rebuilt every frame so camera angle, plane or projection type changes take effect without a
    // separate call.
    m_projection = kvGLViewMath::projectionMatrix(m_camera->projectionType(), m_camera->angle(),
        m_aspectRatio, m_camera->nearPlane(), m_camera->farPlane(), m_orthographicSize);
    const qreal tRatio = devicePixelRatioF();
    // The viewport is in device pixels: a 400x300 widget at a ratio of 2 gives 800x600.
    glViewport(0, 0, int(width() * tRatio), int(height() * tRatio));
}

void kvGLWindow::paintGL()
{
    // Blocks repaintScene, so signals emitted by painting or bounds checks do not ask for another
    // frame while this one is drawn.
    m_paiting = true;
    setPerspective();
    glClearColor(float(m_backgroundColor.redF()), float(m_backgroundColor.greenF()),
        float(m_backgroundColor.blueF()), float(m_backgroundColor.alphaF()));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The camera rebuilds its view matrix from its current parameters before it is read.
    m_camera->setMatrix();
    const QMatrix4x4 tView = m_camera->matrix();

    m_printerArea->paintGL(m_projection, tView);
    m_printerBed->paintGL(m_projection, tView);
    m_rulersX->paintGL(m_projection, tView);
    m_rulersY->paintGL(m_projection, tView);
    m_rulersZ->paintGL(m_projection, tView);

    // Culling is turned off for the flat bed centre and the shade strips so they show from above
    // and below the plate.
    glDisable(GL_CULL_FACE);
    m_printerBedCenter->paintGL(m_projection, tView);
    // The strips lie in the rulers' planes: pulled a little toward the eye, they show over
    // the ticks instead of losing the depth test to them.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -2.0f);
    m_rulerXShade->paintGL(m_projection, tView);
    m_rulerYShade->paintGL(m_projection, tView);
    m_rulerZShade->paintGL(m_projection, tView);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);

    // Iterates a copy, so the loop does not depend on m_glModels staying unchanged while it runs.
    const QVector<kvGLModel *> tModels = m_glModels;
    for (kvGLModel *tModel : tModels) {
        // insertModel creates models without GL setup, so each one is initialised here, in the
        // current context, right before it is painted.
        tModel->initializeGL();
        tModel->checkBounds(m_bedSize, m_skirtMargin);
        tModel->paintGL(m_projection, tView, m_lightSource->position());
    }
    m_paiting = false;
}

void kvGLWindow::setBedSize(kvVector3D pSize)
{
    const kvGLFrameScope tFrame(this);
    // Scene y is up, so the printer's depth and height swap: (200, 300, 180) is stored as (200,
    // 180, 300).
    m_bedSize = kvVector3D(pSize.x(), pSize.z(), pSize.y());
    // The overlays rebuild their vertex buffers, which needs the GL context when it exists.
    makeContextCurrent();
    m_printerArea->setDimensions(m_bedSize);
    m_printerBed->setDimensions(m_bedSize);
    for (kvGLRulers *tRulers : {m_rulersX, m_rulersY, m_rulersZ})
        tRulers->setBedSize(m_bedSize);
    for (kvGLRulersShade *tShade : {m_rulerXShade, m_rulerYShade, m_rulerZShade})
        tShade->setBedSize(m_bedSize);
    placeModelOnBed();
    repaintScene();
}

void kvGLWindow::placeModelOnBed()
{
    if (m_glModels.isEmpty())
        return;
    // The shown part goes onto the new plate (landing also undoes a drag, so it stands
    // where it was centred), and its box colour and strips follow.
    kvGLModel *tModel = m_glModels.first();
    // The plate lies at minus half the scene height: a height of 200 puts the floor at y = -100.
    tModel->land(-m_bedSize.y() * 0.5f);
    tModel->checkBounds(m_bedSize, m_skirtMargin);
    updateRulerShades();
}

void kvGLWindow::setSkirtMargin(float pMargin)
{
    // NaN, infinity and negative margins become 0: -3 gives 0, 2.5 stays 2.5.
    const float tMargin = std::isfinite(pMargin) && pMargin > 0.0f ? pMargin : 0.0f;
    // An unchanged margin returns before opening a frame scope, so no repaint happens.
    if (tMargin == m_skirtMargin)
        return;
    const kvGLFrameScope tFrame(this);
    m_skirtMargin = tMargin;
    checkBounds();
    repaintScene();
}

void kvGLWindow::insertModel(int pIndex, kvModel pModel)
{
    // pIndex may equal the size, which appends.
    if (pIndex < 0 || pIndex > m_glModels.size()) {
        qCWarning(lcView, "kvGLWindow::insertModel: index %d out of range", pIndex);
        return;
    }
    makeContextCurrent();
    // Restarts the count of shade rebuilds shown in the debug trace.
    m_updateCount = 0;
    // The new model's setup may emit signals; this flag drops the repaints they would ask for
    // until the model is connected and centred.
    m_modelLoading = true;
    m_models.insert(pIndex, pModel);
    kvGLModel *tModel = new kvGLModel(pModel, this);
    m_glModels.insert(pIndex, tModel);

    for (const char *tSignal : {SIGNAL(VisibleChanged(kvGLObject *)),
             SIGNAL(ColorChanged(kvGLObject *)), SIGNAL(VerticesChanged(kvGLObject *)),
             SIGNAL(TranslationChanged(kvGLObject *)), SIGNAL(MatrixChanged(kvGLObject *)),
             SIGNAL(UserTranslationChanged(kvGLObject *)), SIGNAL(ObjectChanged(kvGLObject *))})
        connect(tModel, tSignal, SLOT(onObjectChanged(kvGLObject *)));
    for (const char *tSignal :
        {SIGNAL(AmbientColorChanged()), SIGNAL(AmbientReflectivityColorChanged()),
            SIGNAL(DiffuseColorChanged()), SIGNAL(DiffuseReflectivityColorChange()),
            SIGNAL(RotationChanged()), SIGNAL(ScaleChanged()), SIGNAL(ShininessChanged()),
            SIGNAL(SpecularColorChanged()), SIGNAL(SpecularReflectivityColorChanged())})
        connect(tModel, tSignal, SLOT(onObjectChanged()));
    connect(tModel, SIGNAL(UserRotationChanged(kvGLObject *)),
        SLOT(onObjectRotationChanged(kvGLObject *)));

    // Cleared before centerModel so its own repaint is not dropped.
    m_modelLoading = false;
    centerModel();
    repaintScene();
}

void kvGLWindow::addModel(kvModel pModel)
{
    // Before the last shown model; with none shown, as the first.
    insertModel(qMax(0, m_glModels.size() - 1), pModel);
}

void kvGLWindow::removeModel(int pIndex)
{
    if (pIndex < 0 || pIndex >= m_glModels.size())
        return;
    makeContextCurrent();
    // The two lists are kept index for index; the model is deleted in the current context so its
    // GL data is freed there.
    m_models.remove(pIndex);
    delete m_glModels.takeAt(pIndex);
    repaintScene();
}

void kvGLWindow::replaceModel(int pIndex, kvModel pModel)
{
    // The plate is never shown bare between the two parts.
    const kvGLFrameScope tFrame(this);
    // If pIndex equals the size, removeModel does nothing and insertModel appends; both repaints
    // wait for the scope's single frame.
    removeModel(pIndex);
    insertModel(pIndex, pModel);
}

void kvGLWindow::landModel(bool pRefresh)
{
    if (m_glModels.isEmpty())
        return;
    const kvGLFrameScope tFrame(this);
    makeContextCurrent();
    // Without pRefresh the caller must rebuild the shades and repaint, as centerModel does after
    // centring.
    m_glModels.first()->land(-m_bedSize.y() * 0.5f);
    if (pRefresh) {
        updateRulerShades();
        repaintScene();
    }
}

bool kvGLWindow::landModelInPlace()
{
    if (m_glModels.isEmpty())
        return false;
    kvGLModel *tModel = m_glModels.first();
    const float tFloor = -m_bedSize.y() * 0.5f;
    const kvBoundingBox tBox = tModel->placedBox();
    // Within what single precision keeps of a landing.
    if (tBox.isEmpty() || qAbs(tBox.minPoint().y() - tFloor) <= 1e-3f)
        return false;
    const kvGLFrameScope tFrame(this);
    makeContextCurrent();
    tModel->landInPlace(tFloor);
    updateRulerShades();
    repaintScene();
    return true;
}

void kvGLWindow::centerModel()
{
    if (m_glModels.isEmpty())
        return;
    const kvGLFrameScope tFrame(this);
    // Landing first and centring after gives the final position; the shade rebuild and repaint are
    // then done once here instead of inside landModel.
    landModel(false);
    m_glModels.first()->center();
    updateRulerShades();
    repaintScene();
}

void kvGLWindow::onObjectRotationChanged(kvGLObject *)
{
    const kvGLFrameScope tFrame(this);
    // A rotation changes the part's box, so it is landed and centred again on the plate.
    centerModel();
    repaintScene();
}

void kvGLWindow::updateRulerShades()
{
    // Counted whether or not the trace is on: a disabled trace evaluates nothing.
    ++m_updateCount;
    qCDebug(lcView).noquote() << "void kvGLWindow::updateRulerShades()";
    qCDebug(lcView).noquote() << "     m_paiting:" << yesNo(m_paiting);
    qCDebug(lcView).noquote() << "m_modelLoading:" << yesNo(m_modelLoading);
    qCDebug(lcView).noquote() << " m_updateCount:" << m_updateCount;
    if (m_glModels.isEmpty())
        return;
    makeContextCurrent();
    // The extent of the part as it is placed now.
    const kvBoundingBox tBox = m_glModels.first()->placedBox();
    // The callers repaint once all three strips are rebuilt; a frame in between would
    // show the fixed strips.
    m_shadesUpdating = true;
    for (kvGLRulersShade *tShade : {m_rulerXShade, m_rulerYShade, m_rulerZShade})
        tShade->updateVertices(m_bedSize, tBox.minPoint(), tBox.maxPoint());
    m_shadesUpdating = false;
}

void kvGLWindow::checkBounds()
{
    if (m_glModels.isEmpty())
        return;
    // Only the first model is checked against the bed and skirt margin; the others keep their last
    // colour.
    m_glModels.first()->checkBounds(m_bedSize, m_skirtMargin);
}

void kvGLWindow::setWorldCoordinates()
{
    // Used as is when no GL viewport can be read; replaced by the real GL viewport when it has a
    // positive size.
    const qreal tRatio = devicePixelRatioF();
    QRect tViewport(0, 0, int(width() * tRatio), int(height() * tRatio));
    // Without a readable pixel the depth stays 1.0, the far end of the depth range.
    float tDepth = 1.0f;
    const int tX = int(m_mousePosition.x() * tRatio);
    // The row is in framebuffer order; it is worked out again below once the real viewport height
    // is known.
    int tRow = kvGLViewMath::framebufferRow(tViewport.height(), int(m_mousePosition.y() * tRatio));
    if (m_glReady && isValid()) {
        // glReadPixels and glGetIntegerv need the widget's context to be current.
        makeCurrent();
        GLint tGLViewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, tGLViewport);
        if (tGLViewport[2] > 0 && tGLViewport[3] > 0) {
            tViewport = QRect(tGLViewport[0], tGLViewport[1], tGLViewport[2], tGLViewport[3]);
            tRow = kvGLViewMath::framebufferRow(
                tViewport.height(), int(m_mousePosition.y() * tRatio));
        }
        // Only pixels inside the framebuffer can be read.
        if (tX >= 0 && tX < tViewport.width() && tRow >= 0 && tRow < tViewport.height())
            glReadPixels(tX, tRow, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &tDepth);
    }
    // Rebuilds the view matrix so the unprojection uses the current camera, not the one of the
    // last frame.
    m_camera->setMatrix();
    m_worldCoordinates
        = kvGLViewMath::unproject(tX, tRow, tDepth, m_projection, m_camera->matrix(), tViewport);
    emit worldCoordinateChanged(m_worldCoordinates);
}

void kvGLWindow::storeMousePosition(QPoint pPosition)
{
    m_mousePosition = pPosition;
    emit mousePositionChanged(pPosition);
    setWorldCoordinates();
}

void kvGLWindow::setLastMousePoint(QPoint pPosition)
{
    storeMousePosition(pPosition);
}

void kvGLWindow::updateDistance(int pStep)
{
    zoomBy(float(pStep));
}

void kvGLWindow::zoomBy(float pStep)
{
    m_camera->setDistance(kvGLViewMath::zoomedDistance(
        m_camera->distance(), pStep, m_camera->center(), m_camera->farPlane()));
    emit scaleValueChanged(m_camera->distance());
}

void kvGLWindow::mousePressEvent(QMouseEvent *pEvent)
{
    const kvGLFrameScope tFrame(this);
    storeMousePosition(pEvent->localPos().toPoint());
    pEvent->accept();
}

void kvGLWindow::mouseMoveEvent(QMouseEvent *pEvent)
{
    const kvGLFrameScope tFrame(this);
    const QPoint tPosition = pEvent->localPos().toPoint();
    // The deltas are taken against the previous position before storeMousePosition overwrites it.
    const int tDx = tPosition.x() - m_mousePosition.x();
    const int tDy = tPosition.y() - m_mousePosition.y();
    storeMousePosition(tPosition);

    const Qt::MouseButtons tButtons = pEvent->buttons();
    kvGLModel *tModel = m_glModels.isEmpty() ? nullptr : m_glModels.first();
    // Buttons are compared for equality, so a move with two buttons held does nothing.
    if (tButtons == Qt::LeftButton) {
        if (m_rotationType == GLRotationTypeModel && tModel) {
            const kvVector3D tOffset = tModel->userTranslation();
            const kvVector3D tEye = kvGLCamera::eyePosition(
                m_camera->center(), m_camera->distance(), m_camera->theta(), m_camera->phi());
            // The drag direction depends on the camera's turn and on whether the eye is above the
            // plate's floor, so the part follows the mouse from either side.
            const QPointF tMove = kvGLViewMath::plateDrag(
                tDx, tDy, m_camera->theta(), tEye.y() >= -m_bedSize.y() * 0.5f);
            tModel->setUserTranslation(kvVector3D(
                tOffset.x() + float(tMove.x()), tOffset.y(), tOffset.z() + float(tMove.y())));
            emit modelTranslationChanged();
            updateRulerShades();
            repaintScene();
        } else if (m_rotationType == GLRotationTypeView) {
            // Moving right by 3 pixels turns theta from 10 to 7; the wrapped and clamped values
            // are set only when they differ, sparing a redundant change signal.
            m_camera->setTheta(m_camera->theta() - tDx);
            const float tWrapped = kvGLViewMath::wrapAngle(m_camera->theta());
            if (tWrapped != m_camera->theta())
                m_camera->setTheta(tWrapped);
            m_camera->setPhi(m_camera->phi() - tDy);
            const float tClamped = kvGLViewMath::clampElevation(m_camera->phi());
            if (tClamped != m_camera->phi())
                m_camera->setPhi(tClamped);
            emit rotationChanged(m_camera->theta(), m_camera->phi());
            repaintScene();
        }
    } else if (tButtons == Qt::RightButton && m_rotationType == GLRotationTypeModel && tModel) {
        const kvVector3D tOffset = tModel->userTranslation();
        // The vertical pixel delta lifts the part directly: moving the mouse up by 5 pixels (tDy =
        // -5) raises it by 5.
        tModel->setUserTranslation(kvVector3D(tOffset.x(), tOffset.y() - tDy, tOffset.z()));
        emit modelTranslationChanged();
        updateRulerShades();
        repaintScene();
    }
    pEvent->accept();
}

void kvGLWindow::wheelEvent(QWheelEvent *pEvent)
{
    const kvGLFrameScope tFrame(this);
    const int tDelta = pEvent->angleDelta().y();
    // Events with no vertical delta, such as a sideways wheel, do not zoom.
    if (tDelta != 0)
        zoomBy(float(kvGLViewMath::wheelStep(tDelta)));
    pEvent->accept();
}

void kvGLWindow::keyPressEvent(QKeyEvent *pEvent)
{
    const kvGLFrameScope tFrame(this);
    // Up passes a step of -1 and Down +1 to zoomBy; other keys are accepted and do nothing.
    if (pEvent->key() == Qt::Key_Up)
        updateDistance(-1);
    else if (pEvent->key() == Qt::Key_Down)
        updateDistance(1);
    pEvent->accept();
}
