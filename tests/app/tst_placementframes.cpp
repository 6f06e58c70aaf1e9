#include "kvDialogRecorder.h"
#include "kvGLModel.h"
#include "kvGLModelMBR.h"
#include "kvGLWindow.h"
#include "kvMainWindow.h"
#include "kvStartup.h"
#include "kvTestSupport.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>

// The main window's placement and view commands, given with the 3D view drawn: each one
// draws one frame of the view.
class tst_placementframes : public QObject
{
    Q_OBJECT

    // Shows the window; its view once that is on the screen and can be drawn, else null.
    static kvGLWindow *shownView(kvMainWindow &pWindow)
    {
        pWindow.resize(1000, 650);
        pWindow.show();
        if (!QTest::qWaitForWindowExposed(&pWindow))
            return nullptr;
        kvGLWindow *tView = pWindow.glWindow();
        const bool tDrawable = QTest::qWaitFor(
            [&] { return tView->testAttribute(Qt::WA_Mapped) && tView->isValid(); }, 20000);
        return tDrawable ? tView : nullptr;
    }

private slots:
    void initTestCase()
    {
        kvMainWindow::setPortProvider([] { return QVector<kvMainWindow::PortInfo>(); });
        QVERIFY(Kv::Startup::prepare());
    }
    void cleanupTestCase() { kvMainWindow::setPortProvider(nullptr); }

    void commandDrawsOneFrame_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("rotate: a digit typed") << "leXRot";
        QTest::newRow("scale: one step up") << "sbScale";
        QTest::newRow("centre") << "tbCenter";
        QTest::newRow("land") << "landModelButton";
        QTest::newRow("reset the view") << "resetCameraButton";
        QTest::newRow("parallel view") << "orthoButton";
        QTest::newRow("perspective view") << "perspectiveButton";
    }
    void commandDrawsOneFrame()
    {
        QFETCH(QString, control);
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        kvGLWindow *tView = shownView(tWindow);
        QVERIFY(tView);
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        QCOMPARE(tView->glModels().size(), 1);
        kvGLModel *tModel = tView->glModels().first();
        QCoreApplication::processEvents();

        // Every frame uploads the part's box anew: its vertex signal counts the frames.
        QSignalSpy tFrames(tModel->boundingBox(), &kvGLObject::VerticesChanged);
        QWidget *tControl = tWindow.findChild<QWidget *>(control);
        QVERIFY2(tControl, qPrintable(control));
        if (auto *tEdit = qobject_cast<QLineEdit *>(tControl)) {
            QTest::keyClick(tEdit, '5');
            QCOMPARE(tModel->userRotation().x(), tEdit->text().toFloat());
            QVERIFY(tModel->userRotation().x() != 0.0f);
        } else if (auto *tSpin = qobject_cast<QDoubleSpinBox *>(tControl)) {
            QTest::keyClick(tSpin, Qt::Key_Up);
            QVERIFY(tModel->scale() > 1.0f);
        } else {
            QTest::mouseClick(tControl, Qt::LeftButton);
        }
        QCOMPARE(tFrames.count(), 1);
        QVERIFY(tDialogs.requests.isEmpty());
    }

    // A part's name on the window takes no room of the view's: a load does not resize the view
    // and draw it once more.
    void loadKeepsTheViewsSize()
    {
        KvTest::DialogRecorder tDialogs;
        kvMainWindow tWindow;
        kvGLWindow *tView = shownView(tWindow);
        QVERIFY(tView);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QSize tBefore = tView->size();
        QSignalSpy tResized(tView, &kvGLWindow::sizeChanged);
        tWindow.loadModel(KvTest::dataPath(QStringLiteral("cube10.stl")));
        QCOMPARE(tView->glModels().size(), 1);
        // The layout the load asked for is done now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(tView->size(), tBefore);
        QCOMPARE(tResized.count(), 0);
        QVERIFY(tDialogs.requests.isEmpty());
    }
};

KV_TEST_MAIN(tst_placementframes)
#include "tst_placementframes.moc"
