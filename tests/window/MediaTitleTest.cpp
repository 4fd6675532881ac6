// Play hands the player the picked channel's name with its address, so the desktop can name the
// sound; players that take no name are driven exactly as before.

#include "WindowFixture.h"

#include <QLabel>

namespace {

using Calls = std::vector<std::string>;

// Records the name among the other calls.
class NamedRecordingPlayer : public RecordingPlayer {
  public:
    void setNextMediaTitle(const QString &title) override {
        calls.push_back("title=" + title.toStdString());
    }
};

class MediaTitleTest : public WindowFixture {
  protected:
    void start(const std::string &domestic) {
        writeList("0.dat", domestic);
        auto named = std::make_unique<NamedRecordingPlayer>();
        player = named.get();
        window = std::make_unique<TfrmMain>(std::move(named), listFolders());
        showWindow();
        player->calls.clear();
    }
    void pressPlay() { QTest::mouseClick(window->lblPlay, Qt::LeftButton); }
};

TEST_F(MediaTitleTest, PlayNamesTheStreamAfterThePickedChannel) {
    start(" \tCCTV-1 综合 \r\nhttp://127.0.0.1/one\r\n凤凰卫视\r\nhttp://127.0.0.1/two\r\nNo "
          "address\r\n");
    pressPlay();
    EXPECT_EQ(player->calls,
              (Calls{"playState", "close", "title=CCTV-1 综合", "URL=http://127.0.0.1/one"}));

    window->cboTvList1->setCurrentIndex(1);
    emit window->cboTvList1->activated(1);
    player->calls.clear();
    pressPlay();
    EXPECT_EQ(player->calls,
              (Calls{"playState", "close", "title=凤凰卫视", "URL=http://127.0.0.1/two"}));

    // A name without an address: nothing plays, under its name.
    window->cboTvList1->setCurrentIndex(2);
    emit window->cboTvList1->activated(2);
    player->calls.clear();
    pressPlay();
    EXPECT_EQ(player->calls, (Calls{"playState", "close", "title=No address", "URL="}));
}

} // namespace
