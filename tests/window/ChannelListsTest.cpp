// Start-up and the region choice: which file fills the two lists, and how they stay paired.

#include <QComboBox>
#include <QRadioButton>

#include "FailingReads.h"
#include "WindowFixture.h"

namespace {

// Two records with the irregularities a list may have: a blank line between them, CRLF endings, a
// GBK name and spaces around an address. The first test expects the blank line and the line ends
// gone, the name decoded and the spaces kept.
const std::string kDomestic = "CCTV-1\nhttp://127.0.0.1/cctv1\n\n"
                              "\xB1\xB1\xBE\xA9\xCE\xC0\xCA\xD3\r\n" // 北京卫视 in GBK
                              "  http://127.0.0.1/btv \r\n";
const std::string kForeign = "BBC\nhttp://127.0.0.1/bbc\nCNN\nhttp://127.0.0.1/cnn\n"
                             "NHK\nhttp://127.0.0.1/nhk\n";

// SetUp only writes the files. Each test creates the window itself, so it can first replace a file
// or remove the folder.
class ChannelListsTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        writeList("0.dat", kDomestic);
        writeList("1.dat", kForeign);
    }

    // setCurrentIndex alone does not emit activated, and the lists are paired on that signal, so
    // it is emitted by hand. This makes the change count as the user's.
    void userPicks(int index) {
        window->cboTvList1->setFocus();
        window->cboTvList1->setCurrentIndex(index);
        emit window->cboTvList1->activated(index);
    }
};

// Checks the state between creation and showing, then what showing adds.
TEST_F(ChannelListsTest, StartUpLoadsTheDomesticListBeforeShowingAndFocusesAfter) {
    createWindow();
    EXPECT_TRUE(window->rdoChina->isChecked());
    EXPECT_TRUE(window->starting());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(entries(window->cboTvList1), (QStringList{"CCTV-1", "北京卫视"}));
    EXPECT_EQ(entries(window->cboTvList2),
              (QStringList{"http://127.0.0.1/cctv1", "  http://127.0.0.1/btv "}));
    EXPECT_EQ(window->cboTvList1->currentIndex(), 0);
    EXPECT_EQ(window->cboTvList2->currentIndex(), 0);
    EXPECT_TRUE(player->calls.empty()) << "no focus before the window is shown";

    bool visibleWhenFocused = false;
    // Records visibility at the moment of the focus call; looking after showWindow could not tell
    // which came first.
    player->onFocus = [&] { visibleWhenFocused = window->isVisible(); };
    showWindow();
    EXPECT_FALSE(window->starting());
    EXPECT_EQ(player->calls, (std::vector<std::string>{"focus"}));
    EXPECT_TRUE(visibleWhenFocused);
}

// Goes to another region, clicks it again, then goes back.
TEST_F(ChannelListsTest, ChoosingARegionLoadsItsFileAndMovesTheFocus) {
    createWindow();
    showWindow();
    player->calls.clear();

    QTest::mouseClick(window->rdoOther, Qt::LeftButton);
    EXPECT_TRUE(window->rdoOther->isChecked());
    EXPECT_EQ(entries(window->cboTvList1), (QStringList{"BBC", "CNN", "NHK"}));
    EXPECT_EQ(window->cboTvList2->currentText(), "http://127.0.0.1/bbc");
    EXPECT_EQ(player->calls, (std::vector<std::string>{"focus"}));

    // The region already checked reloads nothing, even when its file changed meanwhile.
    writeList("1.dat", "Other\nhttp://127.0.0.1/x\n");
    // The file now holds a single other channel, so the three old names and the absence of a focus
    // call both show that nothing was read again.
    player->calls.clear();
    QTest::mouseClick(window->rdoOther, Qt::LeftButton);
    EXPECT_EQ(entries(window->cboTvList1), (QStringList{"BBC", "CNN", "NHK"}));
    EXPECT_TRUE(player->calls.empty());

    QTest::mouseClick(window->rdoChina, Qt::LeftButton);
    EXPECT_EQ(entries(window->cboTvList1), (QStringList{"CCTV-1", "北京卫视"}));
}

// A region whose file cannot be opened becomes checked all the same, while the lists and the
// selection stay those of the region before.
TEST_F(ChannelListsTest, AFileThatCannotBeOpenedKeepsTheLists) {
    QDir(base.path()).mkpath(QStringLiteral("Database/2.dat")); // a directory, not a file
    createWindow();
    showWindow();
    QTest::mouseClick(window->rdoOther, Qt::LeftButton);
    // Index 2 differs from the 0 that a fresh load selects, so finding it again shows that the
    // selection was kept and not reset.
    userPicks(2);

    QTest::mouseClick(window->rdoHongKong, Qt::LeftButton);
    EXPECT_TRUE(window->rdoHongKong->isChecked());
    EXPECT_EQ(entries(window->cboTvList1), (QStringList{"BBC", "CNN", "NHK"}));
    EXPECT_EQ(window->cboTvList1->currentIndex(), 2);
    EXPECT_EQ(window->cboTvList2->currentText(), "http://127.0.0.1/nhk");
}

