// The title-band buttons and the control menu.

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include "ErrorReportingApplication.h"
#include "SkinShape.h"
#include "WindowFixture.h"

namespace {

// Kept at file scope because the reporter lambda captures nothing and can reach only static data.
QStringList gReports;

// The reporter belongs to the application class, not to the window, and so outlasts a test.
// TearDown puts the real report back, so that no later test writes into gReports by accident.
class WindowCommandsTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        writeList("0.dat", "A\nhttp://127.0.0.1/a\n");
        createWindow();
        showWindow();
        player->calls.clear();
        gReports.clear();
        zentavi::ErrorReportingApplication::setReporter(
            [](const QString &text) { gReports << text; });
    }
    void TearDown() override { zentavi::ErrorReportingApplication::setReporter(nullptr); }
};

TEST_F(WindowCommandsTest, ControlMenuOpensWhereThePointerIsAtRelease) {
    const QPoint screenPoint = window->mapToGlobal(QPoint(200, 150));
    // The events go to the native window so that Qt routes them as it does real ones: the label
    // that took the press also gets the release, though the pointer has left it by then.
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {},
                      window->lblControl->mapTo(window.get(), QPoint(5, 5)));
    QCursor::setPos(screenPoint); // released away from the button
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->mnuControl->isVisible(); }));
    EXPECT_EQ(window->mnuControl->pos(), screenPoint);
    window->mnuControl->hide();
}

// QWidget::setWindowFlags hides a window and may recreate it. The flags are therefore checked on
// the native window, and its handle, its id and its visibility must come through both toggles
// unchanged. The frameless hint must survive as well.
TEST_F(WindowCommandsTest, AlwaysOnTopTogglesInPlace) {
    QWindow *native = window->windowHandle();
    ASSERT_NE(native, nullptr);
    const WId id = window->winId();

    window->mnuTopWindow->trigger();
    EXPECT_TRUE(window->mnuTopWindow->isChecked());
    EXPECT_TRUE(native->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(native->flags() & Qt::FramelessWindowHint);

    window->mnuTopWindow->trigger();
    EXPECT_FALSE(window->mnuTopWindow->isChecked());
    EXPECT_FALSE(native->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(native->flags() & Qt::FramelessWindowHint);

    // Same native window throughout, still shown.
    EXPECT_EQ(window->windowHandle(), native);
    EXPECT_EQ(window->winId(), id);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowCommandsTest, FullScreenAsksThePlayerAndReportsItsFailure) {
    window->mnuFullScreen->trigger();
    EXPECT_EQ(player->calls, (std::vector<std::string>{"fullScreen=true"}));

    // From a real menu pick the failure surfaces in the application's error report.
    player->failing = true;
    // Queued, so the action runs from the event loop once qWait turns it. The failure then reaches
    // the application instead of coming back into the test body.
    QMetaObject::invokeMethod(window->mnuFullScreen, &QAction::trigger, Qt::QueuedConnection);
    QTest::qWait(20);
    EXPECT_EQ(gReports, QStringList{"player failed: fullScreen=true."});
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowCommandsTest, ErrorReportIsAMessageBoxTitledZentaviWithAnErrorIcon) {
    zentavi::ErrorReportingApplication::setReporter(nullptr); // the real report
    player->failing = true;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The report is modal: look at it from its own event loop, then close it.
    QTimer look;
    // The message box runs its own event loop, in which this timer keeps firing every 10 ms. Until
    // the box is up the cast gives null and the tick does nothing; then the texts are copied
    // before accept closes it.
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    look.start(10);
    QMetaObject::invokeMethod(window->mnuFullScreen, &QAction::trigger, Qt::QueuedConnection);
    // The title doubles as the sign that the box has been seen, so it must not be empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }));
    EXPECT_EQ(title, "Zentavi");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text, "player failed: fullScreen=true.");
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowCommandsTest, ErrorReportAddsAFullStopOnlyWhereMissing) {
    using zentavi::ErrorReportingApplication;
    EXPECT_EQ(ErrorReportingApplication::reportText("Access denied"), "Access denied.");
    EXPECT_EQ(ErrorReportingApplication::reportText("Done."), "Done.");
}

// A script with the volume control's file name goes into a directory at the front of PATH, so it
// is found before any real program of that name. It writes its process id to the marker file, but
// the test checks just that the file exists.
TEST_F(WindowCommandsTest, VolumeStartsTheDesktopsVolumeControlFromPath) {
    QTemporaryDir bin;
    const QString marker = bin.filePath("started");
    QFile script(bin.filePath(TfrmMain::volumeControlProgram()));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\n").arg(marker).toUtf8());
    script.close();
    // Without the execute permission the script could not be started by name.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + oldPath);
    window->mnuVolume->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));

    // Nowhere to be found: nothing is shown.
    QTemporaryDir empty;
    // PATH now holds one empty directory, so the lookup has to fail. The old value is put back
    // straight after the trigger, since the environment is shared by the whole process.
    qputenv("PATH", empty.path().toUtf8());
    window->mnuVolume->trigger();
    qputenv("PATH", oldPath);
    // Gives a late report time to arrive before the test states that there was none.
    QTest::qWait(20);
    EXPECT_TRUE(gReports.isEmpty());
    EXPECT_TRUE(QApplication::activeModalWidget() == nullptr);
}

TEST_F(WindowCommandsTest, ExitAndCloseEndTheEventLoopWithCodeZero) {
    // The timer fires once exec is running; a quit requested before that would have no loop to
    // end. Each way out gets its own exec call.
    QTimer::singleShot(0, window->mnuExit, &QAction::trigger);
    EXPECT_EQ(QCoreApplication::exec(), 0);

    QTimer::singleShot(0, window.get(),
                       [this] { QTest::mouseClick(window->lblClose, Qt::LeftButton); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(player->calls.empty()) << "nothing is asked of the player";
}

TEST_F(WindowCommandsTest, MinimizeMinimizesTheWindow) {
    QTest::mouseClick(window->shpMinimize, Qt::LeftButton);
    // The window system may apply the new state later, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }));
}

} // namespace
