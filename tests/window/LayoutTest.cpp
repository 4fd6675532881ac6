// The window as laid out: geometry, captions, fonts, stacking, shape and region.

#include <QAction>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

#include "IconSet.h"
#include "SkinShape.h"
#include "WindowFixture.h"

namespace {

// Each test starts from a newly created window; showWindow(), which other fixtures call as well,
// is not called here.
class LayoutTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        createWindow();
    }
};

// Gives an empty string for a control that is neither a label nor a radio button, which matches
// the empty caption such rows carry in the table.
QString textOf(QWidget *w) {
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *radio = qobject_cast<QRadioButton *>(w))
        return radio->text();
    return {};
}

TEST_F(LayoutTest, ControlsSitWhereTheLayoutPutsThem) {
    TfrmMain &f = *window;
    struct Row {
        QWidget *control;
        QRect geometry;
        QString caption;
        QString hint;
    };
    // Geometry is relative to the window, which holds because each control is also checked to be
    // its direct child. The two lists share one rectangle, so only one of them may show at a time.
    const Row rows[] = {
        {f.imgBackground, {0, 0, 600, 450}, {}, {}},
        {f.shpPlay, {426, 390, 57, 24}, {}, {}},
        {f.shpStop, {488, 390, 57, 24}, {}, {}},
        {f.shpControl, {550, 390, 19, 24}, {}, {}},
        {f.lblPlay, {441, 395, 26, 12}, "播放", {}},
        {f.lblStop, {503, 395, 26, 12}, "停止", {}},
        {f.lblControl, {553, 395, 13, 12}, "↓", {}},
        {f.shpMinimize, {525, 17, 17, 16}, {}, "最小化"},
        {f.shpClose, {548, 17, 17, 16}, {}, "关闭"},
        {f.lblMinimize, {527, 17, 13, 12}, "＿", "最小化"},
        {f.lblClose, {550, 19, 13, 12}, "×", "关闭"},
        {f.rdoChina, {30, 393, 49, 17}, "国内", {}},
        {f.rdoOther, {87, 393, 49, 17}, "国外", {}},
        {f.rdoHongKong, {144, 393, 49, 17}, "港台", {}},
        {f.cboTvList2, {207, 392, 204, 20}, {}, {}},
        {f.cboTvList1, {207, 392, 204, 20}, {}, {}},
        {f.pnlTv, {32, 62, 538, 314}, {}, {}},
    };
    // Starts below index 0, so that the first row may be the window's very first child.
    int previousStackIndex = -1;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.control->metaObject()->className() + (" " + row.caption.toStdString()));
        EXPECT_EQ(row.control->parentWidget(), &f);
        EXPECT_EQ(row.control->geometry(), row.geometry);
        EXPECT_EQ(textOf(row.control), row.caption);
        EXPECT_EQ(row.control->toolTip(), row.hint);
        // Table order is stacking order, bottom to top.
        const int stackIndex = f.children().indexOf(row.control);
        // Qt keeps sibling widgets in children() from bottom to top. Other children may lie
        // between two rows, as only a rising index is required. A control that is not a child
        // gives -1, which fails even against the starting value.
        EXPECT_GT(stackIndex, previousStackIndex);
        previousStackIndex = stackIndex;
    }

    for (zentavi::SkinShape *shape : {f.shpPlay, f.shpStop})
        EXPECT_EQ(shape->cornerSize(), 6);
    for (zentavi::SkinShape *shape : {f.shpControl, f.shpMinimize, f.shpClose}) {
        EXPECT_EQ(shape->cornerSize(), 4);
        EXPECT_EQ(shape->fillColor(), QColor(0xC0, 0xC0, 0xC0));
    }

    // isHidden() tells whether the control itself was hidden, whatever the state of the window;
    // isVisible() would also depend on its parents being shown.
    EXPECT_TRUE(f.cboTvList2->isHidden());
    EXPECT_FALSE(f.cboTvList1->isHidden());
    EXPECT_FALSE(f.cboTvList1->isEditable());
    EXPECT_FALSE(f.cboTvList2->isEditable());
}

