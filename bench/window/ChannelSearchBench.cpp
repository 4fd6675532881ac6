// Times finding a channel in a 100,000-channel list through the window's drop-down: each key
// press from the key event to the popup painted with the new matches, against a plain
// case-insensitive substring scan over QStrings; the popup from the click to its first paint,
// against the stock popup; and the index's build time and size. Medians of interleaved rounds,
// under the Fusion style; run by hand:
//   build/bench/window/channel_search_bench

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ChannelDropDown.h"
#include "ChannelEntryModel.h"
#include "ChannelListFile.h"
#include "ChannelSearch.h"
#include "ChineseFonts.h"
#include "GuideTable.h"
#include "HanTable.h"
#include "SilentPlayer.h"
#include "Statistics.h"
#include "WMPLib_TLB.h"
#include "WindowControls.h"
#include "unt_frmMain.h"

namespace {

using zentavi::bench::maximum;
using zentavi::bench::median;

constexpr int kChannels = 100000;
constexpr int kRounds = 7;

// Names as imported lists have them: provinces' and cities' stations, numbered national
// channels, foreign names, traditional names from Hong Kong and Taiwan.
std::string channelName(int i) {
    static const char *const places[] = {"湖南", "湖北", "河南", "浙江", "江苏", "广东", "重庆",
                                         "四川", "山东", "北京", "上海", "深圳", "天津", "安徽"};
    static const char *const kinds[] = {"卫视",     "都市频道", "新闻综合", "公共频道",
                                        "影视频道", "少儿频道", "经济生活", "体育休闲"};
    static const char *const foreign[] = {"BBC World News", "Phoenix InfoNews", "CNN International",
                                          "NHK World",      "France 24",        "DW English"};
    static const char *const traditional[] = {"鳳凰衛視中文台", "無綫新聞台", "翡翠台",
                                              "民視新聞",       "中天綜合台", "東森電影台"};
    // The number ends every name, which keeps all names distinct although places and kinds repeat.
    const std::string n = std::to_string(i);
    // Each of the five forms gets a fifth of the list. i / 5 counts within a form, and i / 70
    // moves to the next kind once all 14 places have been used: 75 gives place 15 % 14 = 1 and
    // kind 1, "湖北都市频道 75".
    switch (i % 5) {
    case 0:
        return std::string(places[i / 5 % 14]) + kinds[i / 70 % 8] + " " + n;
    case 1:
        // 85 is 5 times the 17 channel numbers, so the kind changes after a full run of them. 21
        // gives 21 / 5 % 17 + 1 = 5 and kind 0: "CCTV-5 卫视 21".
        return "CCTV-" + std::to_string(i / 5 % 17 + 1) + " " + kinds[i / 85 % 8] + " " + n;
    case 2:
        return std::string(foreign[i / 5 % 6]) + " " + n;
    case 3:
        return std::string(traditional[i / 5 % 6]) + " HD " + n;
    default:
        return std::string(places[i / 5 % 14]) + "IPTV-" + n;
    }
}

// Runs the events until the view has painted.
class PaintWatch : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        // False lets the event go on to the viewport; true would swallow the paint being timed.
        return false;
    }
    void waitForPaint(QWidget *viewport) {
        while (!painted) {
            // Asks for a repaint on every turn, so the loop also ends when a key left the matches
            // as they were and the view had no reason to paint.
            viewport->update();
            QApplication::processEvents();
        }
        painted = false;
    }
};

