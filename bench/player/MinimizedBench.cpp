// CPU of a 720p25 channel (H.264 + AAC) with the picture shown and with the window minimized,
// and whether playback keeps time in both. Needs a window manager to minimize: openbox is
// started when none runs. Medians of interleaved rounds. Run by hand:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/player/player_minimized_bench [rounds]

#include "PlaybackCpu.h"
#include "WindowManager.h"

#include <QApplication>
#include <QWindow>

#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace zentavi::bench;

namespace {

constexpr int kSettleMs = 2000;
constexpr int kMeasureMs = 8000;

struct Samples {
    std::vector<double> cpu;
    std::vector<double> speed;
    std::vector<double> drops;

    void add(const CpuSpan &span) {
        cpu.push_back(span.cpuPercent);
        speed.push_back(span.speed);
        drops.push_back(span.droppedFrames);
    }
    void print(const char *name) const {
        std::printf("%-10s CPU %5.1f %% of a core   playback speed %.2f   frames dropped %.0f\n",
                    name, median(cpu), median(speed), median(drops));
    }
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    zentavi::testing::WindowManager windowManager;
    const QString media = benchMediaFile(QStringLiteral("720p.ts"));
    BenchPlayer player;
    if (!player.play(media)) {
        std::fprintf(stderr, "720p.ts does not play\n");
        return 1;
    }
    QWindow *window = player.window()->windowHandle();

    Samples shown;
    Samples minimized;
    for (int round = 0; round < rounds; ++round) {
        spin(kSettleMs);
        shown.add(player.measure(kMeasureMs));

        player.window()->showMinimized();
        spinUntil([&] { return !window->isExposed(); }, 10000);
        spin(kSettleMs);
        minimized.add(player.measure(kMeasureMs));

        player.window()->showNormal();
        spinUntil([&] { return window->isExposed(); }, 10000);
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
    }
    std::printf("720p25 H.264 + AAC, %d rounds of %d s, medians:\n", rounds, kMeasureMs / 1000);
    shown.print("shown");
    minimized.print("minimized");
    return 0;
}
