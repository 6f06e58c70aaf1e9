/*
 * Holds what every drawn object shares: visibility, colour, translation, matrix, a vertex list,
 * one GL buffer and one shader program. Its setters emit a change signal unless m_silent is set.
 * An upload either copies the vertex list, plus optional data after it, into storage that can be
 * kept between uploads, or fills a buffer of a given size through a callback, mapped when allowed
 * and otherwise in staged parts. The paint helpers read positions from the buffer's start and any
 * per-vertex colour after them, and they draw only when canDraw() holds.
 */
#include "kvGLObject.h"

#include "kvLogging.h"

#include <QGLShaderProgram>
#include <QOpenGLContext>

#include <limits>

namespace {

// A process-wide switch read by each uploadFilled call; false sends uploads through a staging
// copy.
bool gMappedUploads = true;

} // namespace

kvGLObject::kvGLObject(QObject *pParent)
    : QObject(pParent)
{
    m_buffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
    // No signals are emitted while the defaults are set.
    m_silent = true;
    kvGLObject::setVisible(true);
    kvGLObject::setColor(Qt::black);
    kvGLObject::setTranslation(kvVector3D(0, 0, 0));
    m_silent = false;
}

kvGLObject::~kvGLObject() = default;

void kvGLObject::setMappedUploads(bool pAllowed)
{
    gMappedUploads = pAllowed;
}

void kvGLObject::initializeGL() { }

void kvGLObject::paintGL(QMatrix4x4, QMatrix4x4) { }

void kvGLObject::setVisible(bool pValue)
{
    m_visible = pValue;
    if (!m_silent)
        emit VisibleChanged(this);
}

void kvGLObject::setColor(QColor pValue)
{
    m_color = pValue;
    if (!m_silent)
        emit ColorChanged(this);
}

void kvGLObject::setVertices(QVector<kvVector3D> pValue)
{
    m_vertices.clear();
    m_vertices = pValue;
    if (!m_silent)
        emit VerticesChanged(this);
}

void kvGLObject::setTranslation(kvVector3D pValue)
{
    m_translation = pValue;
    if (!m_silent)
        emit TranslationChanged(this);
}

void kvGLObject::setMatrix(QMatrix4x4 pValue)
{
    m_matrix = pValue;
    if (!m_silent)
        emit MatrixChanged(this);
}

void kvGLObject::buildProgram(const QString &pVertexFile, const QString &pFragmentFile)
{
    // Without a current context no program is made, and any previous one is kept.
    if (!QOpenGLContext::currentContext())
        return;
    // A program is bound to the context it was built in; build a fresh one each time.
    m_program = std::make_unique<QGLShaderProgram>();
    m_program->addShaderFromSourceFile(
        QGLShader::Vertex, QStringLiteral(":shaders/") + pVertexFile);
    m_program->addShaderFromSourceFile(
        QGLShader::Fragment, QStringLiteral(":shaders/") + pFragmentFile);
    m_program->link();
}

bool kvGLObject::bindForUpload(qint64 pBytes)
{
    if (!QOpenGLContext::currentContext())
        return false;
    // The buffer API sizes in int, so larger data is refused and the buffered vertex count drops
    // to 0.
    if (pBytes > std::numeric_limits<int>::max()) {
        qCWarning(lcView, "kvGLObject: %lld bytes of vertex data do not fit one buffer", pBytes);
        m_bufferVertices = 0;
        return false;
    }
    // The buffer is created on the first upload that has a context current.
    if (!m_buffer.isCreated() && !m_buffer.create())
        return false;
    return m_buffer.bind();
}

bool kvGLObject::uploadBuffer(
    Reserve pPolicy, const void *pSecond, int pSecondBytes, int pReserveBytes)
{
    const qint64 tPositionBytes64 = qint64(m_vertices.size()) * qint64(sizeof(kvVector3D));
    if (!bindForUpload(tPositionBytes64 + qMax(0, pSecondBytes)))
        return false;
    const int tPositionBytes = int(tPositionBytes64);
    const int tBytes = tPositionBytes + qMax(0, pSecondBytes);
    // Example: with a reserve of 4096 and 1200 bytes of data, the first upload allocates 4096; a
    // later upload of 3000 bytes writes in place; one of 5000 bytes allocates 5000.
    const int tReserve = qMax(tBytes, pReserveBytes);
    // Storage reserved once is overwritten in place, and grown only if the data outgrows it.
    if (pPolicy == Reserve::EveryTime || m_buffer.size() <= 0 || m_buffer.size() < tBytes)
        m_buffer.allocate(pPolicy == Reserve::EveryTime ? tBytes : tReserve);
    if (tPositionBytes > 0)
        m_buffer.write(0, m_vertices.constData(), tPositionBytes);
    if (pSecond && pSecondBytes > 0)
        m_buffer.write(tPositionBytes, pSecond, pSecondBytes);
    m_buffer.release();
    // Counts positions only, so the extra data starts this many vectors in.
    m_bufferVertices = m_vertices.size();
    return true;
}

