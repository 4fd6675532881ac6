// Times loading a 100,000-channel list into the window's two lists, against filling the same
// entries into plain combo boxes one by one. Medians of interleaved rounds; run by hand:
//   QT_QPA_PLATFORM=offscreen build/bench/window/list_fill_bench

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "ChannelListFile.h"
#include "ChineseFonts.h"
#include "SilentPlayer.h"
#include "Statistics.h"
#include "WMPLib_TLB.h"
#include "unt_frmMain.h"

using zentavi::bench::median;

int main(int argc, char **argv) {
    // Must be set before the QApplication, which chooses its platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zentavi::installFontSubstitutions();

    QTemporaryDir dir;
    QFile file(dir.filePath("list.dat"));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // arg replaces both places marked %1, so entry 7 has the 7 in its name and in its address.
    for (int i = 0; i < 100000; ++i)
        file.write(QStringLiteral("中央电视台 %1\r\nhttp://127.0.0.1:8080/live/%1.ts\r\n")
                       .arg(i)
                       .toLocal8Bit()); // UTF-8 here; the decoding cost is the reader's bench
    file.close();

    TfrmMain window(std::make_unique<SilentPlayer>(),
                    {.program = QFile::encodeName(dir.path()).toStdString(), .user = {}});
    window.show();
    // These boxes are never shown, so their time holds the filling but no painting.
    QComboBox names, addresses;

    std::vector<double> bulk, oneByOne;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        window.LoadTvList(QFile::encodeName(file.fileName()).toStdString());
        // Runs the work the load left queued, such as layout and repaints, while the timer still
        // counts.
        app.processEvents();
        bulk.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        // The file is read again inside the timed part, so this side pays for reading as well as
        // for filling.
        const zentavi::ChannelList list = zentavi::loadChannelList(file.fileName().toStdString());
        // Emptying the boxes is timed too: from the second round on, each holds 100,000 entries.
        names.clear();
        addresses.clear();
        for (const std::string_view name : list.names)
            names.addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        for (const std::string_view address : list.addresses)
            addresses.addItem(
                QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
        app.processEvents();
        oneByOne.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The bulk load is the unit: 50 ms against 200 ms would print 1.00 and 4.00.
    const double b = median(bulk), o = median(oneByOne);
    std::printf("100000 channels, median of %zu rounds\n", bulk.size());
    std::printf("  window LoadTvList (bulk models)   %8.1f ms  1.00\n", b);
    std::printf("  plain combo boxes, addItem each   %8.1f ms  %.2f\n", o, o / b);
    return 0;
}
