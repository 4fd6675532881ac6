// Channel changes on the player control, as the window's Play makes them (close, then the new
// address), timed from the request to playback-restart (state 3) on loopback live streams:
//   zap            from a playing channel to another one (MPEG-TS over HTTP, and HLS)
//   zap from hung  from a channel stuck in a name lookup that never returns (needs the lookup
//                  shim: LD_PRELOAD=build/tests/support/libzentavi_hanging_lookup.so); the
//                  control notices the stuck core and plays on a fresh one
//   fresh core     what a fresh core costs alone: libmpv core, load guard, render context
// Medians of interleaved rounds. Run by hand:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/player/player_zap_bench [rounds]

#include "LoadGuard.h"
#include "MpvHandle.h"
#include "MpvOptions.h"
#include "MpvPlayerControl.h"
#include "Statistics.h"
#include "StreamTestServer.h"
#include "WMPLib_TLB.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <mpv/client.h>
#include <mpv/render_gl.h>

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

void *glProcAddress(void *, const char *name) {
    return reinterpret_cast<void *>(QOpenGLContext::currentContext()->getProcAddress(name));
}

double freshCoreMs(QOpenGLContext &gl, QOffscreenSurface &surface) {
    QElapsedTimer clock;
    clock.start();
    zentavi::MpvHandle core = zentavi::createMpvHandle(zentavi::playerControlMpvOptions());
    auto guard = std::make_unique<zentavi::LoadGuard>(core.get());
    gl.makeCurrent(&surface);
    mpv_opengl_init_params init{glProcAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context *render = nullptr;
    mpv_render_context_create(&render, core.get(), params);
    const double ms = clock.nsecsElapsed() / 1e6;
    mpv_render_context_free(render);
    gl.doneCurrent();
    std::thread thread = guard->takeThread();
    core.reset();
    thread.join();
    return ms;
}

} // namespace

int main(int argc, char **argv) {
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
    mpv_set_property_string(player->mpvHandle(), "ao", "null");
    panel.show();

    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext gl;
    gl.create();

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
        const double core = freshCoreMs(gl, surface);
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
    std::printf("  fresh core alone       %8.1f\n", median(fresh));
    std::fflush(stdout);
    // Cores stuck in the lookup would hold the exit for minutes.
    std::_Exit(0);
}