TEST_F(LayoutTest, WindowIsAFramelessBlack600By450Window) {
    TfrmMain &f = *window;
    EXPECT_EQ(f.size(), QSize(600, 450));
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(f.windowTitle(), "Zentavi");
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(Qt::black));
    // This is the family asked for, not the one the system found, so the test passes on machines
    // without that font.
    EXPECT_EQ(f.font().family(), "MS Sans Serif");
    EXPECT_EQ(f.font().pixelSize(), 11);
    const QList<QSize> iconSizes = f.windowIcon().availableSizes();
    for (int size : zentavi::kIconSizes)
        EXPECT_TRUE(iconSizes.contains(QSize(size, size))) << size;
    EXPECT_EQ(f.imgBackground->pixmap().size(), QSize(600, 450));
}

TEST_F(LayoutTest, PlayerFillsThePanelWithItsLowestStripHidden) {
    TfrmMain &f = *window;
    EXPECT_EQ(f.pnlTv->frameWidth(), 2);
    // The frame takes 2 pixels on each side of the 538 x 314 panel: 538 - 4 = 534 and 314 - 4 =
    // 310.
    EXPECT_EQ(f.pnlTv->contentsRect(), QRect(2, 2, 534, 310));
    QWidget *playerWidget = f.WindowsMediaPlayer1->widget();
    // The player is 355 high in a space of 310, so its lowest 45 rows fall outside the host
    // widget, which clips them.
    EXPECT_EQ(playerWidget->geometry(), QRect(0, 0, 534, 355));
    QWidget *host = playerWidget->parentWidget();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->parentWidget(), f.pnlTv);
    // Only the upper 534 x 310 of the player can ever be seen.
    const QRect visible = playerWidget->geometry().intersected(host->rect());
    EXPECT_EQ(visible, QRect(0, 0, 534, 310));
}

TEST_F(LayoutTest, TabOrderRunsRegionsThenListsThenPanel) {
    TfrmMain &f = *window;
    const QList<QWidget *> order = {f.rdoChina,   f.rdoOther,   f.rdoHongKong,
                                    f.cboTvList1, f.cboTvList2, f.pnlTv};
    // Compares neighbours, so the loop stops one short of the end; what follows pnlTv is left
    // open.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        // The focus chain also holds hidden widgets and those that take no focus. Hence cboTvList2
        // can be checked while hidden, and no other direct child of the window may stand between
        // two neighbours here.
        QWidget *next = order[i]->nextInFocusChain();
        // Skip the inner parts of a control (a list's view) to the next control of the window.
        while (next && next->parentWidget() != &f)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]) << i;
    }
}

TEST_F(LayoutTest, ControlMenuItemsInOrder) {
    const QList<QAction *> items = window->mnuControl->actions();
    // Stops the test on a wrong count, before the items are compared one by one.
    ASSERT_EQ(items.size(), 6);
    const QList<QAction *> expected = {window->mnuTopWindow,  window->mnuSeparator1,
                                       window->mnuFullScreen, window->mnuVolume,
                                       window->mnuSeparator2, window->mnuExit};
    // Compares the actions themselves, so the separators' places are checked too.
    EXPECT_EQ(items, expected);
    // The ampersand marks the access key and is part of what text() returns.
    EXPECT_EQ(window->mnuTopWindow->text(), "窗口最前(&T)");
    EXPECT_EQ(window->mnuFullScreen->text(), "全屏播放(&F)");
    EXPECT_EQ(window->mnuVolume->text(), "调节音量(&V)");
    EXPECT_EQ(window->mnuExit->text(), "退出(&X)");
    EXPECT_TRUE(window->mnuSeparator1->isSeparator());
    EXPECT_TRUE(window->mnuSeparator2->isSeparator());
    EXPECT_TRUE(window->mnuTopWindow->isCheckable());
    EXPECT_FALSE(window->mnuTopWindow->isChecked());
}