bool kvGLObject::uploadFilled(qint64 pVectors, const Filler &pFill)
{
    const qint64 tCount = qMax<qint64>(0, pVectors);
    const qint64 tBytes = tCount * qint64(sizeof(kvVector3D));
    if (!bindForUpload(tBytes))
        return false;
    // Storage is allocated at the exact size on each call, without data.
    m_buffer.allocate(int(tBytes));
    bool tWritten = false;
    if (tBytes > 0 && gMappedUploads) {
        if (void *tMapped = m_buffer.map(QOpenGLBuffer::WriteOnly)) {
            pFill(static_cast<kvVector3D *>(tMapped), 0, tCount);
            // False when the driver lost the data meanwhile: it is written once more below.
            tWritten = m_buffer.unmap();
        }
    }
    if (!tWritten && tBytes > 0) {
        // Staging holds at most 2^18 vectors, so a large buffer is filled and written in parts of
        // that size, each at its own offset.
        const qint64 tPart = qMin<qint64>(tCount, qint64(1) << 18);
        std::unique_ptr<kvVector3D[]> tData(new kvVector3D[size_t(tPart)]);
        for (qint64 tFirst = 0; tFirst < tCount; tFirst += tPart) {
            const qint64 tHere = qMin(tPart, tCount - tFirst);
            pFill(tData.get(), tFirst, tHere);
            m_buffer.write(int(tFirst * qint64(sizeof(kvVector3D))), tData.get(),
                int(tHere * qint64(sizeof(kvVector3D))));
        }
    }
    m_buffer.release();
    // Counts m_vertices, not pVectors, so a filler that writes two vectors per vertex leaves this
    // count as the offset of the second half.
    m_bufferVertices = m_vertices.size();
    return true;
}

bool kvGLObject::canDraw() const
{
    // Each paint helper returns early unless there is a linked program, a created buffer,
    // something to draw and a current context.
    return m_program && m_program->isLinked() && m_buffer.isCreated() && drawCount() > 0
        && QOpenGLContext::currentContext();
}

QGLShaderProgram *kvGLObject::bindPositions()
{
    QGLShaderProgram *tProgram = m_program.get();
    tProgram->bind();
    m_buffer.bind();
    tProgram->enableAttributeArray("pPosition");
    tProgram->setAttributeBuffer("pPosition", GL_FLOAT, 0, 3, 0);
    return tProgram;
}

void kvGLObject::paintLines(const QMatrix4x4 &pMatrix, float pLineWidth, unsigned int pMode)
{
    if (!canDraw())
        return;
    QGLShaderProgram *tProgram = bindPositions();
    tProgram->setUniformValue("pColor", m_color);
    tProgram->setUniformValue("pMatrix", pMatrix);
    m_buffer.release();
    // A width of 0 or less keeps the current GL line width.
    if (pLineWidth > 0)
        glLineWidth(pLineWidth);
    glDrawArrays(pMode, 0, drawCount());
    tProgram->disableAttributeArray("pPosition");
    tProgram->release();
}

void kvGLObject::paintTranslated(
    const QMatrix4x4 &pProjection, const QMatrix4x4 &pView, float pLineWidth, unsigned int pMode)
{
    if (!m_visible)
        return;
    // The matrix is rebuilt from the translation alone on each paint, replacing any value set by
    // setMatrix.
    m_matrix = QMatrix4x4();
    m_matrix.translate(m_translation);
    paintLines(pProjection * pView * m_matrix, pLineWidth, pMode);
}

void kvGLObject::paintColored(
    const char *pMatrixName, const QMatrix4x4 &pMatrix, int pColorComponents, unsigned int pMode)
{
    if (!canDraw())
        return;
    QGLShaderProgram *tProgram = bindPositions();
    tProgram->enableAttributeArray("pColor");
    // Colours follow the positions in the buffer, with pColorComponents floats per vertex.
    tProgram->setAttributeBuffer(
        "pColor", GL_FLOAT, m_bufferVertices * int(sizeof(kvVector3D)), pColorComponents, 0);
    tProgram->setUniformValue(pMatrixName, pMatrix);
    m_buffer.release();
    glDrawArrays(pMode, 0, drawCount());
    tProgram->disableAttributeArray("pPosition");
    tProgram->disableAttributeArray("pColor");
    tProgram->release();
}
