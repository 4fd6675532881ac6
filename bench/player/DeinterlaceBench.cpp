// What deinterlacing costs: CPU of 576i and 1080i channels (H.264 + AAC, 25 frames of two
// fields a second) shown as they come, deinterlaced at frame rate (25 pictures a second) and at
// field rate (50, what the player does), each with the picture drawn and with the window
// minimized (decoding and filtering alone: drawing here is Mesa's software GL, which a GPU
// would take over). Starts openbox to minimize when no window manager runs.
// Medians of interleaved rounds. Run by hand:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/player/player_deinterlace_bench [rounds]

#include "Deinterlacing.h"
#include "PlaybackCpu.h"
#include "WindowManager.h"

#include <QApplication>
#include <QWindow>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using namespace zentavi::bench;

namespace {

constexpr int kSettleMs = 2000;
constexpr int kMeasureMs = 6000;

struct Variant {
    const char *name;
    const char *filter;
};

const Variant kVariants[] = {
    {"as it comes", ""},
    {"frame rate", "lavfi=[bwdif=mode=send_frame:parity=auto:deint=interlaced]"},
    {"field rate", zentavi::Deinterlacing::kFilter},
};

struct Result {
    std::vector<double> cpu;
    std::vector<double> speed;
    std::vector<double> drops;
};

void setMinimized(BenchPlayer &player, bool minimized) {
    QWindow *window = player.window()->windowHandle();
    if (minimized)
        player.window()->showMinimized();
    else
        player.window()->showNormal();
    spinUntil([&] { return window->isExposed() != minimized; }, 10000);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    zentavi::testing::WindowManager windowManager;
    BenchPlayer player;
    std::map<std::string, Result> results;
    const char *streams[] = {"576i.ts", "1080i.ts"};
    for (int round = 0; round < rounds; ++round) {
        for (const char *stream : streams) {
            if (!player.play(benchMediaFile(QString::fromLatin1(stream)))) {
                std::fprintf(stderr, "%s does not play\n", stream);
                return 1;
            }
            // The player puts its own deinterlacer in first; each variant replaces it.
            spinUntil([&] { return !player.property("vf").isEmpty(); }, 10000);
            for (bool minimized : {false, true}) {
                setMinimized(player, minimized);
                for (const Variant &variant : kVariants) {
                    player.setProperty("vf", QString::fromLatin1(variant.filter));
                    // From the start, so the file does not start over while measured.
                    player.setProperty("time-pos", QStringLiteral("0"));
                    spin(kSettleMs);
                    const CpuSpan span = player.measure(kMeasureMs);
                    Result &result =
                        results[std::string(stream) + (minimized ? "  minimized" : "  drawn    ") +
                                "  " + variant.name];
                    result.cpu.push_back(span.cpuPercent);
                    result.speed.push_back(span.speed);
                    result.drops.push_back(span.droppedFrames);
                }
            }
            setMinimized(player, false);
        }
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
    }
    std::printf("%d rounds of %d s, medians (CPU in %% of one core):\n", rounds, kMeasureMs / 1000);
    for (const auto &[name, result] : results)
        std::printf("%-40s CPU %5.1f %%   playback speed %.2f   frames dropped %.0f\n",
                    name.c_str(), median(result.cpu), median(result.speed), median(result.drops));
    return 0;
}
