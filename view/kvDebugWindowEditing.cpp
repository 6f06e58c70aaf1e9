// Edits in the inspector: each field, button and box applied to the view's objects
// through their own setters.
#include "kvDebugWindow.h"

#include "kvDialogs.h"
#include "kvGLCamera.h"
#include "kvGLFrameScope.h"
#include "kvGLLightSource.h"
#include "kvGLModel.h"
#include "kvGLModelCenter.h"
#include "kvGLModelMBR.h"
#include "kvGLOrigin.h"
#include "kvGLPrinterArea.h"
#include "kvGLPrinterBed.h"
#include "kvGLPrinterBedCenter.h"
#include "kvGLRulers.h"
#include "kvGLRulersShade.h"
#include "kvGLWindow.h"
#include "kvVertexTableModel.h"
#include "kvWidgetHelpers.h"
#include "ui_kvDebugWindow.h"

#include <cmath>

using namespace Kv::Defines;

namespace {

// Writes an integer into a field as decimal text, e.g. 45 becomes "45".
void showInteger(QLineEdit *pField, int pValue)
{
    pField->setText(QString::number(pValue));
}

// Builds a vector from three text fields, each parsed by Kv::floatFromText. The edit slots call it
// on every keystroke, so all three components are read even when only one field changed.
kvVector3D vectorFrom(QLineEdit *pX, QLineEdit *pY, QLineEdit *pZ)
{
    return kvVector3D(Kv::floatFromText(pX->text()), Kv::floatFromText(pY->text()),
        Kv::floatFromText(pZ->text()));
}

// Truncated toward zero; NaN and values beyond int give a bounded integer.
int truncatedInt(float pValue)
{
    // NaN is the only value that compares unequal to itself, so this test catches it and returns
    // 0.
    if (!(pValue == pValue))
        return 0;
    // The bounds are the floats nearest the int range that still convert exactly: floats near 2^31
    // are 128 apart, and 2147483520 is 2^31 - 128. Examples: 3.9 gives 3, -3.9 gives -3, and 1e10
    // or infinity gives 2147483520.
    return int(qBound(-2147483520.0f, std::trunc(pValue), 2147483520.0f));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Edit slots. Each acts only when bound and not while the window writes its own fields;
// it holds the guard while it applies, so the object's echo does not rewrite the field
// being typed in.

#define KV_EDIT_GUARD                                                                              \
    if (!canEdit())                                                                                \
        return;                                                                                    \
    Guard tGuard(m_initializing)

// Adds a lookup of the first model to the edit check; the slot returns when the view has none. The
// guard is taken before the lookup and held until the slot returns. The final return takes its
// semicolon from the place where the macro is used.
#define KV_MODEL_EDIT_GUARD                                                                        \
    KV_EDIT_GUARD;                                                                                 \
    kvGLModel *tModel = firstModel();                                                              \
    if (!tModel)                                                                                   \
    return

// The dialog starts from the view's current colour. The view and the window's own swatch are
// updated only when the dialog gives a valid colour.
void kvDebugWindow::backgroundColorChanged()
{
    KV_EDIT_GUARD;
    QColor tColor;
    if (!chooseColor(m_glWindow->backgroundColor(), &tColor))
        return;
    m_glWindow->setBackgroundColor(tColor);
    // Shows the colour just applied; the guard is still held, so this write is not taken as
    // another edit.
    setBackgroundColor(tColor);
}

// The passed text is ignored: all three eye fields are read, so the camera centre always gets the
// full vector shown.
void kvDebugWindow::cameraPositionTextChanged(QString)
{
    KV_EDIT_GUARD;
    m_glWindow->camera()->setCenter(
        vectorFrom(ui->eyePositionXBox, ui->eyePositionYBox, ui->eyePositionZBox));
}

void kvDebugWindow::cameraUpDirectionTextChanged(QString)
{
    KV_EDIT_GUARD;
    m_glWindow->camera()->setUp(
        vectorFrom(ui->eyeUpPositionXBox, ui->eyeUpPositionYBox, ui->eyeUpPositionZBox));
}

// Applies the slider value as the camera angle and mirrors it into the angle text box, e.g.
// position 45 sets angle 45.0 and the text "45".
void kvDebugWindow::angleSliderChanged(int pValue)
{
    KV_EDIT_GUARD;
    m_glWindow->camera()->setAngle(float(pValue));
    showInteger(ui->projectionAngleTextBox, pValue);
}

// This slot receives no value, so it reads the slider and applies the same angle and text as
// angleSliderChanged().
void kvDebugWindow::angleSliderReleaseed()
{
    KV_EDIT_GUARD;
    const int tValue = ui->projectionAngleSlider->value();
    m_glWindow->camera()->setAngle(float(tValue));
    showInteger(ui->projectionAngleTextBox, tValue);
}

// Each keystroke applies the parsed value at once; there is no wait for editing to finish.
void kvDebugWindow::nearPlaneTextChanged(QString pText)
{
    KV_EDIT_GUARD;
    m_glWindow->camera()->setNearPlane(Kv::floatFromText(pText));
}

void kvDebugWindow::farPlaneTextChanged(QString pText)
{
    KV_EDIT_GUARD;
    m_glWindow->camera()->setFarPlane(Kv::floatFromText(pText));
}

// The alpha field drives the camera's theta, matching how initializeWidget() fills it.
void kvDebugWindow::rotationAlpahTextChanged(QString pText)
{
    KV_EDIT_GUARD;
    m_glWindow->camera()->setTheta(Kv::floatFromText(pText));
}

void kvDebugWindow::rotationBetaTextChanged(QString pText)
{
    KV_EDIT_GUARD;
    m_glWindow->camera()->setPhi(Kv::floatFromText(pText));
}

void kvDebugWindow::scaleValueTextChanged(QString pText)
{
    KV_EDIT_GUARD;
    m_glWindow->camera()->setDistance(Kv::floatFromText(pText));
}

// Each edge is parsed as a float and truncated toward zero, e.g. "12.7" gives 12 and "-12.7" gives
// -12. The rectangle is built from its top-left and bottom-right corners. QRect counts both
// corners as inside, so left -100 and right 100 give a width of 201.
void kvDebugWindow::orthoSizeTextChanged(QString)
{
    KV_EDIT_GUARD;
    auto tEdge = [](QLineEdit *pField) { return truncatedInt(Kv::floatFromText(pField->text())); };
    const QPoint tTopLeft(
        tEdge(ui->glPerspectiveOrthoLeftText), tEdge(ui->glPerspectiveOrthoTopText));
    const QPoint tBottomRight(
        tEdge(ui->glPerspectiveOrthoRightText), tEdge(ui->glPerspectiveOrthoBottomText));
    m_glWindow->setOrthographicSize(QRect(tTopLeft, tBottomRight));
}

// Reads the checkbox after the click instead of tracking a toggle, so the object always ends up
// matching what the box shows.
void kvDebugWindow::originVisibleChanged()
{
    KV_EDIT_GUARD;
    m_glWindow->origin()->setVisible(ui->glOriginVisibleCheck->isChecked());
}

void kvDebugWindow::originLineWidthTextChanged(QString pText)
{
    KV_EDIT_GUARD;
    m_glWindow->origin()->setLineWidth(Kv::floatFromText(pText));
}

void kvDebugWindow::originColorButtonClicked()
{
    KV_EDIT_GUARD;
    Kv::updateGLObjectColorAndLabel(ui->glOriginColorLabel, m_glWindow->origin());
}

// All three translation fields are passed together, so an edit in any one re-sends the origin's
// whole translation.
void kvDebugWindow::originTranslationChanged(QString)
{
    KV_EDIT_GUARD;
    Kv::updateGLObjectTranslationFromLineEdit(ui->glOriginTranslationXText,
        ui->glOriginTranslationYText, ui->glOriginTranslationZText, m_glWindow->origin());
}

void kvDebugWindow::printerAreaVisibleChanged()
{
    KV_EDIT_GUARD;
    m_glWindow->printerArea()->setVisible(ui->glPrinterAreaVisibleCheck->isChecked());
}

void kvDebugWindow::printerAreaColorChnaged()
{
    KV_EDIT_GUARD;
    Kv::updateGLObjectColorAndLabel(ui->glPrinterAreaColorLabel, m_glWindow->printerArea());
}

void kvDebugWindow::printerAreaLineWidthTextChanged(QString pText)
{
    KV_EDIT_GUARD;
    m_glWindow->printerArea()->setLineWidth(Kv::floatFromText(pText));
}

// Dimensions are set as one vector from all three fields; a change in one field re-sends the other
// two as they stand.
void kvDebugWindow::printerAreaDimensionsChanged(QString)
{
    KV_EDIT_GUARD;
    m_glWindow->printerArea()->setDimensions(vectorFrom(ui->glPrinterAreaDimensionsXText,
        ui->glPrinterAreaDimensionsYText, ui->glPrinterAreaDimensionsZText));
}

void kvDebugWindow::printerAreaTranslationChanged(QString)
{
    KV_EDIT_GUARD;
    Kv::updateGLObjectTranslationFromLineEdit(ui->glPrinterAreaTranslationXText,
        ui->glPrinterAreaTranslationYText, ui->glPrinterAreaTranslationZText,
        m_glWindow->printerArea());
}

void kvDebugWindow::printerBedVisibleChanged()
{
    KV_EDIT_GUARD;
    m_glWindow->printerBed()->setVisible(ui->glPrinterBedVisibleCheck->isChecked());
}

void kvDebugWindow::printerBedColorChanged()
{
    KV_EDIT_GUARD;
    Kv::updateGLObjectColorAndLabel(ui->glPrinterBedColorLabel, m_glWindow->printerBed());
}

void kvDebugWindow::printerBedLineWidthTextChanged(QString pText)
{
    KV_EDIT_GUARD;
    m_glWindow->printerBed()->setLineWidth(Kv::floatFromText(pText));
}

void kvDebugWindow::printerBedDimensionsChanged(QString)
{
    KV_EDIT_GUARD;
    m_glWindow->printerBed()->setDimensions(vectorFrom(ui->glPrinterBedDimensionsXText,
        ui->glPrinterBedDimensionsYText, ui->glPrinterBedDimensionsZText));
}

void kvDebugWindow::printerBedTranslationChanged(QString)
{
    KV_EDIT_GUARD;
    Kv::updateGLObjectTranslationFromLineEdit(ui->glPrinterBedTranslationXText,
        ui->glPrinterBedTranslationYText, ui->glPrinterBedTranslationZText,
        m_glWindow->printerBed());
}

void kvDebugWindow::printerBedCenterVisibleChanged()
{
    KV_EDIT_GUARD;
    m_glWindow->printerBedCenter()->setVisible(ui->glPrinterBedCenterVisibleCheck->isChecked());
}

void kvDebugWindow::printerBedCenterColorChanged()
{
    KV_EDIT_GUARD;
    Kv::updateGLObjectColorAndLabel(
        ui->glPrinterBedCenterColorLabel, m_glWindow->printerBedCenter());
}

void kvDebugWindow::printerBedCenterSizeChanged(QString pText)
{
    KV_EDIT_GUARD;
    // Size is parsed as a double, unlike the float fields elsewhere.
    m_glWindow->printerBedCenter()->setSize(Kv::doubleFromText(pText));
}

void kvDebugWindow::printerBedCenterSlicesChanged(QString pText)
{
    KV_EDIT_GUARD;
    m_glWindow->printerBedCenter()->setSlices(Kv::intFromText(pText));
}

void kvDebugWindow::printerBedCenterTranslationChanged(QString)
{
    KV_EDIT_GUARD;
    Kv::updateGLObjectTranslationFromLineEdit(ui->glPrinterBedCenterPositionXText,
        ui->glPrinterBedCenterPositionYText, ui->glPrinterBedCenterPositionZText,
        m_glWindow->printerBedCenter());
}

// Rulers: a "Bed Size" field sets its own ruler's length along that ruler's axis.
#define KV_RULER_SLOTS(L, Axis)                                                                    \
    void kvDebugWindow::rulers##L##VisibleChanged()                                                \
    {                                                                                              \
        KV_EDIT_GUARD;                                                                             \
        m_glWindow->rulers##L()->setVisible(ui->glRulers##L##VisibleCheck->isChecked());           \
    }                                                                                              \
    void kvDebugWindow::rulers##L##LineWidthTextChanged(QString pText)                             \
    {                                                                                              \
        KV_EDIT_GUARD;                                                                             \
        m_glWindow->rulers##L()->setLineWidth(Kv::floatFromText(pText));                           \
    }                                                                                              \
    void kvDebugWindow::rulers##L##ColorButtonClicked()                                            \
    {                                                                                              \
        KV_EDIT_GUARD;                                                                             \
        Kv::updateGLObjectColorAndLabel(ui->glRulers##L##ColorLabel, m_glWindow->rulers##L());     \
    }                                                                                              \
    void kvDebugWindow::rulers##L##BedSizeChanged(QString pText)                                   \
    {                                                                                              \
        KV_EDIT_GUARD;                                                                             \
        kvGLRulers *tRulers = m_glWindow->rulers##L();                                             \
        kvVector3D tSize = tRulers->bedSize();                                                     \
        tSize[Axis] = Kv::floatFromText(pText);                                                    \
        tRulers->setBedSize(tSize);                                                                \
    }                                                                                              \
    void kvDebugWindow::rulers##L##TranslationChanged(QString)                                     \
    {                                                                                              \
        KV_EDIT_GUARD;                                                                             \
        Kv::updateGLObjectTranslationFromLineEdit(ui->glRuler##L##TranslationXText,                \
            ui->glRuler##L##TranslationYText, ui->glRuler##L##TranslationZText,                    \
            m_glWindow->rulers##L());                                                              \
    }

// Each expansion defines five ruler slots for one axis. Bed Size reads the ruler's whole bed size,
// replaces only component Axis and sets it back. For the Y ruler (Axis 1) with bed size (200, 220,
// 250), typing 300 sets (200, 300, 250).
KV_RULER_SLOTS(X, 0)
KV_RULER_SLOTS(Y, 1)
KV_RULER_SLOTS(Z, 2)
#undef KV_RULER_SLOTS

#define KV_SHADE_SLOTS(L)                                                                          \
    void kvDebugWindow::rulersShade##L##VisibleChanged()                                           \
    {                                                                                              \
        KV_EDIT_GUARD;                                                                             \
        m_glWindow->ruler##L##Shade()->setVisible(                                                 \
            ui->glRulersShade##L##VisibleCheck->isChecked());                                      \
    }                                                                                              \
    void kvDebugWindow::rulersShade##L##ColorButtonClicked()                                       \
    {                                                                                              \
        KV_EDIT_GUARD;                                                                             \
        Kv::updateGLObjectColorAndLabel(                                                           \
            ui->glRulersShade##L##ColorLabel, m_glWindow->ruler##L##Shade());                      \
    }                                                                                              \
    void kvDebugWindow::rulersShade##L##WidthTextChanged(QString pText)                            \
    {                                                                                              \
        KV_EDIT_GUARD;                                                                             \
        m_glWindow->ruler##L##Shade()->setWidth(Kv::floatFromText(pText));                         \
    }                                                                                              \
    void kvDebugWindow::rulersShade##L##AlphaTextChanged(QString pText)                            \
    {                                                                                              \
        KV_EDIT_GUARD;                                                                             \
        m_glWindow->ruler##L##Shade()->setAlpha(Kv::floatFromText(pText));                         \
    }                                                                                              \
    void kvDebugWindow::rulersShade##L##TranslationChanged(QString)                                \
    {                                                                                              \
        KV_EDIT_GUARD;                                                                             \
        Kv::updateGLObjectTranslationFromLineEdit(ui->glRulerShade##L##TranslationXText,           \
            ui->glRulerShade##L##TranslationYText, ui->glRulerShade##L##TranslationZText,          \
            m_glWindow->ruler##L##Shade());                                                        \
    }

KV_SHADE_SLOTS(X)
KV_SHADE_SLOTS(Y)
KV_SHADE_SLOTS(Z)
#undef KV_SHADE_SLOTS

void kvDebugWindow::modelScaleChanged(double pValue)
{
    // Scale is set before centerModel() so the model is placed using its new size; the scope
    // object lives until the slot returns, covering both calls.
    KV_MODEL_EDIT_GUARD;
    // The part is placed again as a scale set in the main window places it, in one frame.
    const kvGLFrameScope tFrame(m_glWindow);
    tModel->setScale(float(pValue));
    m_glWindow->centerModel();
}

void kvDebugWindow::modelVisibleChanged()
{
    KV_MODEL_EDIT_GUARD;
    // Acts on whichever model is first at the time of the click.
    tModel->setVisible(ui->glModelVisibleCheck->isChecked());
}

void kvDebugWindow::modelColorClicked()
{
    KV_MODEL_EDIT_GUARD;
    Kv::updateGLObjectColorAndLabel(ui->modelColorLabel, tModel);
}

void kvDebugWindow::modelColorAmbientClicked()
{
    KV_MODEL_EDIT_GUARD;
    QColor tColor;
    if (!chooseColor(tModel->ambientColor(), &tColor))
        return;
    tModel->setAmbientColor(tColor);
    // The swatch shows the colour read back from the model after setting, so it reflects what the
    // model stored.
    setModelAmbientColor(tModel->ambientColor());
}

void kvDebugWindow::modelColorDiffuseClicked()
{
    KV_MODEL_EDIT_GUARD;
    QColor tColor;
    if (!chooseColor(tModel->diffuseColor(), &tColor))
        return;
    tModel->setDiffuseColor(tColor);
    setModelDiffuseColor(tModel->diffuseColor());
}

void kvDebugWindow::modelColorSpecularClicked()
{
    KV_MODEL_EDIT_GUARD;
    QColor tColor;
    if (!chooseColor(tModel->specularColor(), &tColor))
        return;
    tModel->setSpecularColor(tColor);
    setModelSpecularColor(tModel->specularColor());
}

// A reflectivity is picked as a grey: the chosen colour's brightness (0..1) is the factor.
void kvDebugWindow::modelColorAmbientReflectClicked()
{
    KV_MODEL_EDIT_GUARD;
    QColor tColor;
    if (!chooseColor(Kv::reflectivitySwatchColor(tModel->ambientReflectivityColor()), &tColor))
        return;
    // valueF() is the largest of the three channels scaled to 0..1, so picking (51, 102, 204)
    // stores 204/255 = 0.8. The swatch is then rebuilt from the stored factor, so a coloured pick
    // is displayed as the conversion of that factor.
    tModel->setAmbientReflectivityColor(float(tColor.valueF()));
    setModelAmbientReflectivityColor(
        Kv::reflectivitySwatchColor(tModel->ambientReflectivityColor()));
}

void kvDebugWindow::modelColorDiffuseReflectClicked()
{
    KV_MODEL_EDIT_GUARD;
    QColor tColor;
    if (!chooseColor(Kv::reflectivitySwatchColor(tModel->diffuseReflectivityColor()), &tColor))
        return;
    // Same conversion as the ambient reflectivity: only the brightness of the pick is kept.
    tModel->setDiffuseReflectivityColor(float(tColor.valueF()));
    setModelDiffuseReflectivityColor(
        Kv::reflectivitySwatchColor(tModel->diffuseReflectivityColor()));
}

void kvDebugWindow::modelColorSpecularReflectClicked()
{
    KV_MODEL_EDIT_GUARD;
    QColor tColor;
    if (!chooseColor(Kv::reflectivitySwatchColor(tModel->specularReflectivityColor()), &tColor))
        return;
    // Only the brightness is kept here too, and the swatch is rebuilt from the stored specular
    // factor.
    tModel->setSpecularReflectivityColor(float(tColor.valueF()));
    setModelSpecularReflectivityColor(
        Kv::reflectivitySwatchColor(tModel->specularReflectivityColor()));
}

void kvDebugWindow::modelShininessTextChanged(QString pText)
{
    KV_MODEL_EDIT_GUARD;
    // Shininess is applied to the first model on each keystroke.
    tModel->setShininess(Kv::floatFromText(pText));
}

void kvDebugWindow::modelTranslationTextChanged(QString)
{
    KV_MODEL_EDIT_GUARD;
    Kv::updateGLObjectTranslationFromLineEdit(
        ui->modelTranslationXText, ui->modelTranslationYText, ui->modelTranslationZText, tModel);
}

void kvDebugWindow::modelRotationTextChanged(QString)
{
    KV_MODEL_EDIT_GUARD;
    // Rotation is sent whole, built from the three rotation fields; a change in any one field
    // re-sends all three angles.
    tModel->setRotation(
        vectorFrom(ui->modelRotationXText, ui->modelRotationYText, ui->modelRotationZText));
}

void kvDebugWindow::lightSourceVisibleChanged()
{
    KV_EDIT_GUARD;
    // The light source is a fixed view object, so this slot uses the plain edit check and not the
    // model lookup.
    m_glWindow->lightSource()->setVisible(ui->glLightSourceVisibleCheck->isChecked());
}

void kvDebugWindow::lightSourceAngleTextChanged(QString)
{
    KV_EDIT_GUARD;
    // Angle, position and world translation are three separate vectors on the light, each set from
    // its own row of fields.
    m_glWindow->lightSource()->setAngle(vectorFrom(
        ui->glLightSourceAngleXText, ui->glLightSourceAngleYText, ui->glLightSourceAngleZText));
}

void kvDebugWindow::lightSourcePositionTextChanged(QString)
{
    KV_EDIT_GUARD;
    m_glWindow->lightSource()->setPosition(vectorFrom(ui->glLightSourcePositionXText,
        ui->glLightSourcePositionYText, ui->glLightSourcePositionZText));
}

void kvDebugWindow::lightSourceTranslationTextChanged(QString)
{
    KV_EDIT_GUARD;
    Kv::updateGLObjectTranslationFromLineEdit(ui->glLightSourceWorldXText,
        ui->glLightSourceWorldYText, ui->glLightSourceWorldZText, m_glWindow->lightSource());
}

void kvDebugWindow::modelMBRLineWidthChanged(QString pText)
{
    KV_MODEL_EDIT_GUARD;
    // The bounding box belongs to whichever model is first at edit time, so after the first model
    // changes, these fields act on the new model's box.
    tModel->boundingBox()->setLineWidth(Kv::floatFromText(pText));
}

void kvDebugWindow::modelMBRVisibleChanged()
{
    KV_MODEL_EDIT_GUARD;
    tModel->boundingBox()->setVisible(ui->glModelMBRVisibleCheck->isChecked());
}

void kvDebugWindow::modelMBRColorClicked()
{
    KV_MODEL_EDIT_GUARD;
    Kv::updateGLObjectColorAndLabel(ui->glModelMBRColorLabel, tModel->boundingBox());
}

void kvDebugWindow::modelMBRTranslationChanged(QString)
{
    KV_MODEL_EDIT_GUARD;
    Kv::updateGLObjectTranslationFromLineEdit(ui->glModelMBRTranslationXText,
        ui->glModelMBRTranslationYText, ui->glModelMBRTranslationZText, tModel->boundingBox());
}

void kvDebugWindow::modelCenterVisibleChanged()
{
    KV_MODEL_EDIT_GUARD;
    // The centre marker is reached through the first model, like the box above.
    tModel->modelCenter()->setVisible(ui->glModelCenterVisibleCheck->isChecked());
}

void kvDebugWindow::modelCenterColorClicked()
{
    KV_MODEL_EDIT_GUARD;
    Kv::updateGLObjectColorAndLabel(ui->glModelCenterColorLabel, tModel->modelCenter());
}

void kvDebugWindow::modelCenterLineWidthChanged(QString pText)
{
    KV_MODEL_EDIT_GUARD;
    // The line width goes to the centre marker of the first model, parsed as a float like the
    // other width fields.
    tModel->modelCenter()->setLineWidth(Kv::floatFromText(pText));
}

#undef KV_MODEL_EDIT_GUARD
#undef KV_EDIT_GUARD
