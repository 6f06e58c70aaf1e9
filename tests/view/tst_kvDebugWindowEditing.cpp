/*
 * Drives a kvDebugWindow bound to a counting GL view and checks that each widget edit (typing,
 * check boxes, colour buttons, slider, spin box) changes the view's objects, or leaves them alone
 * where it should. Every test calls bind() first, which builds and shows a fresh CountingView,
 * optionally gives it a cube model, and then creates the inspector and hands it the view and
 * model. cleanup() then destroys the inspector before the view. The number() and vector() probes
 * map readable names to getter lambdas, so the data functions can name both a widget and the
 * property it should reach. Colour dialogs go through a KvTest::DialogRecorder: each request is
 * recorded, and the queued answers are consumed in order.
 */
#include "kvCountingView.h"
#include "kvDebugWindow.h"
#include "kvDialogRecorder.h"
#include "kvGLCamera.h"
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
#include "kvTestSupport.h"
#include "kvViewFixtures.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <memory>

using namespace Kv::Defines;

namespace {
// Reads the colour a swatch label paints behind itself, which is the palette entry for its
// background role; tests compare this against the colour chosen in a dialog.
QColor swatchColor(QLabel *pLabel)
{
    return pLabel->palette().color(pLabel->backgroundRole());
}

// Replaces a field's text by typing it, one key at a time.
void type(QLineEdit *pField, const QString &pText)
{
    // Clearing first makes the typed text replace the old value instead of appending to it;
    // eachKeystrokeApplies shows the cleared, empty field is itself applied as 0.
    pField->clear();
    // keyClicks sends one key event per character, so the inspector sees and applies every
    // intermediate text, such as "2" and "2." on the way to "2.5".
    QTest::keyClicks(pField, pText);
}
} // namespace

// Editing the view's objects through the inspector.
class tst_kvDebugWindowEditing : public QObject
{
    Q_OBJECT
private:
    // Typed as the base kvGLWindow, but bind() always stores a KvViewTest::CountingView here,
    // which countingView() relies on.
    std::unique_ptr<kvGLWindow> m_view;
    // Holds a pointer to the view after initializeWidget, so cleanup() resets it before m_view.
    std::unique_ptr<kvDebugWindow> m_window;

    // Must succeed before any accessor is used; with pWithModel false, glModels() stays empty and
    // initializeModel is skipped, which is the state modelEditsWithoutModel needs.
    bool bind(bool pWithModel = true)
    {
        m_view = std::make_unique<KvViewTest::CountingView>();
        // If the view cannot be shown, bind returns false and the caller's QVERIFY fails the test
        // before the inspector exists.
        if (!KvViewTest::showAndWait(m_view.get()))
            return false;
        if (pWithModel)
            m_view->replaceModel(0, KvViewTest::cube(20));
        m_window = std::make_unique<kvDebugWindow>();
        m_window->initializeWidget(m_view.get());
        if (pWithModel)
            m_window->initializeModel(m_view->glModels().first()->model());
        return true;
    }

    // Returns null when no QLineEdit child has that object name; data-driven tests check this with
    // QVERIFY2 so a misspelled name reports itself.
    QLineEdit *edit(const QString &pName) const { return m_window->findChild<QLineEdit *>(pName); }
    KvViewTest::CountingView *countingView() const
    {
        // The static_cast is sound only because bind() creates a CountingView; it gives access to
        // paint counts and the onPaint hook.
        return static_cast<KvViewTest::CountingView *>(m_view.get());
    }
    // Looks the model up on every call, so after replaceModel it returns the new one; calling it
    // with no model bound (bind(false)) is not supported.
    kvGLModel *model() const { return m_view->glModels().first(); }