// Sends one character as a key press. toLatin1 has no value for a Han character, so those go as an
// event that carries only the text, under an unknown key: "体育" arrives as two such events.
void typeKey(QWidget *target, QChar c) {
    if (c.unicode() < 0x80)
        QTest::keyClick(target, c.toLatin1());
    else
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

int main(int argc, char **argv) {
    // Has to come before the QApplication, which picks its platform plugin when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    zentavi::installFontSubstitutions();

    QTemporaryDir dir;
    // QFile creates the file but not its directory, so open would fail without this.
    QDir().mkpath(dir.filePath(QStringLiteral("Database")));
    QFile file(dir.filePath(QStringLiteral("Database/0.dat")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // Two lines for each channel, the name and then its address.
    for (int i = 0; i < kChannels; ++i)
        file.write((channelName(i) + "\nhttp://127.0.0.1:8080/live/" + std::to_string(i) + ".ts\n")
                       .c_str());
    // Closing flushes what QFile still buffers; the list is read back by name right after this.
    file.close();

    // The index on its own: build time and size.
    const zentavi::ChannelList list = zentavi::loadChannelList(file.fileName().toStdString());
    std::vector<double> builds;
    std::size_t indexBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Only the constructor is timed. The index is destroyed at the end of the round, after the
        // sample is taken.
        const zentavi::ChannelSearchIndex index(list.names);
        builds.push_back(timer.nsecsElapsed() / 1e6);
        indexBytes = index.memoryUsed();
    }

    TfrmMain window(std::make_unique<SilentPlayer>(),
                    {.program = QFile::encodeName(dir.path()).toStdString(), .user = {}});
    window.show();
    // A window that is not exposed gets no paint events, and the waits below depend on them.
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto *dropDown = qobject_cast<zentavi::ChannelDropDown *>(window.cboTvList1);
    // The drop-down as it was: the stock popup over the same model.
    QComboBox *stock = zentavi::makeChannelList(&window, {207, 360, 204, 20}, 1000);
    // The cast is unchecked: it relies on makeChannelList giving the box a ChannelEntryModel.
    // Filling it from the same names keeps the two popups comparable.
    static_cast<zentavi::ChannelEntryModel *>(stock->model())->setEntries(list.names);
    stock->show();

    // The reference filter: every name a QString, scanned for the text as typed.
    QStringList names;
    names.reserve(kChannels);
    std::size_t referenceBytes = 0;
    for (std::string_view name : list.names) {
        names << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        // Counts two bytes for each UTF-16 unit of capacity: a name with room for 10 units adds
        // sizeof(QString) + 32 + 20.
        referenceBytes += sizeof(QString) + 32 + names.back().capacity() * 2; // 32: its header
    }

    // Several of these are in no name as typed: the names have "CCTV-5" with a hyphen, 鳳凰 and 無綫新聞
    // in traditional characters, and no "hnws" at all. The plain scan finds nothing for them once
    // they are complete, so it is a reference for time and not for matches.
    const QString queries[] = {QStringLiteral("cctv5"),     QStringLiteral("hnws"),
                               QStringLiteral("fenghuang"), QStringLiteral("体育"),
                               QStringLiteral("phoenix"),   QStringLiteral("无线新闻")};
    PaintWatch popupPaint, stockPaint;
    // An item view paints on its viewport, so the filter has to sit there; on the view itself it
    // would miss these paints.
    dropDown->matchList()->viewport()->installEventFilter(&popupPaint);
    stock->view()->viewport()->installEventFilter(&stockPaint);

    std::vector<double> opens, stockOpens, keys, scans;
    // Adds up the matches of both sides and is printed at the end, which gives the scans' results
    // a use.
    std::size_t found = 0;
    // Every round measures the drop-down, the scan and the stock popup in turn, so a slow spell of
    // the machine touches all of them.
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(dropDown, Qt::LeftButton);
        popupPaint.waitForPaint(dropDown->matchList()->viewport());
        opens.push_back(timer.nsecsElapsed() / 1e6);
        QWidget *line = dropDown->filterLine();
        // The popup stays open through all the queries, so the key samples hold no opening cost.
        for (const QString &query : queries) {
            for (const QChar c : query) {
                timer.restart();
                typeKey(line, c);
                popupPaint.waitForPaint(dropDown->matchList()->viewport());
                keys.push_back(timer.nsecsElapsed() / 1e6);
            }
            // Read once for each query, after its last key and outside the timed part.
            found += static_cast<std::size_t>(dropDown->matchList()->model()->rowCount());
            // The reference, key by key on the same text.
            for (qsizetype typed = 1; typed <= query.size(); ++typed) {
                timer.restart();
                const QString text = query.left(typed);
                // Built anew within the timed part, so the scan also pays for collecting its
                // matches.
                std::vector<int> matches;
                for (int row = 0; row < names.size(); ++row)
                    if (names[row].contains(text, Qt::CaseInsensitive))
                        matches.push_back(row);
                scans.push_back(timer.nsecsElapsed() / 1e6);
                found += matches.size();
            }
            QTest::keyClick(line, Qt::Key_Escape); // clears
            QApplication::processEvents();
        }
        QTest::keyClick(line, Qt::Key_Escape); // closes
        QApplication::processEvents();

        timer.restart();
        QTest::mouseClick(stock, Qt::LeftButton);
        stockPaint.waitForPaint(stock->view()->viewport());
        stockOpens.push_back(timer.nsecsElapsed() / 1e6);
        // Closed after the sample is taken, so that the next round's click opens it again.
        stock->hidePopup();
        QApplication::processEvents();
    }

    std::printf("%d channels, Fusion style, median of %d rounds (max)\n", kChannels, kRounds);
    // The queries have 31 characters together, so keys and scans each hold 31 * 7 = 217 samples
    // and the median is taken over all of them. The popup openings have one sample a round.
    std::printf("  key press to popup painted          %7.2f ms  (max %6.2f)\n", median(keys),
                maximum(keys));
    std::printf("  reference: QString substring scan   %7.2f ms  (max %6.2f), no paint\n",
                median(scans), maximum(scans));
    std::printf("  click to popup painted              %7.2f ms  (max %6.2f)\n", median(opens),
                maximum(opens));
    std::printf("  reference: stock popup              %7.2f ms  (max %6.2f)\n", median(stockOpens),
                maximum(stockOpens));
    std::printf("  index build                         %7.2f ms  (max %6.2f), off the window's "
                "thread\n",
                median(builds), maximum(builds));
    std::printf("  index %.2f MiB; names %.2f MiB; Han table %.0f KiB; reference QStrings "
                "%.2f MiB\n",
                indexBytes / 1048576.0, list.names.memoryUsed() / 1048576.0,
                zentavi::han::tableBytes() / 1024.0, referenceBytes / 1048576.0);
    std::printf("  (%zu rows found in all)\n", found);

    // The same with a guide for every channel: the popup's programme column.
    const std::int64_t now = std::time(nullptr);
    std::vector<zentavi::guide::RowProgrammes> rows;
    std::unordered_map<std::string, std::uint32_t> rowOfName;
    for (std::uint32_t row = 0; row < kChannels; ++row) {
        // The map owns copies of the names. emplace would keep the first row of a repeated name,
        // but channelName makes none.
        rowOfName.emplace(std::string(list.names[row]), row);
        rows.push_back({row,
                        {{now - 600, now + 1200, "新闻联播 第" + std::to_string(row) + "期", ""},
                         {now + 1200, now + 3000, "焦点访谈", ""}}});
    }
    // Encoded and decoded again, so the lookups run on a decoded table. A refused table ends the
    // benchmark.
    const auto table =
        zentavi::guide::GuideTable::decode(zentavi::guide::encodeGuideTable(rows), kChannels, now);
    if (!table)
        return 1;
    // Goes from name to row to the programme on now. An unknown name or a row with nothing on
    // gives an empty string. The lambda holds references to the map, the table and now, so these
    // must outlive every call.
    dropDown->setProgrammeLookup([&](std::string_view name) {
        const auto found = rowOfName.find(std::string(name));
        const auto on =
            found == rowOfName.end() ? std::nullopt : table->nowNext(found->second, now).now;
        return on ? QString::fromUtf8(on->title.data(), static_cast<qsizetype>(on->title.size()))
                  : QString();
    });
    std::vector<double> guideOpens, guideKeys;
    // The same clicks and keys as above, without the references: the programme column is the only
    // intended difference from the first figures.
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(dropDown, Qt::LeftButton);
        popupPaint.waitForPaint(dropDown->matchList()->viewport());
        guideOpens.push_back(timer.nsecsElapsed() / 1e6);
        QWidget *line = dropDown->filterLine();
        for (const QString &query : queries) {
            for (const QChar c : query) {
                timer.restart();
                typeKey(line, c);
                popupPaint.waitForPaint(dropDown->matchList()->viewport());
                guideKeys.push_back(timer.nsecsElapsed() / 1e6);
            }
            QTest::keyClick(line, Qt::Key_Escape);
            QApplication::processEvents();
        }
        QTest::keyClick(line, Qt::Key_Escape);
        QApplication::processEvents();
    }
    std::printf("with each channel's programme shown (a guide for all %d):\n", kChannels);
    std::printf("  key press to popup painted          %7.2f ms  (max %6.2f)\n", median(guideKeys),
                maximum(guideKeys));
    std::printf("  click to popup painted              %7.2f ms  (max %6.2f)\n", median(guideOpens),
                maximum(guideOpens));
    return 0;
}
