/*
 * Places one mesh in the build volume and draws it with lighting. The base translation from
 * landing and centring, the user drag offset, the base and user rotation, and the scale combine
 * into one model matrix. paintGL draws both the mesh and its child box outline with that matrix.
 * The mesh's positions, then its normals, go into one GL buffer in a single upload, done at
 * setModel or, if no context was current then, at initializeGL. A cached box of the turned and
 * scaled mesh drives landing, centring and the fit tests; the fit result colours the child box,
 * and changes of either child come back out as ObjectChanged of the model.
 */
#include "kvGLModel.h"

#include "kvBulkMemory.h"
#include "kvGLModelCenter.h"
#include "kvGLModelMBR.h"
#include "kvHelpers.h"
#include "kvPlacement.h"

#include <QGLShaderProgram>
#include <QtOpenGL>
#include <cmath>

kvGLModel::kvGLModel(QObject *pParent)
    : kvGLObject(pParent)
{
    initialize();
}

kvGLModel::kvGLModel(kvModel pModel, QObject *pParent)
    : kvGLObject(pParent)
{
    initialize();
    setModel(pModel);
}

void kvGLModel::initialize()
{
    // While m_silent is set, the defaults below emit no change signals, including those from
    // kvGLObject's setColor and setTranslation, which read the same flag.
    m_silent = true;
    m_glInitialized = false;
    setColor(Qt::blue);
    setAmbientColor(Qt::black);
    setAmbientReflectivityColor(1.0f);
    setDiffuseColor(Qt::lightGray);
    setDiffuseReflectivityColor(1.0f);
    setSpecularColor(Qt::white);
    setSpecularReflectivityColor(1.0f);
    setShininess(100);
    setTranslation(kvVector3D(0, 0, 0));
    setScale(1.0f);
    setRotation(kvVector3D(-90, 0, 0));
    setUserRotation(kvVector3D(0, 0, 0));

    m_boundingBox = new kvGLModelMBR(this);
    m_modelCenter = new kvGLModelCenter(this);
    // Each change of a child is forwarded as ObjectChanged of the model, so a listener on the
    // model hears when the box turns red or the centre mark moves.
    for (kvGLObject *tChild :
        {static_cast<kvGLObject *>(m_boundingBox), static_cast<kvGLObject *>(m_modelCenter)}) {
        connect(tChild, SIGNAL(VisibleChanged(kvGLObject *)), SLOT(objectChanged(kvGLObject *)));
        connect(tChild, SIGNAL(ColorChanged(kvGLObject *)), SLOT(objectChanged(kvGLObject *)));
        connect(tChild, SIGNAL(VerticesChanged(kvGLObject *)), SLOT(objectChanged(kvGLObject *)));
        connect(
            tChild, SIGNAL(TranslationChanged(kvGLObject *)), SLOT(objectChanged(kvGLObject *)));
        connect(tChild, SIGNAL(MatrixChanged(kvGLObject *)), SLOT(objectChanged(kvGLObject *)));
    }
    connect(m_boundingBox, SIGNAL(LineWidthChnaged()), SLOT(objectChanged()));
    connect(m_modelCenter, SIGNAL(LineWidthChanged()), SLOT(objectChanged()));
    m_silent = false;
}

// Overload for the children's argument-less line-width signals.
void kvGLModel::objectChanged()
{
    emit ObjectChanged(this);
}

void kvGLModel::objectChanged(kvGLObject *)
{
    emit ObjectChanged(this);
}

// Each generated setter stores the value unchecked and emits its argument-less signal unless
// m_silent is set.
#define KV_SETTER(Name, Field, Type, Signal)                                                       \
    void kvGLModel::Name(Type pValue)                                                              \
    {                                                                                              \
        Field = pValue;                                                                            \
        if (!m_silent)                                                                             \
            emit Signal();                                                                         \
    }

KV_SETTER(setAmbientColor, m_ambientColor, QColor, AmbientColorChanged)
KV_SETTER(
    setAmbientReflectivityColor, m_ambientReflectivityColor, float, AmbientReflectivityColorChanged)