TEST_F(LayoutTest, CaptionsUseASongFaceThatHasEveryGlyph) {
    TfrmMain &f = *window;
    struct Row {
        QWidget *control;
        bool bold;
        QString text;
    };
    // The texts for the list and the menu are samples of what they have to display, not their
    // current content; they serve for the glyph check below.
    const Row rows[] = {
        {f.lblPlay, true, "播放"},
        {f.lblStop, true, "停止"},
        {f.lblControl, true, "↓"},
        {f.lblMinimize, true, "＿"},
        {f.lblClose, true, "×"},
        {f.rdoChina, true, "国内"},
        {f.rdoOther, true, "国外"},
        {f.rdoHongKong, true, "港台"},
        {f.cboTvList1, false, "中央电视台"},
        {f.mnuControl, false, "窗口最前全屏播放调节音量退出"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const QFont font = row.control->font();
        EXPECT_EQ(font.pixelSize(), 12);
        EXPECT_EQ(font.bold(), row.bold);
        // QFontInfo gives the font actually used, where QFont::family() would only repeat the
        // request. The name may contain any of three fragments, so different installed fonts can
        // satisfy it.
        const QString family = QFontInfo(font).family();
        EXPECT_TRUE(family.contains("Ming") || family.contains("Sun") || family.contains("Song"))
            << family.toStdString();
        const QFontMetrics metrics(font);
        // Going by QChar is enough, because each character in the table fits in a single UTF-16
        // unit.
        for (QChar c : row.text)
            EXPECT_TRUE(metrics.inFont(c)) << QString(c).toStdString();
    }
    EXPECT_EQ(f.lblPlay->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(f.rdoChina->palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(LayoutTest, RegionIsTheRoundedRectangleOfTheSkin) {
    const QRegion region = window->mask();
    struct Pixel {
        int x, y;
        bool inside;
    };
    // For the corners, a 43 x 43 ellipse has a radius of 21.5, and the top left one is centred at
    // about (23.5, 24.5). The middle of pixel (5, 5) is 18 and 19 away: 324 + 361 = 685, more than
    // 21.5 squared (462.25), so it is outside. For (10, 10) it is 169 + 196 = 365, so it is
    // inside.
    const Pixel pixels[] = {
        // margins: two columns at the left, three rows at the top, the last two of each
        {1, 225, false},
        {2, 225, true},
        {597, 225, true},
        {598, 225, false},
        {599, 225, false},
        {300, 2, false},
        {300, 3, true},
        {300, 447, true},
        {300, 448, false},
        {300, 449, false},
        // corners cut on a 43 x 43 ellipse
        {2, 3, false},
        {5, 5, false},
        {10, 10, true},
        {4, 24, true},
        {597, 3, false},
        {594, 5, false},
        {589, 10, true},
        {2, 447, false},
        {10, 440, true},
        {597, 447, false},
        {589, 440, true},
    };
    for (const Pixel &p : pixels)
        EXPECT_EQ(region.contains(QPoint(p.x, p.y)), p.inside) << p.x << "," << p.y;

    // The shape is mirror-symmetric about the centre of columns 2..597 and rows 3..447.
    int mismatches = 0;
    // Column 2 pairs with 599 - 2 = 597 and row 3 with 450 - 3 = 447. Row 0 pairs with row 450,
    // which lies below the window and outside the region, so row 0 has to be outside as well.
    for (int y = 0; y < 450; ++y)
        for (int x = 0; x < 600; ++x)
            if (region.contains(QPoint(x, y)) != region.contains(QPoint(599 - x, y)) ||
                region.contains(QPoint(x, y)) != region.contains(QPoint(x, 450 - y)))
                ++mismatches;
    // Counted first and checked once, as a wrong shape could otherwise print thousands of
    // failures.
    EXPECT_EQ(mismatches, 0);
    // Both ends are included: 597 - 2 + 1 = 596 columns and 447 - 3 + 1 = 445 rows. An empty
    // region would pass the symmetry check, but not this one.
    EXPECT_EQ(region.boundingRect(), QRect(2, 3, 596, 445));
}

} // namespace