// What came before the failure is kept, which leaves three names against two addresses.
TEST_F(ChannelListsTest, AReadThatFailsPartWayKeepsWhatWasReadWithNoSelection) {
    createWindow();
    showWindow();
    // The read breaks off inside the third record's address line, which is lost with it.
    const std::string complete = "BBC\nhttp://127.0.0.1/bbc\nCNN\nhttp://127.0.0.1/cnn\nNHK\n";
    const FailingReads failing(base.filePath("Database/1.dat"),
                               static_cast<qint64>(complete.size()) + 10);
    QTest::mouseClick(window->rdoOther, Qt::LeftButton);
    EXPECT_EQ(entries(window->cboTvList1), (QStringList{"BBC", "CNN", "NHK"}));
    EXPECT_EQ(entries(window->cboTvList2),
              (QStringList{"http://127.0.0.1/bbc", "http://127.0.0.1/cnn"}));
    // A load that runs to its end selects entry 0; this one must leave both lists at -1.
    EXPECT_EQ(window->cboTvList1->currentIndex(), -1);
    EXPECT_EQ(window->cboTvList2->currentIndex(), -1);
    EXPECT_EQ(window->cboTvList2->currentText(), "");
}

// Shows both sides of the pairing: a key press in the name list moves the address along, and a
// plain setCurrentIndex does not.
TEST_F(ChannelListsTest, PickingANameSelectsItsAddress) {
    createWindow();
    showWindow();
    QTest::mouseClick(window->rdoOther, Qt::LeftButton);
    player->calls.clear();

    window->cboTvList1->setFocus();
    QTest::keyClick(window->cboTvList1, Qt::Key_Down);
    EXPECT_EQ(window->cboTvList1->currentIndex(), 1);
    EXPECT_EQ(window->cboTvList2->currentText(), "http://127.0.0.1/cnn");
    // A pick hands the focus to the player, once.
    EXPECT_EQ(player->calls, (std::vector<std::string>{"focus"}));

    // The program's own index changes do not pair the lists.
    window->cboTvList1->setCurrentIndex(2);
    EXPECT_EQ(window->cboTvList2->currentIndex(), 1);
}

// Names and addresses are paired by index alone, so an address that is missing from the file moves
// the later ones up.
TEST_F(ChannelListsTest, ABlankAddressShiftsThePairingAndLeavesTheLastNameWithout) {
    writeList("1.dat", "A\nhttp://a\nB\n \t\nC\nhttp://c\n");
    createWindow();
    showWindow();
    QTest::mouseClick(window->rdoOther, Qt::LeftButton);
    EXPECT_EQ(entries(window->cboTvList1), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(entries(window->cboTvList2), (QStringList{"http://a", "http://c"}));

    userPicks(1);
    EXPECT_EQ(window->cboTvList2->currentText(), "http://c");
    userPicks(2);
    // With two addresses there is no index 2; the address list must go to no selection and not
    // stay on the one before.
    EXPECT_EQ(window->cboTvList2->currentIndex(), -1);
    EXPECT_EQ(window->cboTvList2->currentText(), "");
}

// An empty file can be opened, so unlike one that cannot, it replaces the lists with nothing.
TEST_F(ChannelListsTest, AnEmptyFileEmptiesBothListsWithNoSelection) {
    writeList("1.dat", "");
    createWindow();
    showWindow();
    QTest::mouseClick(window->rdoOther, Qt::LeftButton);
    EXPECT_EQ(window->cboTvList1->count(), 0);
    EXPECT_EQ(window->cboTvList2->count(), 0);
    EXPECT_EQ(window->cboTvList1->currentIndex(), -1);
    EXPECT_EQ(window->cboTvList2->currentText(), "");
}

// There is no earlier list to keep here, so the window has to come up with its region checked and
// nothing in it.
TEST_F(ChannelListsTest, NoDatabaseFolderStartsWithEmptyLists) {
    QDir(base.filePath("Database")).removeRecursively();
    createWindow();
    showWindow();
    EXPECT_TRUE(window->rdoChina->isChecked());
    EXPECT_EQ(window->cboTvList1->count(), 0);
}

// The limit applies to the name alone: a cut address could not be played.
TEST_F(ChannelListsTest, AFreakLongNameIsShownCutShortButItsAddressIsKeptWhole) {
    const std::string longName(1'000'000, 'N');
    const std::string longAddress = "http://127.0.0.1/" + std::string(1'000'000, 'a');
    writeList("1.dat", longName + "\n" + longAddress + "\n");
    createWindow();
    showWindow();
    QTest::mouseClick(window->rdoOther, Qt::LeftButton);
    ASSERT_EQ(window->cboTvList1->count(), 1);
    // Only an upper bound is checked, so the exact length of the cut stays free.
    EXPECT_LT(window->cboTvList1->currentText().size(), 2000);
    EXPECT_EQ(window->cboTvList2->currentText().toStdString(), longAddress);
}

// Checks the last entry as well as the count, since names and addresses that drifted apart
// anywhere in 100,000 records would show at index 99999.
TEST_F(ChannelListsTest, ALongListFillsWhole) {
    std::string big;
    for (int i = 0; i < 100000; ++i)
        big += "Channel " + std::to_string(i) + "\nhttp://127.0.0.1/" + std::to_string(i) + "\n";
    writeList("1.dat", big);
    createWindow();
    showWindow();
    QTest::mouseClick(window->rdoOther, Qt::LeftButton);
    EXPECT_EQ(window->cboTvList1->count(), 100000);
    EXPECT_EQ(window->cboTvList2->itemText(99999), "http://127.0.0.1/99999");
    userPicks(99999);
    EXPECT_EQ(window->cboTvList2->currentText(), "http://127.0.0.1/99999");
}

} // namespace