KV_SETTER(setDiffuseColor, m_diffuseColor, QColor, DiffuseColorChanged)
KV_SETTER(
    setDiffuseReflectivityColor, m_diffuseReflectivityColor, float, DiffuseReflectivityColorChange)
KV_SETTER(setSpecularColor, m_specularColor, QColor, SpecularColorChanged)
KV_SETTER(setSpecularReflectivityColor, m_specularReflectivityColor, float,
    SpecularReflectivityColorChanged)
KV_SETTER(setShininess, m_shininess, float, ShininessChanged)
KV_SETTER(setRotation, m_rotation, kvVector3D, RotationChanged)

#undef KV_SETTER

void kvGLModel::setScale(float pValue)
{
    // A part scaled to nothing or by a value that is not a number cannot be shown or printed.
    if (!(pValue > 0.0f) || !std::isfinite(pValue))
        return;
    // Reached only for a finite value above 0: NaN fails the comparison and infinity fails
    // std::isfinite.
    m_scale = pValue;
    if (!m_silent)
        emit ScaleChanged();
}

void kvGLModel::setUserRotation(kvVector3D pValue)
{
    m_userRotation = pValue;
    if (!m_silent)
        emit UserRotationChanged(this);
}

void kvGLModel::setUserTranslation(kvVector3D pValue)
{
    // Emits even while m_silent is set.
    m_userTranslation = pValue;
    emit UserTranslationChanged(this);
}

void kvGLModel::setModel(kvModel pModel)
{
    m_model = pModel;
    // The cached shape box belongs to the old mesh, so it is dropped even if the shape matrix is
    // unchanged.
    m_shapeValid = false;
    setVertices(m_model.vertexVector());
    // Without a current context nothing is uploaded here; initializeGL uploads later because the
    // buffer is not yet created.
    upload();
    emit ObjectChanged(this);
}

void kvGLModel::upload()
{
    // The positions, then a normal for each of them (zero past the mesh's normals), go
    // straight into the buffer: the normals are never made whole here.
    const kvVector3D *tPositions = m_vertices.constData();
    const qint64 tCount = m_vertices.size();
    const kvModel &tModel = m_model;
    // The filler may be asked for any range of the 2 * tCount vectors. Example: with 3 positions
    // and a range starting at 2 of length 3, position 2 goes to pTo[0], and normals 0 and 1 go to
    // pTo[1] and pTo[2].
    uploadFilled(2 * tCount, [&](kvVector3D *pTo, qint64 pFirst, qint64 pCount) {
        const qint64 tEnd = pFirst + pCount;
        if (pFirst < tCount) {
            Kv::BulkMemory::copy(
                pTo, tPositions + pFirst, size_t(qMin(tEnd, tCount) - pFirst) * sizeof(kvVector3D));
        }
        // Start of the part of the range that lies in the normal half; it is not below tEnd when
        // the range holds only positions.
        const qint64 tNormalFirst = qMax(pFirst, tCount);
        if (tNormalFirst < tEnd) {
            tModel.writeNormals(int(tNormalFirst - tCount), int(tEnd - tNormalFirst),
                pTo + (tNormalFirst - pFirst));
        }
    });
}

void kvGLModel::initializeGL()
{
    // The children and the program are set up once per model; later calls only make up a missed
    // upload.
    if (!m_glInitialized) {
        m_glInitialized = true;
        m_boundingBox->initializeGL();
        m_modelCenter->initializeGL();
        buildProgram("kvModelVertexShader.vert", "kvModelFragmentShader.frag");
    }
    // A mesh set before the context existed has not been uploaded yet.
    if (!buffer().isCreated() && !m_vertices.isEmpty())
        upload();
}

QMatrix4x4 kvGLModel::placementMatrix(kvVector3D pTranslation, kvVector3D pRotation, float pScale)
{
    QMatrix4x4 tMatrix;
    tMatrix.translate(pTranslation);
    // The translation is on the left, so a point is turned and scaled first and then moved, and
    // the translation is not scaled.
    return tMatrix * Kv::placementMatrix(pRotation, pScale);
}

