// The skin buttons: a shape and its label acting as one button, grey while held with the left
// button, silver again on release, and their action on the left release only.

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <algorithm>

#include "SkinShape.h"
#include "WindowFixture.h"

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kGrey(0x80, 0x80, 0x80);

// The colour a shape last painted itself with, and that colour when an action began: the
// player was called or the window changed its state.
class PaintWatch : public QObject {
  public:
    PaintWatch(zentavi::SkinShape *shape, QWidget *window) : m_shape(shape), m_window(window) {
        shape->installEventFilter(this);
        window->installEventFilter(this);
    }
    QColor lastPainted;
    QColor atAction;
    void actionBegins() {
        if (!atAction.isValid())
            atAction = lastPainted;
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_shape && event->type() == QEvent::Paint)
            lastPainted = m_shape->fillColor();
        if (watched == m_window && event->type() == QEvent::WindowStateChange)
            actionBegins();
        return false;
    }

  private:
    zentavi::SkinShape *m_shape;
    QWidget *m_window;
};

class SkinButtonTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        writeList("0.dat", "CCTV-1\nhttp://127.0.0.1:1/one\n");
        createWindow();
        showWindow();
        player->calls.clear();
    }

    QPoint centreOf(QWidget *w) const { return w->rect().center(); }

    // Input through the window, as the window system delivers it (the pressed control keeps
    // the mouse until release).
    QPoint inWindow(QWidget *w) const { return w->mapTo(window.get(), centreOf(w)); }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(window->windowHandle(), button, {}, at);
    }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(window->windowHandle(), button, {}, at);
    }
    bool called(const std::string &call) const {
        return std::find(player->calls.begin(), player->calls.end(), call) != player->calls.end();
    }
};

TEST_F(SkinButtonTest, EachShapeAndItsLabelActAsOneButton) {
    TfrmMain &f = *window;
    struct Button {
        zentavi::SkinShape *shape;
        QLabel *label;
    };
    const Button buttons[] = {{f.shpPlay, f.lblPlay},
                              {f.shpStop, f.lblStop},
                              {f.shpControl, f.lblControl},
                              {f.shpMinimize, f.lblMinimize},
                              {f.shpClose, f.lblClose}};
    for (const Button &button : buttons) {
        for (QWidget *target :
             {static_cast<QWidget *>(button.shape), static_cast<QWidget *>(button.label)}) {
            SCOPED_TRACE(target->objectName().toStdString() + button.label->text().toStdString());
            QTest::mousePress(target, Qt::LeftButton, {}, centreOf(target));
            EXPECT_EQ(button.shape->fillColor(), kGrey);
            // Right and middle presses in between change nothing.
            QTest::mousePress(target, Qt::RightButton, {}, centreOf(target));
            QTest::mouseRelease(target, Qt::RightButton, {}, centreOf(target));
            EXPECT_EQ(button.shape->fillColor(), kGrey);
            QTest::mouseRelease(target, Qt::LeftButton, {}, centreOf(target));
            EXPECT_EQ(button.shape->fillColor(), kSilver);
            f.mnuControl->hide();
        }
    }
}

TEST_F(SkinButtonTest, LeftReleaseRunsTheAction) {
    QTest::mouseClick(window->lblPlay, Qt::LeftButton);
    EXPECT_EQ(player->calls,
              (std::vector<std::string>{"playState", "close", "URL=http://127.0.0.1:1/one"}));
}

TEST_F(SkinButtonTest, ReleaseAwayFromTheButtonStillRuns) {
    // The pressed control keeps the mouse: the release reaches it wherever the pointer is.
    press(inWindow(window->lblPlay));
    EXPECT_EQ(window->shpPlay->fillColor(), kGrey);
    release(QPoint(300, 200));
    EXPECT_EQ(window->shpPlay->fillColor(), kSilver);
    EXPECT_TRUE(called("URL=http://127.0.0.1:1/one"));
}

TEST_F(SkinButtonTest, RightAndMiddleButtonsDoNothing) {
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        for (QWidget *target :
             {static_cast<QWidget *>(window->shpPlay), static_cast<QWidget *>(window->lblStop),
              static_cast<QWidget *>(window->lblControl)}) {
            QTest::mousePress(target, button, {}, centreOf(target));
            EXPECT_EQ(window->shpPlay->fillColor(), kSilver);
            EXPECT_EQ(window->shpStop->fillColor(), kSilver);
            QTest::mouseRelease(target, button, {}, centreOf(target));
        }
    }
    EXPECT_TRUE(player->calls.empty());
    EXPECT_FALSE(window->mnuControl->isVisible());
}

TEST_F(SkinButtonTest, SilverIsPaintedBeforeTheActionRuns) {
    TfrmMain &f = *window;
    struct Button {
        zentavi::SkinShape *shape;
        QLabel *label;
    };
    // Play and Stop call the player, Minimize changes the window's state. (Close ends the event
    // loop, which paints what is pending on its way out, so it shows nothing here.)
    const Button buttons[] = {
        {f.shpPlay, f.lblPlay}, {f.shpStop, f.lblStop}, {f.shpMinimize, f.lblMinimize}};
    for (const Button &button : buttons) {
        SCOPED_TRACE(button.label->text().toStdString());
        PaintWatch watch(button.shape, window.get());
        player->onCall = [&](const std::string &) { watch.actionBegins(); };
        press(inWindow(button.label));
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.lastPainted == kGrey; }));
        release(inWindow(button.label));
        EXPECT_EQ(watch.atAction.name().toStdString(), kSilver.name().toStdString());
        player->onCall = nullptr;
    }
}

TEST_F(SkinButtonTest, ADoubleClickPressesTwice) {
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, inWindow(window->lblStop));
    int closes = 0;
    for (const std::string &call : player->calls)
        closes += call == "close";
    EXPECT_EQ(closes, 2);
}

} // namespace
