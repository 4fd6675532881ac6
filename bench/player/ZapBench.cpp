// Channel changes on the player control, as the window's Play makes them (close, then the new
// address), timed from the request to playback-restart (state 3) on loopback live streams:
//   zap            from a playing channel to another one (MPEG-TS over HTTP, and HLS)
//   zap from hung  from a channel stuck in a name lookup that never returns (needs the lookup
//                  shim: LD_PRELOAD=build/tests/support/libzentavi_hanging_lookup.so); the
//                  control notices the stuck core and plays on a fresh one
//   fresh decoder  what a fresh decoder costs alone: fork, confinement, libmpv's start, frame
//                  buffers, until it says it is ready
// Medians of interleaved rounds. Run by hand:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/player/player_zap_bench [rounds]

#include "DecoderSupply.h"
#include "ForkServer.h"
#include "MpvPlayerControl.h"
#include "Statistics.h"
#include "StreamTestServer.h"
#include "WMPLib_TLB.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <mpv/client.h>

#include <dlfcn.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using zentavi::MpvPlayerControl;
using zentavi::testing::StreamTestServer;

namespace {

using zentavi::bench::median;

std::optional<double> timeUntilPlaying(MpvPlayerControl &player, const QString &url) {
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    std::optional<double> ms;
    const QMetaObject::Connection watch =
        QObject::connect(&player, &MpvPlayerControl::playStateChanged, [&](int state) {
            if (state == WMPLib_TLB::wmppsPlaying && !ms) {
                ms = clock.nsecsElapsed() / 1e6;
                loop.quit();
            }
        });
    clock.start();
    if (player.playState() != WMPLib_TLB::wmppsStopped)
        player.close();
    player.setURL(url);
    loop.exec();
    QObject::disconnect(watch);
    return ms;
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double freshDecoderMs(int forkServer) {
    QElapsedTimer clock;
    clock.start();
    zentavi::DecoderSupply supply(forkServer, QSize(1920, 1080));
    QEventLoop loop;
    std::unique_ptr<zentavi::DecoderLink> decoder;
    QObject::connect(&supply, &zentavi::DecoderSupply::decoderArrived, &loop, [&] {
        decoder = supply.take();
        if (!decoder)
            return loop.quit();
        QObject::connect(decoder.get(), &zentavi::DecoderLink::ready, &loop, &QEventLoop::quit);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    // As the program does, while there is one thread.
    const int forkServer = zentavi::decoder::startForkServer();
    zentavi::setProgramForkServer(forkServer);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const bool lookupsHang = dlsym(RTLD_DEFAULT, "zentavi_hanging_lookup_loaded") != nullptr;
    if (!lookupsHang)
        std::fprintf(stderr, "no lookup shim in LD_PRELOAD: no \"zap from hung\" row\n");

    StreamTestServer station;
    QWidget panel;
    panel.resize(534, 355);
    std::unique_ptr<MpvPlayerControl> control = MpvPlayerControl::create();
    MpvPlayerControl *player = control.get();
    player->widget()->setParent(&panel);
    mpv_set_property_string(player->soundHandle(), "ao", "null");
    panel.show();

    std::vector<double> zapTs, zapHls, zapHung, fresh;
    int n = 0;
    const quint16 port = QUrl(station.url(QStringLiteral("/"))).port();
    // Round 0 warms up and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        timeUntilPlaying(*player, station.url(QStringLiteral("/live/zap-from-%1.ts").arg(++n)));
        settle(500);
        const auto ts =
            timeUntilPlaying(*player, station.url(QStringLiteral("/live/zap-%1.ts").arg(++n)));
        settle(500);
        const auto hls = timeUntilPlaying(
            *player, station.url(QStringLiteral("/hls/zap-%1/index.m3u8").arg(++n)));
        std::optional<double> hung;
        if (lookupsHang) {
            player->close();
            player->setURL(QStringLiteral("http://tv.hung-lookup.test:%1/live/never.ts").arg(port));
            settle(500);
            hung =
                timeUntilPlaying(*player, station.url(QStringLiteral("/live/zap-%1.ts").arg(++n)));
        }
        const double core = freshDecoderMs(forkServer);
        if (round == 0)
            continue;
        if (ts)
            zapTs.push_back(*ts);
        if (hls)
            zapHls.push_back(*hls);
        if (hung)
            zapHung.push_back(*hung);
        fresh.push_back(core);
        std::fprintf(stderr, "round %d/%d done\n", round, rounds);
    }
    player->close();

    std::printf("channel change -> playing, median of %d rounds (ms)\n", rounds);
    std::printf("  zap, MPEG-TS/HTTP      %8.1f\n", median(zapTs));
    std::printf("  zap, HLS               %8.1f\n", median(zapHls));
    if (lookupsHang)
        std::printf("  zap from hung lookup   %8.1f  (%zu of %d played)\n", median(zapHung),
                    zapHung.size(), rounds);
    std::printf("  fresh decoder alone    %8.1f\n", median(fresh));
    std::fflush(stdout);
    // Cores stuck in the lookup would hold the exit for minutes.
    std::_Exit(0);
}