QMatrix4x4 kvGLModel::currentMatrix() const
{
    return placementMatrix(
        m_translation.add(m_userTranslation), Kv::addedAngles(m_rotation, m_userRotation), m_scale);
}

QMatrix4x4 kvGLModel::shapeMatrix() const
{
    // Same turn and scale with no translation, so the shape box does not change when the part is
    // only moved.
    return placementMatrix(
        kvVector3D(0, 0, 0), Kv::addedAngles(m_rotation, m_userRotation), m_scale);
}

kvBoundingBox kvGLModel::shapeBox() const
{
    const QMatrix4x4 tShape = shapeMatrix();
    // The pass over the mesh runs only when the turn or scale changed or setModel dropped the
    // cache; dragging reuses the box.
    if (!m_shapeValid || !(tShape == m_shapeKey)) {
        m_shapeBox = m_model.boudningBoxFromMatrix(tShape);
        m_shapeKey = tShape;
        m_shapeValid = true;
    }
    return m_shapeBox;
}

kvBoundingBox kvGLModel::placedBox() const
{
    const kvBoundingBox tShape = shapeBox();
    if (tShape.isEmpty())
        return tShape;
    // A translation moves every mapped point by the same offset, so it moves the box.
    const kvVector3D tOffset = m_translation.add(m_userTranslation);
    kvBoundingBox tBox;
    // Example: a shape box from (-5, 0, -5) to (5, 10, 5) with offset (20, 0, 0) becomes (15, 0,
    // -5) to (25, 10, 5).
    tBox.add(tShape.minPoint().add(tOffset));
    tBox.add(tShape.maxPoint().add(tOffset));
    return tBox;
}

bool kvGLModel::fitsInside(const kvBoundingBox &pBox, kvVector3D pBedSize)
{
    // A volume or a corner that is not a number cannot be said to fit.
    if (!pBedSize.isFinite())
        return false;
    for (const kvVector3D &tPoint : pBox.box()) {
        // A single corner that is NaN, infinite or outside fails the whole box.
        if (!tPoint.isFinite() || !Kv::pointInside(tPoint, pBedSize))
            return false;
    }
    return true;
}

bool kvGLModel::fitsVolume(kvVector3D pBedSize, float pMargin) const
{
    // The placed box leaves out points that overflow (a huge scale); such a part does not
    // fit, which the placed corners of the mesh's own box show.
    const kvBoundingBox tMesh = m_model.boundingBox();
    if (!tMesh.isEmpty()) {
        // Mapping only the mesh box's corners is cheap and catches a matrix that sends points to
        // infinity.
        const QMatrix4x4 tMatrix = currentMatrix();
        for (const kvVector3D &tCorner : tMesh.box()) {
            if (!kvVector3D(tMatrix.map(QVector3D(tCorner))).isFinite())
                return false;
        }
    }
    const kvBoundingBox tPlaced = placedBox();
    // A margin of 0, a negative margin or NaN fails pMargin > 0 and adds nothing.
    if (!(pMargin > 0.0f) || tPlaced.isEmpty())
        return fitsInside(tPlaced, pBedSize);
    // The skirt lies on the plate around the part: it widens the footprint, not the height.
    kvBoundingBox tFootprint;
    // Example: margin 3 around a part from -10 to 10 in X and Z gives a footprint from -13 to 13;
    // Y stays.
    tFootprint.add(tPlaced.minPoint().subtract(kvVector3D(pMargin, 0, pMargin)));
    tFootprint.add(tPlaced.maxPoint().add(kvVector3D(pMargin, 0, pMargin)));
    return fitsInside(tFootprint, pBedSize);
}

bool kvGLModel::liesOffPlate(kvVector3D pBedSize) const
{
    const kvBoundingBox tBox = placedBox();
    if (tBox.isEmpty())
        return false;
    // True when exactly one end passes the half size. On a plate of 200 (half 100), X from 90 to
    // 130 is off on one side; -150 to 150 passes both ends and is only too big; -50 to 50 passes
    // neither.
    const auto tOneSide = [](float pMin, float pMax, float pSize) {
        const float tHalf = pSize * 0.5f;
        return (pMin < -tHalf) != (pMax > tHalf);
    };
    return tOneSide(tBox.minPoint().x(), tBox.maxPoint().x(), pBedSize.x())
        || tOneSide(tBox.minPoint().z(), tBox.maxPoint().z(), pBedSize.z());
}

