// Keyboard focus with the real player control in the window, on a real X server, with keys
// delivered the way the window system delivers them (to whatever has the focus).

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "MpvPlayerControl.h"
#include "unt_frmMain.h"

namespace {

class KeyboardFocusTest : public ::testing::Test {
  protected:
    QTemporaryDir base;
    // Declared after the folder, so it is destroyed first and the folder outlives the window.
    std::unique_ptr<TfrmMain> window;

    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        ASSERT_TRUE(QDir(base.path()).mkpath(QStringLiteral("Database")));
        // Each region's list holds one channel named after its number, so the name shown in the
        // list box tells which region was loaded.
        for (const char *region : {"0", "1", "2"}) {
            QFile list(base.filePath(QStringLiteral("Database/%1.dat").arg(region)));
            ASSERT_TRUE(list.open(QIODevice::WriteOnly));
            list.write(QByteArray("Region ") + region + "\nhttp://127.0.0.1:1/" + region + "\n");
        }
        window = std::make_unique<TfrmMain>(
            zentavi::MpvPlayerControl::create(),
            zentavi::ListFolders{.program = QFile::encodeName(base.path()).toStdString(),
                                 .user = {}});
        window->show();
        // Keys follow the focus, and a window has a focus widget only once it is active, so the
        // tests must not start earlier.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QWidget *player() const { return window->WindowsMediaPlayer1->widget(); }
    // The focus may rest on a widget inside the player, so its descendants count as well. With no
    // focus widget at all the answer is false.
    bool focusInPlayer() const {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == player() || player()->isAncestorOf(focus));
    }
    // Sent to the window rather than to a widget, so the key lands on whatever holds the focus;
    // naming a widget would bypass what is being tested.
    void key(Qt::Key key) { QTest::keyClick(window->windowHandle(), key); }
};

TEST_F(KeyboardFocusTest, AnArrowKeyOnTheRegionsChoosesOneRegionAndFocusesThePlayer) {
    TfrmMain &f = *window;
    struct Row {
        QRadioButton *from;
        Qt::Key key;
        QRadioButton *to;
        const char *firstName;
    };
    // The rows form one chain: each starts at the button the previous row ended on, and the first
    // needs rdoChina checked in a new window. Reordering them breaks the check at the top of the
    // loop.
    const Row rows[] = {{f.rdoChina, Qt::Key_Right, f.rdoOther, "Region 1"},
                        {f.rdoOther, Qt::Key_Right, f.rdoHongKong, "Region 2"},
                        {f.rdoHongKong, Qt::Key_Left, f.rdoOther, "Region 1"},
                        {f.rdoOther, Qt::Key_Left, f.rdoChina, "Region 0"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.from->text().toStdString() + " " + QTest::toString(row.key));
        ASSERT_TRUE(row.from->isChecked());
        // A click on the checked region runs nothing and leaves the focus on its button.
        QTest::mouseClick(row.from, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), row.from);

        key(row.key);
        EXPECT_TRUE(row.to->isChecked());
        EXPECT_EQ(f.cboTvList1->currentText().toStdString(), row.firstName);
        EXPECT_TRUE(focusInPlayer()) << QApplication::focusWidget()->metaObject()->className();

        // The next one reaches no region button.
        key(row.key);
        // The focus is now in the player, so the same key leaves both the region and the list as
        // they were.
        EXPECT_TRUE(row.to->isChecked());
        EXPECT_EQ(f.cboTvList1->currentText().toStdString(), row.firstName);
    }
}

TEST_F(KeyboardFocusTest, TabAndBacktabPassOverThePlayer) {
    // The player's inner widgets are checked too, since any one of them accepting Tab would let
    // the focus in.
    QList<QWidget *> parts = player()->findChildren<QWidget *>();
    parts << player();
    for (QWidget *part : parts)
        EXPECT_FALSE(part->focusPolicy() & Qt::TabFocus) << part->metaObject()->className();

    for (Qt::Key direction : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(QTest::toString(direction));
        window->cboTvList1->setFocus();
        QList<QWidget *> reached;
        // Starting from cboTvList1, eight steps have to take in rdoChina and come round to
        // cboTvList1 again, so the walk is known to have gone past the player's place.
        for (int i = 0; i < 8; ++i) {
            key(direction);
            reached << QApplication::focusWidget();
            EXPECT_FALSE(focusInPlayer()) << "after " << i + 1;
        }
        EXPECT_TRUE(reached.contains(window->rdoChina));
        EXPECT_TRUE(reached.contains(window->cboTvList1));
    }
}

} // namespace
