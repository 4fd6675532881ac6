// Typing into the open channel drop-down: the filter narrows its popup, a pick goes the way a
// mouse choice goes, and the drop-down's own current channel never moves under a filter.

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>

#include "ChannelDropDown.h"
#include "WindowFixture.h"

namespace {

// Tests call start, then open, and only then type: dropDown is null before start, and the keys go
// to whatever has the focus, which is the filter line once open has succeeded.
class ChannelSearchTest : public WindowFixture {
  protected:
    // The window's own cboTvList1 under its real type, not a second widget.
    zentavi::ChannelDropDown *dropDown = nullptr;

    // Writes the channels as the first region's file in the given order, so a position in the
    // vector is also the index in both lists.
    void start(const std::vector<std::pair<std::string, std::string>> &channels) {
        std::string list;
        for (const auto &[name, address] : channels)
            list += name + "\n" + address + "\n";
        writeList("0.dat", list);
        createWindow();
        showWindow();
        dropDown = qobject_cast<zentavi::ChannelDropDown *>(window->cboTvList1);
        ASSERT_NE(dropDown, nullptr);
    }
    void open() {
        QTest::mouseClick(window->cboTvList1, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dropDown->popupShown(); }));
        // A popup that is shown without the keyboard would send the typed text elsewhere.
        ASSERT_EQ(QApplication::focusWidget(), dropDown->filterLine());
    }
    // Keys go where the keyboard is, as a user's would; wide characters come as the key's text.
    void type(const QString &text) {
        // The focus is looked up again for each character, because a key may move it. Each QChar
        // is sent alone, which suits characters that take one UTF-16 unit, as those typed here do.
        for (const QChar c : text) {
            QWidget *focus = QApplication::focusWidget();
            if (c.unicode() < 0x80)
                QTest::keyClick(focus, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }
    void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    // Reads the popup's model from the top, so the result gives the order of the matches as well
    // as their names.
    QStringList shown() const {
        QStringList names;
        const QAbstractItemModel *model = dropDown->matchList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }
    // Empty when no row is current.
    QString highlighted() const { return dropDown->matchList()->currentIndex().data().toString(); }
    void pressPlay() { QTest::mouseClick(window->lblPlay, Qt::LeftButton); }
};

// CCTV-13 stands before CCTV-1 so that an order by match can be told from the list's own. The two
// satellite names differ in one character, and one name is in traditional script.
const std::vector<std::pair<std::string, std::string>> kChannels = {
    {"CCTV-13 新闻", "http://h/13"},   {"湖北卫视", "http://h/hubei"},
    {"CCTV-1 综合", "http://h/1"},     {"湖南卫视", "http://h/hunan"},
    {"鳳凰衛視中文台", "http://h/fh"}, {"CCTV-5 体育", "http://h/5"},
};

// Each row opens the popup, types, and picks with Return, then presses play to see that the
// address belongs to the picked name.
TEST_F(ChannelSearchTest, TypedTextNarrowsAndEnterPicksAsAMouseChoiceWould) {
    start(kChannels);
    // Four ways to type a name: the initials of its pinyin, a name without its hyphen, simplified
    // characters for a traditional name, and full-width letters and digits.
    const struct {
        QString typed;
        QString picked;
        std::string address;
    } rows[] = {
        {"hnws", "湖南卫视", "URL=http://h/hunan"},
        {"cctv1", "CCTV-1 综合", "URL=http://h/1"},
        {"凤凰卫视", "鳳凰衛視中文台", "URL=http://h/fh"},
        {"ＣＣＴＶ5体育", "CCTV-5 体育", "URL=http://h/5"},
    };
    for (const auto &row : rows) {
        // Made anew for each row, so a count of 1 means one signal for this pick.
        QSignalSpy activated(window->cboTvList1, &QComboBox::activated);
        open();
        type(row.typed);
        EXPECT_EQ(highlighted(), row.picked) << row.typed.toStdString();
        press(Qt::Key_Return);
        EXPECT_FALSE(dropDown->popupShown());
        ASSERT_EQ(activated.count(), 1);
        EXPECT_EQ(window->cboTvList1->currentText(), row.picked);
        // The addresses were loaded in the order of the names, so equal indexes mean a matching
        // pair.
        EXPECT_EQ(window->cboTvList2->currentIndex(), window->cboTvList1->currentIndex());
        player->calls.clear();
        pressPlay();
        ASSERT_FALSE(player->calls.empty());
        EXPECT_EQ(player->calls.back(), row.address);
    }
}

TEST_F(ChannelSearchTest, AClickOnAMatchPicksIt) {
    start(kChannels);
    QSignalSpy activated(window->cboTvList1, &QComboBox::activated);
    open();
    // Leaves the channel at index 1 of the full list in row 0 of the popup. The pick has to come
    // back as 1, not as the row that was clicked.
    type("hubei");
    QListView *list = dropDown->matchList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_FALSE(dropDown->popupShown());
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(window->cboTvList1->currentText(), "湖北卫视");
    EXPECT_EQ(window->cboTvList2->currentIndex(), 1);
}

// One long session in a single popup, where each step builds on the text and the highlight left by
// the one before.
TEST_F(ChannelSearchTest, KeysMoveNarrowWidenAndClose) {
    start(kChannels);
    // Both lists are set by hand, as the program's own index changes do not pair them. The spy is
    // made afterwards, so it counts only changes caused by the popup.
    window->cboTvList1->setCurrentIndex(2);
    window->cboTvList2->setCurrentIndex(2);
    QSignalSpy changed(window->cboTvList1, &QComboBox::currentIndexChanged);
    open();
    // Nothing typed: the whole list, at the current channel.
    EXPECT_EQ(shown().size(), static_cast<int>(kChannels.size()));
    EXPECT_EQ(highlighted(), "CCTV-1 综合");
    press(Qt::Key_End);
    EXPECT_EQ(highlighted(), "CCTV-5 体育");
    press(Qt::Key_Home);
    EXPECT_EQ(highlighted(), "CCTV-13 新闻");
    type("cctv1");
    // The closer match comes first, although CCTV-13 is earlier in the list.
    EXPECT_EQ(shown(), (QStringList{"CCTV-1 综合", "CCTV-13 新闻"}));
    press(Qt::Key_Down);
    EXPECT_EQ(highlighted(), "CCTV-13 新闻");
    press(Qt::Key_Down); // stays on the last match
    EXPECT_EQ(highlighted(), "CCTV-13 新闻");
    press(Qt::Key_Up);
    EXPECT_EQ(highlighted(), "CCTV-1 综合");
    // The text is now "cctv", which fits all three equally, so they stand in the list's order
    // again.
    press(Qt::Key_Backspace);
    EXPECT_EQ(shown(), (QStringList{"CCTV-13 新闻", "CCTV-1 综合", "CCTV-5 体育"}));
    // A filter that hides the current channel leaves it current.
    type("5");
    EXPECT_EQ(shown(), QStringList{"CCTV-5 体育"});
    // Escape works in two steps: with text in the line it clears the text and keeps the popup, and
    // with an empty line it closes the popup.
    press(Qt::Key_Escape);
    EXPECT_TRUE(dropDown->popupShown());
    EXPECT_TRUE(dropDown->filterLine()->text().isEmpty());
    EXPECT_EQ(shown().size(), static_cast<int>(kChannels.size()));
    type("cctvx");
    EXPECT_TRUE(shown().isEmpty());
    press(Qt::Key_Return); // nothing to pick
    EXPECT_TRUE(dropDown->popupShown());
    // Clears "cctvx", so that "hub" starts from an empty line; the two presses after it clear and
    // then close.
    press(Qt::Key_Escape);
    type("hub");
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    EXPECT_FALSE(dropDown->popupShown());
    EXPECT_EQ(window->cboTvList1->currentIndex(), 2);
    EXPECT_EQ(window->cboTvList2->currentIndex(), 2);
    // No filter, highlight or Escape along the way may have moved the current channel, not even
    // for a moment.
    EXPECT_EQ(changed.count(), 0);
    // The list itself keeps its order.
    EXPECT_EQ(window->cboTvList1->itemText(0), "CCTV-13 新闻");
}

// Text still being composed must not filter, or the list would jump while the user is choosing
// characters.
TEST_F(ChannelSearchTest, InputMethodTextCountsOnceCommitted) {
    start(kChannels);
    open();
    QLineEdit *line = dropDown->filterLine();
    QInputMethodEvent preedit(QStringLiteral("hunan"), {});
    QApplication::sendEvent(line, &preedit);
    // The composed "hunan" would match a channel if it counted, so the full list shows that it
    // does not.
    EXPECT_EQ(shown().size(), static_cast<int>(kChannels.size()));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("湖南"));
    QApplication::sendEvent(line, &commit);
    EXPECT_EQ(shown(), QStringList{"湖南卫视"});
    // The line now holds "湖南ws": characters and pinyin initials together must still find the one
    // name.
    type("ws");
    EXPECT_EQ(shown(), QStringList{"湖南卫视"});
    // The keypad's Enter picks as Return does.
    press(Qt::Key_Enter);
    EXPECT_EQ(window->cboTvList1->currentText(), "湖南卫视");
    EXPECT_EQ(window->cboTvList2->currentIndex(), 3);
}

} // namespace