    // The numeric property a field edits.
    double number(const QString &pName) const
    {
        kvGLWindow *v = m_view.get();
        // The map is rebuilt on every call; the model entries capture this rather than v, so
        // model() is resolved when the probe runs, not when the map is built.
        const QMap<QString, std::function<double()>> tProbes = {
            {"origin line width", [v] { return v->origin()->lineWidth(); }},
            {"area line width", [v] { return v->printerArea()->lineWidth(); }},
            {"bed line width", [v] { return v->printerBed()->lineWidth(); }},
            {"ruler Y line width", [v] { return v->rulersY()->lineWidth(); }},
            {"near", [v] { return v->camera()->nearPlane(); }},
            {"far", [v] { return v->camera()->farPlane(); }},
            {"theta", [v] { return v->camera()->theta(); }},
            {"phi", [v] { return v->camera()->phi(); }},
            {"distance", [v] { return v->camera()->distance(); }},
            {"slices", [v] { return v->printerBedCenter()->slices(); }},
            {"size", [v] { return v->printerBedCenter()->size(); }},
            {"shade Z width", [v] { return v->rulerZShade()->width(); }},
            {"shade X alpha", [v] { return v->rulerXShade()->alpha(); }},
            {"ruler Y bed size", [v] { return v->rulersY()->bedSize().y(); }},
            {"ruler Y bed size x", [v] { return v->rulersY()->bedSize().x(); }},
            {"shininess", [this] { return model()->shininess(); }},
            {"MBR line width", [this] { return model()->boundingBox()->lineWidth(); }},
            {"centre line width", [this] { return model()->modelCenter()->lineWidth(); }},
        };
        // An unknown probe name yields -12345 instead of failing outright, so a typo in the data
        // table shows up as a comparison failure.
        return tProbes.value(pName, [] { return -12345.0; })();
    }

    kvVector3D vector(const QString &pName) const
    {
        kvGLWindow *v = m_view.get();
        const QMap<QString, std::function<kvVector3D()>> tProbes = {
            {"origin", [v] { return v->origin()->translation(); }},
            {"area", [v] { return v->printerArea()->translation(); }},
            {"area size", [v] { return v->printerArea()->dimensions(); }},
            {"bed size", [v] { return v->printerBed()->dimensions(); }},
            {"bed centre", [v] { return v->printerBedCenter()->translation(); }},
            {"ruler Z", [v] { return v->rulersZ()->translation(); }},
            {"shade Y", [v] { return v->rulerYShade()->translation(); }},
            {"light world", [v] { return v->lightSource()->translation(); }},
            {"light angle", [v] { return v->lightSource()->angle(); }},
            {"light position", [v] { return v->lightSource()->position(); }},
            {"camera", [v] { return v->camera()->center(); }},
            {"camera up", [v] { return v->camera()->up(); }},
            {"model", [this] { return model()->translation(); }},
            {"model rotation", [this] { return model()->rotation(); }},
            {"MBR", [this] { return model()->boundingBox()->translation(); }},
        };
        // Unknown names fall back to (-1, -1, -1) for the same reason as in number().
        return tProbes.value(pName, [] { return kvVector3D(-1, -1, -1); })();
    }

private slots:
    // Runs after every test function and every data row; the inspector goes first because it was
    // initialized with the view it still points to.
    void cleanup()
    {
        m_window.reset();
        m_view.reset();
    }

