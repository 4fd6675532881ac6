// The remote's keys on the picture: they pick and play as the list and the Play button would.

#include <QComboBox>
#include <QMenu>

#include "TvKeys.h"
#include "WindowFixture.h"

namespace {

using Calls = std::vector<std::string>;
using zentavi::TvKey;

TEST(TvKeyFor, MapsTheRemotesKeysOnly) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        TvKey expected;
    } rows[] = {
        {Qt::Key_PageUp, Qt::NoModifier, TvKey::PreviousChannel},
        {Qt::Key_PageDown, Qt::NoModifier, TvKey::NextChannel},
        {Qt::Key_Return, Qt::NoModifier, TvKey::Play},
        {Qt::Key_Enter, Qt::KeypadModifier, TvKey::Play},
        {Qt::Key_F11, Qt::NoModifier, TvKey::FullScreen},
        {Qt::Key_Return, Qt::AltModifier, TvKey::FullScreen},
        {Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, TvKey::FullScreen},
        // The arrows stay untouched; so do other modifiers.
        {Qt::Key_Up, Qt::NoModifier, TvKey::None},
        {Qt::Key_Down, Qt::NoModifier, TvKey::None},
        {Qt::Key_Left, Qt::NoModifier, TvKey::None},
        {Qt::Key_Right, Qt::NoModifier, TvKey::None},
        {Qt::Key_PageDown, Qt::ControlModifier, TvKey::None},
        {Qt::Key_Return, Qt::ControlModifier, TvKey::None},
        {Qt::Key_M, Qt::NoModifier, TvKey::None}, // the player's own
    };
    for (const auto &row : rows)
        EXPECT_EQ(zentavi::tvKeyFor(row.key, row.modifiers), row.expected) << row.key;
}

class TvKeysTest : public WindowFixture {
  protected:
    void start(const std::string &domestic) {
        writeList("0.dat", domestic);
        createWindow();
        showWindow();
        player->state = WMPLib_TLB::wmppsStopped;
        player->calls.clear();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(player->widget(), static_cast<Qt::Key>(key), modifiers);
    }
    void expectOn(int index) {
        EXPECT_EQ(window->cboTvList1->currentIndex(), index);
        EXPECT_EQ(window->cboTvList2->currentIndex(), index);
    }
};

const char *kThreeChannels = "A\nhttp://h/a\nB\nhttp://h/b\nC\nhttp://h/c\n";

TEST_F(TvKeysTest, PageKeysPickTheNeighbourInBothListsAndPlayIt) {
    start(kThreeChannels);
    press(Qt::Key_PageDown);
    expectOn(1);
    EXPECT_EQ(player->calls, (Calls{"focus", "playState", "URL=http://h/b"}));

    player->calls.clear();
    press(Qt::Key_PageDown);
    press(Qt::Key_PageDown); // past the last: the first
    expectOn(0);
    EXPECT_EQ(player->calls.back(), "URL=http://h/a");

    player->calls.clear();
    press(Qt::Key_PageUp); // before the first: the last
    expectOn(2);
    EXPECT_EQ(player->calls.back(), "URL=http://h/c");
}

TEST_F(TvKeysTest, EnterPlaysAndFullScreenKeysAskForFullScreen) {
    start(kThreeChannels);
    press(Qt::Key_Return);
    EXPECT_EQ(player->calls, (Calls{"playState", "URL=http://h/a"}));

    player->calls.clear();
    press(Qt::Key_F11);
    press(Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(player->calls, (Calls{"fullScreen=true", "fullScreen=true"}));
}

TEST_F(TvKeysTest, NothingHappensOnAnEmptyListOrForOtherKeys) {
    start("");
    for (int key : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Return})
        press(key);
    EXPECT_TRUE(player->calls.empty());

    writeList("0.dat", kThreeChannels);
    window->LoadTvList(base.filePath(QStringLiteral("Database/0.dat")));
    player->calls.clear();
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right})
        press(key);
    EXPECT_TRUE(player->calls.empty());
    expectOn(0);
}

TEST_F(TvKeysTest, ThePlayersMenuGetsAllOfItsKeys) {
    writeList("0.dat", kThreeChannels);
    // The real player's context menu is a child of its widget from the start, as this one is.
    auto recording = std::make_unique<RecordingPlayer>();
    player = recording.get();
    auto *menu = new QMenu(player->widget());
    QObject::connect(menu->addAction(QStringLiteral("First")), &QAction::triggered,
                     [&] { player->calls.push_back("first"); });
    QObject::connect(menu->addAction(QStringLiteral("Second")), &QAction::triggered,
                     [&] { player->calls.push_back("second"); });
    window = std::make_unique<TfrmMain>(std::move(recording), base.path());
    showWindow();
    player->state = WMPLib_TLB::wmppsStopped;
    player->calls.clear();

    menu->popup(window->mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_F11})
        QTest::keyClick(menu, key);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(player->calls, Calls{"second"});
    expectOn(0);
}

} // namespace