void kvGLModel::checkBounds(kvVector3D pBedSize, float pMargin)
{
    // setColor emits ColorChanged, which the model forwards as ObjectChanged.
    m_boundingBox->setColor(
        fitsVolume(pBedSize, pMargin) ? QColor(Qt::darkGreen) : QColor(Qt::red));
}

void kvGLModel::land(float pFloor)
{
    const kvBoundingBox tBox = shapeBox();
    kvVector3D tTranslation = m_translation;
    // The shape box has no translation, so a lowest Y of -12 and a floor of 0 give translation Y
    // 12, whatever the old translation was.
    tTranslation.setY(pFloor - tBox.minPoint().y());
    setTranslation(tTranslation);
    setUserTranslation(kvVector3D(0, 0, 0));
}

void kvGLModel::landInPlace(float pFloor)
{
    const kvVector3D tDrag = m_userTranslation;
    kvVector3D tTranslation = m_translation;
    tTranslation.setY(pFloor - shapeBox().minPoint().y());
    setTranslation(tTranslation);
    // The drag in Y is dropped because the new base Y already sets the height; the drag in X and Z
    // is kept.
    setUserTranslation(kvVector3D(tDrag.x(), 0, tDrag.z()));
}

void kvGLModel::center()
{
    const kvVector3D tCenter = shapeBox().center();
    kvVector3D tTranslation = m_translation;
    // Negating the shape centre puts the centre over the origin; Y is left as landed.
    tTranslation.setX(-tCenter.x());
    tTranslation.setZ(-tCenter.z());
    setTranslation(tTranslation);
    setUserTranslation(kvVector3D(0, 0, 0));
}

void kvGLModel::paintGL(QMatrix4x4 pProjection, QMatrix4x4 pView, kvVector3D pLight)
{
    if (!m_visible)
        return;
    m_matrix = currentMatrix();
    const QMatrix4x4 tPVM = pProjection * pView * m_matrix;
    m_modelViewMatrix = pView * m_matrix;
    if (canDraw()) {
        QGLShaderProgram *tProgram = program();
        tProgram->bind();
        vertexBuffer().bind();
        tProgram->enableAttributeArray("pVertex");
        tProgram->setAttributeBuffer("pVertex", GL_FLOAT, 0, 3, 0);
        tProgram->enableAttributeArray("pNormal");
        // Normals start bufferVertices() vectors in, right after the positions, matching the
        // layout upload writes.
        tProgram->setAttributeBuffer(
            "pNormal", GL_FLOAT, bufferVertices() * int(sizeof(kvVector3D)), 3, 0);
        tProgram->setUniformValue("pColor", m_color);
        tProgram->setUniformValue("pAmbient", m_ambientColor);
        tProgram->setUniformValue("pDiffuse", m_diffuseColor);
        tProgram->setUniformValue("pSpecular", m_specularColor);
        tProgram->setUniformValue("pShininess", m_shininess);
        tProgram->setUniformValue("pPVMMatrix", tPVM);
        tProgram->setUniformValue("pVMMatrix", m_modelViewMatrix);
        tProgram->setUniformValue("pNormalMatrix", m_modelViewMatrix.normalMatrix());
        tProgram->setUniformValue("pLightDir", QVector3D(pLight));
        // The attribute sources are already recorded, so the buffer can be unbound before drawing.
        vertexBuffer().release();
        glDrawArrays(GL_TRIANGLES, 0, drawCount());
        tProgram->disableAttributeArray("pVertex");
        tProgram->disableAttributeArray("pNormal");
        tProgram->release();
    }
    // The mesh's own box goes through the same model matrix, so the outline follows the placed
    // part; it is drawn even when the mesh cannot be.
    m_boundingBox->paintGL(tPVM, m_model.boundingBox());
}