    // Each row names a line edit by object name, the text to type, the number() probe that reads
    // the edited property, and the value that property must hold afterwards.
    void typedNumbers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<double>("expected");
        QTest::newRow("line width") << "glOriginLineWidthText"
                                    << "2.5"
                                    << "origin line width" << 2.5;
        // Text that does not parse as a number is applied as 0 rather than ignored; the comma row
        // shows that "1,5" is not read as a decimal.
        QTest::newRow("letters") << "glPrinterAreaLineWidthText"
                                 << "abc"
                                 << "area line width" << 0.0;
        QTest::newRow("comma") << "glPrinterBedLineWidthText"
                               << "1,5"
                               << "bed line width" << 0.0;
        // Non-finite input ("nan", "inf") is also applied as 0, so the camera and line widths
        // never receive a non-finite value from a field.
        QTest::newRow("nan") << "glRulersYLineWidthText"
                             << "nan"
                             << "ruler Y line width" << 0.0;
        QTest::newRow("inf") << "rotationAlphaText"
                             << "inf"
                             << "theta" << 0.0;
        // 1e39 exceeds the largest float, so it is treated like unparseable text and gives 0.
        QTest::newRow("beyond float") << "rotationBetaText"
                                      << "1e39"
                                      << "phi" << 0.0;
        // 1e30 fits in a float, so it is kept; the expected value is double(1e30f) because the
        // camera stores a float, and comparing with the double 1e30 would fail on the rounding.
        QTest::newRow("huge angle") << "rotationAlphaText"
                                    << "1e30"
                                    << "theta" << double(1e30f);
        QTest::newRow("minus five") << "rotationBetaText"
                                    << "-5"
                                    << "phi" << -5.0;
        QTest::newRow("near") << "projectionNearPlaneTextBox"
                              << "0.5"
                              << "near" << 0.5;
        // An emptied field counts as 0, the same as clear() in type().
        QTest::newRow("far emptied") << "projectionFarPlaneTextBox"
                                     << ""
                                     << "far" << 0.0;
        QTest::newRow("distance") << "scaleValueText"
                                  << "2.5"
                                  << "distance" << 2.5;
        QTest::newRow("slices") << "glPrinterBedCenterSlicesText"
                                << "24"
                                << "slices" << 24.0;
        // The slice count accepts only whole numbers: "16.5" gives 0, while "24" gives 24.
        QTest::newRow("slices fraction") << "glPrinterBedCenterSlicesText"
                                         << "16.5"
                                         << "slices" << 0.0;
        QTest::newRow("size") << "glPrinterBedCenterSizeText"
                              << "7.25"
                              << "size" << 7.25;
        QTest::newRow("size comma") << "glPrinterBedCenterSizeText"
                                    << "5,5"
                                    << "size" << 0.0;
        QTest::newRow("shade width") << "glRulersShadeZWidthText"
                                     << "4"
                                     << "shade Z width" << 4.0;
        QTest::newRow("shade alpha") << "glRulersShadeXAlphaText"
                                     << "0.25"
                                     << "shade X alpha" << 0.25;
        QTest::newRow("ruler bed size") << "glRulersYBedSizeText"
                                        << "150"
                                        << "ruler Y bed size" << 150.0;
        // Same typing as the previous row, but this row reads bedSize().x(): the Y ruler's field
        // changes only the y component, and x must still be 200.
        QTest::newRow("ruler bed size own axis") << "glRulersYBedSizeText"
                                                 << "150"
                                                 << "ruler Y bed size x" << 200.0;
        QTest::newRow("shininess") << "modelShininessText"
                                   << "20"
                                   << "shininess" << 20.0;
        QTest::newRow("MBR line width") << "glModelMBRLineWidthText"
                                        << "3"
                                        << "MBR line width" << 3.0;
        QTest::newRow("centre line width") << "glModelCenterLineWidthText"
                                           << "0.5"
                                           << "centre line width" << 0.5;
    }

    // Besides the applied value, checks that the field keeps exactly what was typed, even when the
    // value was rejected to 0.
    void typedNumbers()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, probe);
        QFETCH(double, expected);
        QVERIFY(bind());
        QLineEdit *tField = edit(field);
        QVERIFY2(tField, qPrintable(field));
        type(tField, text);
        QCOMPARE(tField->text(), text);
        QCOMPARE(number(probe), expected);
        // The scene still draws with the value.
        m_view->updateGL();
    }

    // Records the line width each time LineWidthChanged fires while "2.5" is typed, proving that
    // each keystroke is applied as it happens.
    void eachKeystrokeApplies()
    {
        QVERIFY(bind());
        QList<float> tApplied;
        kvGLOrigin *tOrigin = m_view->origin();
        connect(tOrigin, &kvGLOrigin::LineWidthChanged, this,
            [&] { tApplied << tOrigin->lineWidth(); });
        type(edit("glOriginLineWidthText"), "2.5");
        // Traced: clear() gives 0, "2" gives 2, "2." still parses as 2, and "2.5" gives 2.5, so
        // four signals in this order.
        QCOMPARE(tApplied, QList<float>({0.0f, 2.0f, 2.0f, 2.5f}));
        // The field being typed in keeps the typed text.
        type(edit("glOriginLineWidthText"), "-");
        QCOMPARE(edit("glOriginLineWidthText")->text(), QString("-"));
        // A lone "-" is not a number, so the width becomes 0 while the field still shows "-".
        QCOMPARE(tOrigin->lineWidth(), 0.0f);
    }

    // An edit shows at once: its frame is drawn before the keystroke returns.
    void editShowsAtOnce_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("probe");
        QTest::newRow("camera angle") << "rotationAlphaText"
                                      << "theta";
        QTest::newRow("line width") << "glOriginLineWidthText"
                                    << "origin line width";
        QTest::newRow("shade alpha") << "glRulersShadeXAlphaText"
                                     << "shade X alpha";
        QTest::newRow("material") << "modelShininessText"
                                  << "shininess";
    }
    // The onPaint hook samples the probe during every paint caused by a single '7' key press, so
    // the last sample must already be 7 when keyClick returns; maxDepth must stay 1.
    void editShowsAtOnce()
    {
        QFETCH(QString, field);
        QFETCH(QString, probe);
        QVERIFY(bind());
        QLineEdit *tField = edit(field);
        QVERIFY2(tField, qPrintable(field));
        tField->clear();
        KvViewTest::CountingView *tView = countingView();
        QVector<double> tShown;
        tView->onPaint = [&] { tShown << number(probe); };
        QTest::keyClick(tField, '7');
        // Detached before the locals go out of scope, because the hook captures tShown and probe
        // by reference.
        tView->onPaint = nullptr;
        QVERIFY(!tShown.isEmpty());
        QCOMPARE(tShown.last(), 7.0);
        QCOMPARE(tView->maxDepth, 1);
    }

    // Object names are built as prefix + axis letter + suffix; the camera fields end in "Box"
    // while all the others end in "Text".
    void vectorFromThreeFields_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("probe");
        QTest::newRow("origin") << "glOriginTranslation"
                                << "Text"
                                << "origin";
        QTest::newRow("printer area") << "glPrinterAreaTranslation"
                                      << "Text"
                                      << "area";
        QTest::newRow("area size") << "glPrinterAreaDimensions"
                                   << "Text"
                                   << "area size";
        QTest::newRow("bed size") << "glPrinterBedDimensions"
                                  << "Text"
                                  << "bed size";
        QTest::newRow("bed centre") << "glPrinterBedCenterPosition"
                                    << "Text"
                                    << "bed centre";
        QTest::newRow("ruler Z") << "glRulerZTranslation"
                                 << "Text"
                                 << "ruler Z";
        QTest::newRow("shade Y") << "glRulerShadeYTranslation"
                                 << "Text"
                                 << "shade Y";
        QTest::newRow("light world") << "glLightSourceWorld"
                                     << "Text"
                                     << "light world";
        QTest::newRow("light angle") << "glLightSourceAngle"
                                     << "Text"
                                     << "light angle";
        QTest::newRow("light position") << "glLightSourcePosition"
                                        << "Text"
                                        << "light position";
        QTest::newRow("camera") << "eyePosition"
                                << "Box"
                                << "camera";
        QTest::newRow("camera up") << "eyeUpPosition"
                                   << "Box"
                                   << "camera up";
        QTest::newRow("model") << "modelTranslation"
                               << "Text"
                               << "model";
        QTest::newRow("model rotation") << "modelRotation"
                                        << "Text"
                                        << "model rotation";
        QTest::newRow("model box") << "glModelMBRTranslation"
                                   << "Text"
                                   << "MBR";
    }

    void vectorFromThreeFields()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QString, probe);
        QVERIFY(bind());
        QLineEdit *tX = edit(prefix + "X" + suffix);
        QLineEdit *tY = edit(prefix + "Y" + suffix);
        QLineEdit *tZ = edit(prefix + "Z" + suffix);
        QVERIFY(tX && tY && tZ);
        // X and Z are filled with setText, so the only keystrokes are in Y; the result below still
        // carries all three values, showing that the edit reads every axis field.
        tX->setText("11");
        tZ->setText("-33");
        // Typing into the middle field alone sets all three axes.
        type(tY, "22.5");
        QCOMPARE(vector(probe), kvVector3D(11, 22.5f, -33));
        // A non-numeric X becomes 0 while Y and Z keep their values, matching the single-field
        // rule in typedNumbers.
        type(tX, "x");
        QCOMPARE(vector(probe), kvVector3D(0, 22.5f, -33));
    }

    // The orthographic rectangle is a QRect, so typed edges end up as ints.
    void orthographicRectangle()
    {
        QVERIFY(bind());
        type(edit("glPerspectiveOrthoLeftText"), "-100");
        type(edit("glPerspectiveOrthoTopText"), "80");
        type(edit("glPerspectiveOrthoRightText"), "100");
        type(edit("glPerspectiveOrthoBottomText"), "-80");
        QRect tRect = m_view->orthographicSize();
        QCOMPARE(tRect.left(), -100);
        QCOMPARE(tRect.top(), 80);
        QCOMPARE(tRect.right(), 100);
        QCOMPARE(tRect.bottom(), -80);
        // Fractions are truncated toward zero: 100.9 gives 100 and -0.5 gives 0.
        type(edit("glPerspectiveOrthoRightText"), "100.9");
        type(edit("glPerspectiveOrthoBottomText"), "-0.5");
        tRect = m_view->orthographicSize();
        QCOMPARE(tRect.right(), 100);
        QCOMPARE(tRect.bottom(), 0);
        // A top far beyond int range must not disturb the other edges; the left edge is checked to
        // stay -100.
        type(edit("glPerspectiveOrthoTopText"), "1e20");
        QCOMPARE(m_view->orthographicSize().left(), -100);
    }

    void visibilityChecks_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("object");
        QTest::newRow("origin") << "glOriginVisibleCheck"
                                << "origin";
        QTest::newRow("bed") << "glPrinterBedVisibleCheck"
                             << "bed";
        QTest::newRow("bed centre") << "glPrinterBedCenterVisibleCheck"
                                    << "bed centre";
        QTest::newRow("ruler Y") << "glRulersYVisibleCheck"
                                 << "ruler Y";
        QTest::newRow("shade Z") << "glRulersShadeZVisibleCheck"
                                 << "shade Z";
        QTest::newRow("light") << "glLightSourceVisibleCheck"
                               << "light";
        QTest::newRow("model") << "glModelVisibleCheck"
                               << "model";
        QTest::newRow("model box") << "glModelMBRVisibleCheck"
                                   << "MBR";
        QTest::newRow("model centre") << "glModelCenterVisibleCheck"
                                      << "centre";
    }

    // Each visibility check starts checked; one click hides its object and a second click shows it
    // again.
    void visibilityChecks()
    {
        QFETCH(QString, check);
        QFETCH(QString, object);
        QVERIFY(bind());
        // Built after bind() because the model entries call model(), which needs a model in the
        // view.
        const QMap<QString, kvGLObject *> tObjects = {{"origin", m_view->origin()},
            {"bed", m_view->printerBed()}, {"bed centre", m_view->printerBedCenter()},
            {"ruler Y", m_view->rulersY()}, {"shade Z", m_view->rulerZShade()},
            {"light", m_view->lightSource()}, {"model", model()}, {"MBR", model()->boundingBox()},
            {"centre", model()->modelCenter()}};
        // QMap::value returns nullptr for an unknown key, which the QVERIFY below catches together
        // with a missing check box.
        kvGLObject *tObject = tObjects.value(object);
        auto *tCheck = m_window->findChild<QCheckBox *>(check);
        QVERIFY(tCheck && tObject);
        QVERIFY(tCheck->isChecked());
        tCheck->click();
        QVERIFY(!tObject->visible());
        tCheck->click();
        QVERIFY(tObject->visible());
    }

    void colourButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("swatch");
        QTest::addColumn<QString>("object");
        QTest::newRow("origin") << "glOriginColorButton"
                                << "glOriginColorLabel"
                                << "origin";
        QTest::newRow("printer area") << "glPrinterAreaColorButton"
                                      << "glPrinterAreaColorLabel"
                                      << "area";
        QTest::newRow("bed centre") << "glPrinterBedCenterColorButton"
                                    << "glPrinterBedCenterColorLabel"
                                    << "bed centre";
        QTest::newRow("ruler X") << "glRulersXColorButton"
                                 << "glRulersXColorLabel"
                                 << "ruler X";
        QTest::newRow("shade Z") << "glRulersShadeZColorButton"
                                 << "glRulersShadeZColorLabel"
                                 << "shade Z";
        QTest::newRow("model") << "modelColorButton"
                               << "modelColorLabel"
                               << "model";
        QTest::newRow("model centre") << "glModelCenterColorButton"
                                      << "glModelCenterColorLabel"
                                      << "centre";
    }

    // First click with no queued answer: the recorder treats the dialog as cancelled, which must
    // change neither the object nor its swatch. Second click with an answer: both must take the
    // new colour.
    void colourButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, swatch);
        QFETCH(QString, object);
        QVERIFY(bind());
        const QMap<QString, kvGLObject *> tObjects = {{"origin", m_view->origin()},
            {"area", m_view->printerArea()}, {"bed centre", m_view->printerBedCenter()},
            {"ruler X", m_view->rulersX()}, {"shade Z", m_view->rulerZShade()}, {"model", model()},
            {"MBR", model()->boundingBox()}, {"centre", model()->modelCenter()}};
        kvGLObject *tObject = tObjects.value(object);
        auto *tButton = m_window->findChild<QPushButton *>(button);
        auto *tSwatch = m_window->findChild<QLabel *>(swatch);
        QVERIFY(tObject && tButton && tSwatch);
        const QColor tBefore = tObject->color();

        KvTest::DialogRecorder tDialogs;
        // Cancelled: nothing changes.
        QTest::mouseClick(tButton, Qt::LeftButton);
        QCOMPARE(tDialogs.requests.size(), 1);
        QCOMPARE(tDialogs.requests[0].kind, kvDialogs::Color);
        // The dialog is opened on the object's current colour.
        QCOMPARE(tDialogs.requests[0].color, tBefore);
        QCOMPARE(tObject->color(), tBefore);
        QCOMPARE(swatchColor(tSwatch), tBefore);

        tDialogs.answers << QColor(10, 20, 30);
        QTest::mouseClick(tButton, Qt::LeftButton);
        QCOMPARE(tObject->color(), QColor(10, 20, 30));
        QCOMPARE(swatchColor(tSwatch), QColor(10, 20, 30));
        // autoFillBackground must be on, or the label would not paint the palette colour that
        // swatchColor reads.
        QVERIFY(tSwatch->autoFillBackground());
    }

    // Six answers are queued and consumed in click order: yellow for the background, then (1,2,3),
    // (4,5,6), (7,8,9), grey 128 and pure blue for the model's material buttons.
    void backgroundAndMaterialColours()
    {
        QVERIFY(bind());
        KvTest::DialogRecorder tDialogs;
        auto tClick = [&](const char *pButton) {
            QTest::mouseClick(m_window->findChild<QPushButton *>(pButton), Qt::LeftButton);
        };
        auto tSwatch = [&](const char *pLabel) {
            return swatchColor(m_window->findChild<QLabel *>(pLabel));
        };
        tDialogs.answers << QColor(Qt::yellow) << QColor(1, 2, 3) << QColor(4, 5, 6)
                         << QColor(7, 8, 9) << QColor(128, 128, 128) << QColor(0, 0, 255);
        tClick("backgroundColorButton");
        QCOMPARE(m_view->backgroundColor(), QColor(Qt::yellow));
        QCOMPARE(tSwatch("backgroundColorLabel"), QColor(Qt::yellow));
        tClick("modelColorAmbientButton");
        // The ambient dialog opens on black, the current ambient colour.
        QCOMPARE(tDialogs.requests.last().color, QColor(Qt::black));
        QCOMPARE(model()->ambientColor(), QColor(1, 2, 3));
        QCOMPARE(tSwatch("modelColorAmbientLabel"), QColor(1, 2, 3));
        tClick("modelDiffuseColorButton");
        QCOMPARE(model()->diffuseColor(), QColor(4, 5, 6));
        QCOMPARE(tSwatch("modelDiffuseColorLabel"), QColor(4, 5, 6));
        tClick("modelSpecularColorButton");
        QCOMPARE(model()->specularColor(), QColor(7, 8, 9));
        // A reflectivity is the chosen colour's brightness.
        tClick("modelDiffuseReflectColorButton");
        // The diffuse reflectivity dialog opens on white.
        QCOMPARE(tDialogs.requests.last().color, QColor(Qt::white));
        // Grey (128,128,128) becomes a reflectivity of 128/255.
        QCOMPARE(model()->diffuseReflectivityColor(), 128.0f / 255.0f);
        QCOMPARE(tSwatch("modelDiffuseReflectColorLabel"), QColor(128, 128, 128));
        tClick("modelSpecularReflectColorButton");
        // Pure blue (0,0,255) gives 1.0: its brightest channel is 255, even though red and green
        // are 0.
        QCOMPARE(model()->specularReflectivityColor(), 1.0f);
        // Cancelled: the ambient colour stays.
        tClick("modelColorAmbientButton");
        // The queue is now empty, so this dialog counts as cancelled.
        QCOMPARE(model()->ambientColor(), QColor(1, 2, 3));
        tClick("modelAmbientReflectColorButton");
        // Also cancelled for lack of an answer; the ambient reflectivity still reads 1.0.
        QCOMPARE(model()->ambientReflectivityColor(), 1.0f);
        // The box's colour is the view's fit signal again at the next paint; the swatch
        // shows the choice.
        tDialogs.answers << QColor(10, 20, 30);
        tClick("glModelMBRColorButton");
        // Only the swatch is checked, because the box's own colour is set again by the view at the
        // next paint.
        QCOMPARE(tSwatch("glModelMBRColorLabel"), QColor(10, 20, 30));
    }

    // Only a completed drag of the slider sets the camera angle; keyboard steps and typing in the
    // angle text box leave the angle alone.
    void angleSlider()
    {
        QVERIFY(bind());
        auto *tSlider = m_window->findChild<QSlider *>("projectionAngleSlider");
        kvGLCamera *tCamera = m_view->camera();
        // A drag of the handle.
        tSlider->setSliderDown(true);
        tSlider->setSliderPosition(45);
        tSlider->setSliderDown(false);
        QCOMPARE(tCamera->angle(), 45.0f);
        QCOMPARE(edit("projectionAngleTextBox")->text(), QString("45"));
        // The keyboard moves the slider only.
        tSlider->setFocus();
        QTest::keyClick(tSlider, Qt::Key_Right);
        QCOMPARE(tSlider->value(), 46);
        QCOMPARE(tCamera->angle(), 45.0f);
        // The angle text is not an editor.
        type(edit("projectionAngleTextBox"), "30");
        QCOMPARE(tCamera->angle(), 45.0f);
    }

    // A scale pushed through setModelScale only updates the display and is never written back to
    // the model; a value set on the spin box itself does reach the model.
    void scaleBox()
    {
        QVERIFY(bind());
        auto *tSpin = m_window->findChild<QDoubleSpinBox *>("modelScaleSpinBox");
        // A scale pushed by the main window is shown; the model keeps it.
        model()->setScale(20);
        m_window->setModelScale(20);
        // For a pushed 20 the box shows 10.0, while the model keeps 20.
        QCOMPARE(tSpin->value(), 10.0);
        QCOMPARE(model()->scale(), 20.0f);
        model()->setScale(1.234f);
        m_window->setModelScale(1.234f);
        // The box shows two decimals, so 1.234 reads 1.23, while the model keeps 1.234.
        QCOMPARE(tSpin->value(), 1.23);
        QCOMPARE(model()->scale(), 1.234f);
        // The user's own change reaches the model.
        tSpin->setValue(2.5);
        QCOMPARE(model()->scale(), 2.5f);
    }

    // Typing a scale rescales the part and places it again.
    void scaleEditPlacesThePartAgain()
    {
        QVERIFY(bind());
        auto *tSpin = m_window->findChild<QDoubleSpinBox *>("modelScaleSpinBox");
        // Typed by the user: the part is scaled and stands on the floor again, centred.
        tSpin->selectAll();
        QTest::keyClicks(tSpin, "2.50");
        QCOMPARE(model()->scale(), 2.5f);
        kvBoundingBox tBox = model()->placedBox();
        // Traced: the part spans y from -100 to -50 after scaling, a height of 50, or 2.5 times
        // the 20 given to cube; its centre x is 0.
        QCOMPARE(tBox.minPoint().y(), -100.0f);
        QCOMPARE(tBox.maxPoint().y(), -50.0f);
        QCOMPARE(tBox.center().x(), 0.0f);
        QCOMPARE(model()->boundingBox()->color(), QColor(Qt::darkGreen));
        // Nothing is refused quietly to 0: the box stops at its smallest step.
        tSpin->selectAll();
        QTest::keyClicks(tSpin, "0.00");
        // The minimum is above 0, so typing "0.00" cannot set a zero scale or collapse the placed
        // box to zero height.
        QVERIFY(tSpin->minimum() > 0);
        QVERIFY(model()->scale() > 0);
        tBox = model()->placedBox();
        QVERIFY(tBox.maxPoint().y() > tBox.minPoint().y());
    }

    // One arrow-key step must rescale, place and draw the part exactly once, and not nested;
    // resetCount drops the paints from setup.
    void scaleEditDrawsOneFrame()
    {
        QVERIFY(bind());
        auto *tSpin = m_window->findChild<QDoubleSpinBox *>("modelScaleSpinBox");
        KvViewTest::CountingView *tView = countingView();
        tView->resetCount();
        // One step: the part is scaled and placed again, and drawn once, placed.
        QTest::keyClick(tSpin, Qt::Key_Up);
        // From the starting scale of 1, one step up gives 1.01.
        QCOMPARE(model()->scale(), 1.01f);
        QCOMPARE(tView->paints, 1);
        QCOMPARE(tView->maxDepth, 1);
        QCOMPARE(model()->placedBox().minPoint().y(), -100.0f);
    }

    // With no model bound, every model editor (text fields, scale box, visibility check, colour
    // button) must do nothing: no dialog is opened and no model is created.
    void modelEditsWithoutModel()
    {
        QVERIFY(bind(false));
        KvTest::DialogRecorder tDialogs;
        type(edit("modelShininessText"), "5");
        type(edit("modelTranslationXText"), "5");
        type(edit("glModelMBRLineWidthText"), "5");
        m_window->findChild<QDoubleSpinBox *>("modelScaleSpinBox")->setValue(3);
        m_window->findChild<QCheckBox *>("glModelVisibleCheck")->click();
        QTest::mouseClick(
            m_window->findChild<QPushButton *>("modelColorAmbientButton"), Qt::LeftButton);
        QVERIFY(tDialogs.requests.isEmpty());
        QVERIFY(m_view->glModels().isEmpty());
    }

    // After the view's model is replaced, edits go to the model shown now, not to the one passed
    // to initializeModel in bind().
    void editsReachTheModelShownNow()
    {
        QVERIFY(bind());
        m_view->replaceModel(0, KvViewTest::cube(40));
        type(edit("modelShininessText"), "7");
        QCOMPARE(model()->shininess(), 7.0f);
    }

    // The two projection buttons only toggle against each other: the camera emits no
    // ProjectionTypeChanged and stays perspective.
    void projectionButtonsOnlyToggle()
    {
        QVERIFY(bind());
        kvGLCamera *tCamera = m_view->camera();
        QSignalSpy tType(tCamera, &kvGLCamera::ProjectionTypeChanged);
        auto *tOrtho = m_window->findChild<QPushButton *>("orthoButton");
        auto *tPerspective = m_window->findChild<QPushButton *>("perspectiveButton");
        QTest::mouseClick(tOrtho, Qt::LeftButton);
        QVERIFY(tOrtho->isChecked());
        QTest::mouseClick(tPerspective, Qt::LeftButton);
        QVERIFY(tPerspective->isChecked());
        QVERIFY(!tOrtho->isChecked());
        QCOMPARE(tType.count(), 0);
        QCOMPARE(tCamera->projectionType(), GLProjectionTypePerspective);
    }

    // These fields are not wired to anything: typing into them emits no model or shade signal and
    // leaves the rotation type as View.
    void unwiredFieldsChangeNothing()
    {
        QVERIFY(bind());
        QSignalSpy tModel(model(), &kvGLModel::UserTranslationChanged);
        QSignalSpy tShade(m_view->rulerXShade(), &kvGLRulersShade::LineWidthChanged);
        type(edit("modelUserTranslationXText"), "9");
        type(edit("modelFileTrainglesText"), "9");
        type(edit("glRulersShadeXLineWidthText"), "9");
        type(edit("boundingBoxLineWidthText"), "9");
        type(edit("rotationTypeText"), "Model");
        QCOMPARE(tModel.count(), 0);
        QCOMPARE(tShade.count(), 0);
        QCOMPARE(m_view->rotationType(), GLRotationTypeView);
    }
};

// KV_TEST_MAIN builds the test runner for this class; the .moc include is needed because a
// Q_OBJECT class is declared in this .cpp.
KV_TEST_MAIN(tst_kvDebugWindowEditing)
#include "tst_kvDebugWindowEditing.moc"
