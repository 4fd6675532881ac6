// What a user sees of zentavi next to the mpv command line, both run as programs on the same
// loopback streams (127.0.0.1) and measured from outside by an X client of our own: XTest for
// input, XGetImage of the root window for the picture, map notifications for windows.
//   cost     CPU (user + system ticks of /proc/<pid>/stat, the process with its descendants:
//            the program's decoders and their fork server), peak PSS of that process tree
//            (smaps_rollup, read every 0.5 s) and peak RSS of the process itself (VmHWM,
//            restarted at the span's start) over 20 s of a live 720p25 and a live 1080p25
//            channel after playback is under way, shown and then minimized (openbox iconifies
//            the window).
//            mpv --vo=gpu --gpu-sw=yes --geometry=534x310 (idle, channel loaded by a key)
//   window   exec to the program's first top-level window mapped on screen.
//            mpv --idle --force-window --vo=gpu --gpu-sw=yes
//   change   from Play's release (zentavi: channel picked in the list first) or a key bound to
//            loadfile (mpv) to the first picture of the new channel on screen, from a playing
//            channel; the channels are a red and a blue picture. Live TS joined wherever the
//            broadcast is (/onair/) and live HLS; each round changes at a random place of the
//            2 s key frame interval, the same for all sides. mpv with its defaults and tuned with
//            zentavi's fast-start options. Where a change lands in the interval decides most of
//            its time, so the sides are also compared round by round (z-tuned).
//   responsiveness
//            the window while heavy streams play live: a 1080p25 MKV with a default ASS track of
//            128 blurred, bordered, turning events on screen at once (the program's subtitles
//            kept on by a preloaded shim, SubtitlesOn.cpp: it leaves the build alone), and
//            2160p50 H.264. From the release of a click on the control button (↓) to its menu's
//            window mapped and to its pixels painted (3 menus a round), and from the release of
//            a click on Close (×) to the process's end, with its exit code. mpv: the window
//            manager's close to its end. Also CPU over 8 s of playback and whether the subtitles
//            are drawn (their green on screen). --rounds 3 by default.
//   distance (only when asked for)
//            the change's live TS and HLS from a station far away: each station behind a
//            relay of its own (distance_proxy.py: +1 round trip per new connection, half a round
//            trip per chunk each way), zentavi next to the tuned mpv, --rtt 100 ms by default (a
//            list, 0,100, runs each). Also what the relay counted per zap until the picture
//            (connections, requests, playlists) and, for TS, the time from the first key frame's
//            arrival to the picture. --rounds 12 by default. --warm: connections cost no
//            handshake, as if one to each host were open already (what warm connections gain).
// Sound: there is no sound device here; both sides try their audio outputs and play without.
// Medians of interleaved rounds. Needs openbox, mpv and ffmpeg (scripts/setup.sh --bench).
// Run by hand, the screen large enough for the three windows side by side:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/desktop/desktop_bench
//       [--rounds N] [--only cost,window,change,responsiveness,distance] [--rtt MS[,MS...]]
//       [--warm] [--baseline PATH] [--guide]
// ZENTAVI_BENCH_PROGRAM=<path> measures that build of the program instead of this tree's.
// --baseline PATH (or ZENTAVI_BENCH_BASELINE=<path>) measures another build next to it, in the
// same rounds: a "baseline" column and zentavi's ratios to it (z/base) in every table.
// --guide gives zentavi (not the baseline) a programme guide of its channels: with the same build
// as the baseline, z/base is what a guide costs.

#include "ChannelChange.h"
#include "DistanceProxy.h"
#include "Openbox.h"
#include "PlaybackCost.h"
#include "Players.h"
#include "Responsiveness.h"
#include "Station.h"
#include "Statistics.h"
#include "TimeToWindow.h"
#include "XClient.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace zentavi::bench;

namespace {

using namespace std::chrono_literals;

constexpr auto kCostSpan = 20s;
constexpr int kKeyFrameIntervalMs = 2000;
constexpr auto kResponseCpuSpan = 8s;
constexpr auto kResponseSettle = 2s;
constexpr auto kMenuTimeout = 30s;
constexpr auto kCloseTimeout = 90s;
constexpr int kMenusPerRound = 3;
// The subtitles are drawn when this much of the picture is their green.
constexpr double kSubtitlesDrawn = 0.02;

// A build of the program: the one measured and, when asked, one it is compared to.
struct Build {
    std::string name; // its column
    ZentaviBuild build;
};

struct Settings {
    std::vector<Build> builds;
    int rounds = 0; // 0: each figure's own default
    bool cost = true;
    bool window = true;
    bool change = true;
    bool responsiveness = true;
    bool distance = false;
    bool warm = false;
    std::vector<int> rtts{100};
};

Settings parse(int argc, char **argv) {
    Settings settings;
    const char *baseline = std::getenv("ZENTAVI_BENCH_BASELINE");
    bool guide = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
            settings.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
            const std::string only = argv[++i];
            settings.cost = only.find("cost") != std::string::npos;
            settings.window = only.find("window") != std::string::npos;
            settings.change = only.find("change") != std::string::npos;
            settings.responsiveness = only.find("responsiveness") != std::string::npos;
            settings.distance = only.find("distance") != std::string::npos;
        } else if (!std::strcmp(argv[i], "--baseline") && i + 1 < argc) {
            baseline = argv[++i];
        } else if (!std::strcmp(argv[i], "--warm")) {
            settings.warm = true;
        } else if (!std::strcmp(argv[i], "--guide")) {
            guide = true;
        } else if (!std::strcmp(argv[i], "--rtt") && i + 1 < argc) {
            settings.rtts.clear();
            for (const char *item = argv[++i]; *item;) {
                char *end = nullptr;
                settings.rtts.push_back(std::max(0, int(std::strtol(item, &end, 10))));
                item = *end == ',' ? end + 1 : end;
                if (end == item && *item)
                    break;
            }
        } else {
            std::fprintf(stderr,
                         "usage: %s [--rounds N] [--only "
                         "cost,window,change,responsiveness,distance] [--rtt MS[,MS...]] [--warm] "
                         "[--baseline PATH] [--guide]\n",
                         argv[0]);
            std::exit(2);
        }
    }
    settings.builds.push_back({"zentavi", {zentaviProgram(), guide}});
    if (baseline && *baseline)
        settings.builds.push_back({"baseline", {baseline}});
    return settings;
}

// One figure per round; a round that failed has none.
using Rounds = std::vector<std::optional<double>>;

std::vector<double> present(const Rounds &rounds) {
    std::vector<double> values;
    for (const auto &value : rounds)
        if (value)
            values.push_back(*value);
    return values;
}

// Per-round differences, over the rounds both sides have.
std::vector<double> differences(const Rounds &ours, const Rounds &theirs) {
    std::vector<double> values;
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
        if (ours[i] && theirs[i])
            values.push_back(*ours[i] - *theirs[i]);
    return values;
}

[[gnu::format(printf, 2, 3)]] void append(std::string &line, const char *format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    line += text;
}

// zentavi (the first side) against another side of a table.
struct Versus {
    std::size_t side;
    std::string label;
};

// zentavi against the sides named (mpv's), then against the baseline when there is one.
std::vector<Versus> against(const std::vector<Build> &builds, std::vector<Versus> others) {
    if (builds.size() > 1)
        others.push_back({1, "z/base"});
    return others;
}

// The same against differences: "z/x" becomes "z-x".
std::vector<Versus> differing(std::vector<Versus> ratios) {
    for (Versus &versus : ratios)
        versus.label[1] = '-';
    return ratios;
}

// Medians of the sides (the builds of the program, then mpv's), zentavi's ratios to some of
// them and, for figures taken on equal terms round by round, the medians of its differences.
struct Table {
    std::vector<std::string> sides;
    std::vector<Versus> ratios, roundDifferences;
    std::vector<std::string> lines;

    void heading(const std::string &title, int width) {
        std::string line;
        append(line, "%-*s", width, title.c_str());
        for (const std::string &side : sides)
            append(line, " %9s", side.c_str());
        for (const Versus &versus : ratios)
            append(line, " %9s", versus.label.c_str());
        for (const Versus &versus : roundDifferences)
            append(line, " %9s", versus.label.c_str());
        lines.push_back(line);
    }

    // values: one list per side; rounds, when given, pair them for the differences.
    void row(const std::string &name, int width, const std::vector<std::vector<double>> &values,
             const char *format = "%.1f", const std::vector<Rounds> &rounds = {}) {
        std::string line;
        append(line, "%-*s", width, name.c_str());
        for (const std::vector<double> &side : values)
            append(line, " %9s", cell(side, format).c_str());
        for (const Versus &versus : ratios)
            append(line, " %9s", ratio(values[0], values[versus.side]).c_str());
        for (const Versus &versus : roundDifferences)
            append(line, " %9s",
                   rounds.empty()
                       ? ""
                       : cell(differences(rounds[0], rounds[versus.side]), "%+.0f").c_str());
        line += "   (n=";
        for (std::size_t i = 0; i < values.size(); ++i)
            append(line, "%s%zu", i ? "/" : "", values[i].size());
        lines.push_back(line + ")");
    }
};

void note(const char *what, const std::optional<double> &value) {
    if (value)
        std::fprintf(stderr, "  %-28s %.1f\n", what, *value);
    else
        std::fprintf(stderr, "  %-28s failed\n", what);
}

// Runs the sides in turns, the first one changing every round, so that what the machine does
// meanwhile falls on both.
void interleaved(int rounds, const std::vector<std::function<void()>> &sides) {
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d/%d\n", round + 1, rounds);
        for (std::size_t i = 0; i < sides.size(); ++i)
            sides[(i + std::size_t(round)) % sides.size()]();
    }
}

struct CostSamples {
    std::vector<double> cpuShown, treeShown, peakShown, cpuMinimized, treeMinimized, peakMinimized;
    void add(const std::optional<PlaybackCost> &cost) {
        if (!cost)
            return;
        cpuShown.push_back(cost->shown.cpuPercent);
        treeShown.push_back(cost->shown.treePeakMiB);
        peakShown.push_back(cost->shown.peakMiB);
        cpuMinimized.push_back(cost->minimized.cpuPercent);
        treeMinimized.push_back(cost->minimized.treePeakMiB);
        peakMinimized.push_back(cost->minimized.peakMiB);
    }
};

// Per side (the builds, then mpv), what each field of its samples holds.
std::vector<std::vector<double>> column(const std::vector<CostSamples> &sides,
                                        std::vector<double> CostSamples::*field) {
    std::vector<std::vector<double>> values;
    for (const CostSamples &side : sides)
        values.push_back(side.*field);
    return values;
}

constexpr int kTableWidth = 34;

void measureCost(XClient &x, const std::vector<Build> &builds, const std::string &media, int rounds,
                 Table &table) {
    struct Broadcast {
        const char *name;
        const char *folder;
    };
    for (const Broadcast broadcast :
         {Broadcast{"720p25", "broadcast"}, Broadcast{"1080p25", "broadcast1080"}}) {
        std::fprintf(stderr, "cost, %s: %d rounds of 2 x %lld s per side\n", broadcast.name, rounds,
                     static_cast<long long>(kCostSpan.count()));
        Station station(media + "/" + broadcast.folder);
        const std::vector<Channel> channels{{broadcast.name, station.url("/live/broadcast.ts")}};
        std::vector<CostSamples> samples(builds.size() + 1);
        auto run = [&](const std::string &name, Player &player, CostSamples &side) {
            const auto cost = measurePlaybackCost(x, player, kCostSpan);
            side.add(cost);
            if (cost)
                std::fprintf(stderr,
                             "  %-8s CPU %.1f %% / %.1f %%, peak PSS %.1f / %.1f MiB, peak RSS "
                             "%.1f / %.1f MiB\n",
                             name.c_str(), cost->shown.cpuPercent, cost->minimized.cpuPercent,
                             cost->shown.treePeakMiB, cost->minimized.treePeakMiB,
                             cost->shown.peakMiB, cost->minimized.peakMiB);
            else
                std::fprintf(stderr, "  %-8s failed\n", name.c_str());
        };
        std::vector<std::function<void()>> sides;
        for (std::size_t i = 0; i < builds.size(); ++i)
            sides.push_back([&, i] {
                ZentaviPlayer player(x, builds[i].build, channels);
                run(builds[i].name, player, samples[i]);
            });
        sides.push_back([&] {
            MpvPlayer player(x, mpvDefaultOptions(""), channels);
            run("mpv", player, samples.back());
        });
        interleaved(rounds, sides);
        const std::string name = broadcast.name;
        auto row = [&](const char *what, std::vector<double> CostSamples::*field) {
            table.row(name + " " + what, kTableWidth, column(samples, field));
        };
        row("CPU shown, % of a core", &CostSamples::cpuShown);
        row("peak PSS shown, MiB", &CostSamples::treeShown);
        row("peak RSS shown, MiB", &CostSamples::peakShown);
        row("CPU minimized, % of a core", &CostSamples::cpuMinimized);
        row("peak PSS minimized, MiB", &CostSamples::treeMinimized);
        row("peak RSS minimized, MiB", &CostSamples::peakMinimized);
    }
}

void measureWindow(XClient &x, const std::vector<Build> &builds, int rounds, Table &table) {
    std::fprintf(stderr, "window: %d rounds (after one unmeasured each)\n", rounds);
    // One launch per side: the builds, then mpv.
    std::vector<std::unique_ptr<ScratchFolder>> folders;
    std::vector<std::pair<std::string, Launch>> launches;
    for (const Build &build : builds) {
        folders.push_back(std::make_unique<ScratchFolder>());
        launches.emplace_back(build.name, zentaviLaunch(*folders.back(), build.build, {}));
    }
    folders.push_back(std::make_unique<ScratchFolder>());
    launches.emplace_back(
        "mpv",
        mpvLaunch(*folders.back(), {"--idle", "--force-window", "--vo=gpu", "--gpu-sw=yes"}, {}));
    for (const auto &[name, launch] : launches)
        msUntilWindowMapped(x, launch);
    std::vector<std::vector<double>> samples(launches.size());
    std::vector<std::function<void()>> sides;
    for (std::size_t i = 0; i < launches.size(); ++i)
        sides.push_back([&, i] {
            const auto ms = msUntilWindowMapped(x, launches[i].second);
            note(launches[i].first.c_str(), ms);
            if (ms)
                samples[i].push_back(*ms);
        });
    interleaved(rounds, sides);
    table.row("exec to window mapped, ms", kTableWidth, samples);
}

void checkApart(XClient &x, const std::vector<Player *> &players) {
    for (std::size_t i = 0; i < players.size(); ++i) {
        for (std::size_t j = i + 1; j < players.size(); ++j) {
            const Rect a = x.onScreen(players[i]->window());
            const Rect b = x.onScreen(players[j]->window());
            if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                b.y < a.y + a.height)
                throw std::runtime_error("the players' windows overlap: use a larger screen");
        }
    }
}

// The program's builds side by side, each waiting idle while another one plays: the first where
// it puts itself (the screen's middle), the baseline at the screen's top right.
std::vector<std::unique_ptr<ZentaviPlayer>> zentavis(XClient &x, const std::vector<Build> &builds,
                                                     const std::vector<Channel> &channels) {
    std::vector<std::unique_ptr<ZentaviPlayer>> players;
    for (const Build &build : builds) {
        players.push_back(std::make_unique<ZentaviPlayer>(x, build.build, channels));
        if (players.size() > 1) {
            XWindowAttributes root;
            XGetWindowAttributes(x.display(), x.root(), &root);
            const Window window = players.back()->window();
            if (!x.moveTo(window, root.width - x.onScreen(window).width, 0, 5s))
                throw std::runtime_error("the baseline's window did not move");
        }
    }
    return players;
}

// Medians of what the relay counted, per zap.
struct ZapCounts {
    std::vector<double> connections, requests, playlists;
    void add(const ProxyCounts &counts) {
        connections.push_back(counts.connections);
        requests.push_back(counts.requests);
        playlists.push_back(counts.playlists);
    }
};

// A side of the channel changes: per round, absent where that change failed.
struct ChangeSide {
    std::string name;
    Player *player;
    Rounds ts, hls;
    std::vector<double> keyToPicture;
    ZapCounts tsCounts, hlsCounts;
};

std::vector<ChangeSide> changeSides(const std::vector<Build> &builds,
                                    const std::vector<std::unique_ptr<ZentaviPlayer>> &players) {
    std::vector<ChangeSide> sides;
    for (std::size_t i = 0; i < builds.size(); ++i)
        sides.push_back({builds[i].name, players[i].get(), {}, {}, {}, {}, {}});
    return sides;
}

// Per side, what the rounds that did not fail hold.
std::vector<std::vector<double>> column(const std::vector<ChangeSide> &sides,
                                        Rounds ChangeSide::*field) {
    std::vector<std::vector<double>> values;
    for (const ChangeSide &side : sides)
        values.push_back(present(side.*field));
    return values;
}

std::vector<Rounds> perRound(const std::vector<ChangeSide> &sides, Rounds ChangeSide::*field) {
    std::vector<Rounds> values;
    for (const ChangeSide &side : sides)
        values.push_back(side.*field);
    return values;
}

// Measures one side's change, joining the new channel after untilPhase() (called once, as the
// change is made): milliseconds, absent where it failed.
using UntilPhase = std::function<std::chrono::milliseconds()>;
using MeasureChange = std::function<std::optional<double>(ChangeSide &, const Change &, bool hls,
                                                          bool toBlue, const UntilPhase &)>;

// After checking the players' windows lie apart: rounds of red to blue and back in turns, live TS
// then live HLS, each side in turn (the first one changing every round). The sides of one round
// join at the same random place of the key frame interval, so their differences are compared round
// by round, and the rounds spread over the interval.
void changeRounds(XClient &x, int rounds, std::vector<ChangeSide> &sides, const Station &red,
                  const Station &blue, const MeasureChange &measure) {
    std::vector<Player *> all;
    for (const ChangeSide &side : sides)
        all.push_back(side.player);
    checkApart(x, all);
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> phases(0, kKeyFrameIntervalMs - 1);
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d/%d\n", round + 1, rounds);
        const bool fromRed = round % 2 == 0;
        for (int hls = 0; hls < 2; ++hls) {
            const int redChannel = 2 * hls;
            const Change change{fromRed ? redChannel : redChannel + 1, fromRed,
                                fromRed ? redChannel + 1 : redChannel};
            const Station &target = fromRed ? blue : red;
            const int phase = phases(random);
            const UntilPhase untilPhase = [&] {
                const auto onAir = std::chrono::duration_cast<std::chrono::milliseconds>(
                    Clock::now() - target.started());
                return std::chrono::milliseconds(
                    (phase - onAir.count() % kKeyFrameIntervalMs + kKeyFrameIntervalMs) %
                    kKeyFrameIntervalMs);
            };
            for (std::size_t i = 0; i < sides.size(); ++i) {
                ChangeSide &side = sides[(i + std::size_t(round)) % sides.size()];
                const auto ms = measure(side, change, hls != 0, fromRed, untilPhase);
                note((side.name + (hls ? " HLS" : " TS")).c_str(), ms);
                (hls ? side.hls : side.ts).push_back(ms);
            }
        }
    }
}

std::vector<std::string> measureChange(XClient &x, const std::vector<Build> &builds,
                                       const std::string &media, int rounds) {
    std::fprintf(stderr, "change: %d rounds of live TS and HLS per side\n", rounds);
    Station red(media + "/red"), blue(media + "/blue");
    const std::vector<Channel> channels{{"red TS", red.url("/onair/red.ts")},
                                        {"blue TS", blue.url("/onair/blue.ts")},
                                        {"red HLS", red.url("/hls/red/index.m3u8")},
                                        {"blue HLS", blue.url("/hls/blue/index.m3u8")}};
    // Each waits idle while another one plays.
    const auto players = zentavis(x, builds, channels);
    MpvPlayer tuned(x, mpvTunedOptions("+0+0"), channels);
    MpvPlayer defaults(x, mpvDefaultOptions("+0+420"), channels);
    std::vector<ChangeSide> sides = changeSides(builds, players);
    const std::size_t tunedSide = sides.size();
    sides.push_back({"mpv tuned", &tuned, {}, {}, {}, {}, {}});
    sides.push_back({"mpv dflt", &defaults, {}, {}, {}, {}, {}});
    changeRounds(
        x, rounds, sides, red, blue,
        [&](ChangeSide &side, const Change &change, bool, bool, const UntilPhase &untilPhase) {
            return msUntilNewChannel(x, *side.player, change, untilPhase);
        });

    const std::vector<Versus> versus =
        against(builds, {{tunedSide, "z/tuned"}, {tunedSide + 1, "z/dflt"}});
    Table table{{}, versus, differing(against(builds, {{tunedSide, "z/tuned"}})), {}};
    for (const ChangeSide &side : sides)
        table.sides.push_back(side.name);
    constexpr int width = 24;
    table.heading("channel change, ms", width);
    table.row("live TS, random join", width, column(sides, &ChangeSide::ts), "%.0f",
              perRound(sides, &ChangeSide::ts));
    table.row("live HLS", width, column(sides, &ChangeSide::hls), "%.0f",
              perRound(sides, &ChangeSide::hls));
    return table.lines;
}

std::vector<std::string> measureDistance(XClient &x, const std::vector<Build> &builds,
                                         const std::string &media, int rounds, int rttMs,
                                         bool warm) {
    std::fprintf(stderr, "distance: RTT %d ms, %d rounds of live TS and HLS per side\n", rttMs,
                 rounds);
    Station red(media + "/red"), blue(media + "/blue");
    DistanceProxy redFar(red.port(), rttMs, warm), blueFar(blue.port(), rttMs, warm);
    const std::vector<Channel> channels{{"red TS", redFar.url("/onair/red.ts")},
                                        {"blue TS", blueFar.url("/onair/blue.ts")},
                                        {"red HLS", redFar.url("/hls/red/index.m3u8")},
                                        {"blue HLS", blueFar.url("/hls/blue/index.m3u8")}};
    const auto players = zentavis(x, builds, channels);
    MpvPlayer tuned(x, mpvTunedOptions("+0+0"), channels);
    std::vector<ChangeSide> sides = changeSides(builds, players);
    const std::size_t tunedSide = sides.size();
    sides.push_back({"mpv tuned", &tuned, {}, {}, {}, {}, {}});
    changeRounds(
        x, rounds, sides, red, blue,
        [&](ChangeSide &side, const Change &change, bool hls, bool toBlue,
            const UntilPhase &untilPhase) -> std::optional<double> {
            DistanceProxy &far = toBlue ? blueFar : redFar;
            auto until = [&] {
                far.take(); // what came before the change is not the zap's
                return untilPhase();
            };
            Clock::time_point shownAt;
            ProxyCounts counts;
            auto shown = [&] {
                shownAt = Clock::now();
                counts = far.take();
            };
            const auto ms = msUntilNewChannel(x, *side.player, change, until, shown);
            if (!ms)
                return ms;
            (hls ? side.hlsCounts : side.tsCounts).add(counts);
            std::fprintf(stderr, "    %d connections, %d requests, %d playlists\n",
                         counts.connections, counts.requests, counts.playlists);
            if (!hls && counts.keyFrame) {
                const double keyMs =
                    std::chrono::duration<double, std::milli>(shownAt - *counts.keyFrame).count();
                side.keyToPicture.push_back(keyMs);
                std::fprintf(stderr, "    key frame to picture %.0f ms\n", keyMs);
            }
            return ms;
        });

    const std::vector<Versus> versus = against(builds, {{tunedSide, "z/tuned"}});
    Table table{{}, versus, differing(versus), {}};
    for (const ChangeSide &side : sides)
        table.sides.push_back(side.name);
    constexpr int width = 30;
    table.heading("RTT " + std::to_string(rttMs) + " ms" + (warm ? ", warm" : ""), width);
    auto counted = [&](const char *name, ZapCounts ChangeSide::*counts,
                       std::vector<double> ZapCounts::*field) {
        std::vector<std::vector<double>> values;
        for (const ChangeSide &side : sides)
            values.push_back(side.*counts.*field);
        table.row(name, width, values);
    };
    table.row("live TS, random join, ms", width, column(sides, &ChangeSide::ts), "%.0f",
              perRound(sides, &ChangeSide::ts));
    std::vector<std::vector<double>> keyToPicture;
    for (const ChangeSide &side : sides)
        keyToPicture.push_back(side.keyToPicture);
    table.row("  key frame to picture, ms", width, keyToPicture, "%.0f");
    counted("  connections per zap", &ChangeSide::tsCounts, &ZapCounts::connections);
    counted("  requests per zap", &ChangeSide::tsCounts, &ZapCounts::requests);
    table.row("live HLS, ms", width, column(sides, &ChangeSide::hls), "%.0f",
              perRound(sides, &ChangeSide::hls));
    counted("  connections per zap", &ChangeSide::hlsCounts, &ZapCounts::connections);
    counted("  requests per zap", &ChangeSide::hlsCounts, &ZapCounts::requests);
    counted("  playlist requests per zap", &ChangeSide::hlsCounts, &ZapCounts::playlists);
    return table.lines;
}

// Median [min..max] (n).
std::string spread(const std::vector<double> &values) {
    if (values.empty())
        return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f [%.0f..%.0f] (%zu)", median(values),
                  *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()), values.size());
    return text;
}

struct HeavyStream {
    const char *name;
    const char *folder; // of the media
    const char *path;   // on its station
    bool subtitles;
};

struct ResponseSamples {
    std::vector<double> menuMapped, menuPainted, close, cpu;
    std::vector<std::string> exits;
    int menusMissed = 0;
    int rounds = 0;
    int playing = 0;
    int subtitled = 0;
};

std::vector<std::string> measureResponsiveness(XClient &x, const std::vector<Build> &builds,
                                               const std::string &media, int rounds) {
    const HeavyStream streams[] = {
        {"1080p25 MKV + heavy ASS, live", "subtitles", "/live/subtitles.mkv", true},
        {"2160p50 H.264 TS, live", "uhd", "/live/uhd.ts", false},
    };
    // The builds, then mpv.
    const std::vector<Versus> versus = against(builds, {{builds.size(), "z/mpv"}});
    std::vector<std::string> lines;
    std::string heading;
    append(heading, "%-34s", "responsiveness");
    for (const Build &build : builds)
        append(heading, " %-26s", build.name.c_str());
    append(heading, " %-26s", "mpv");
    for (const Versus &to : versus)
        append(heading, " %7s", to.label.c_str());
    lines.push_back(heading);
    for (const HeavyStream &stream : streams) {
        std::fprintf(stderr, "responsiveness, %s: %d rounds per side\n", stream.name, rounds);
        Station station(media + "/" + stream.folder);
        const std::vector<Channel> channels{{"heavy", station.url(stream.path)}};
        std::vector<ResponseSamples> samples(builds.size() + 1);
        auto run = [&](const char *name, Player &player, ZentaviPlayer *zentavi,
                       ResponseSamples &side) {
            ++side.rounds;
            player.play(0);
            if (pictureMoves(x, player)) {
                ++side.playing;
                std::this_thread::sleep_for(kResponseSettle);
                if (stream.subtitles) {
                    const double green = greenShare(x, player);
                    side.subtitled += green >= kSubtitlesDrawn;
                    std::fprintf(stderr, "  %-8s subtitles' green on %.0f %% of the picture\n",
                                 name, 100 * green);
                }
                const SpanCost cost = measureSpan(player.pid(), kResponseCpuSpan);
                side.cpu.push_back(cost.cpuPercent);
                std::fprintf(stderr, "  %-8s CPU %.0f %%\n", name, cost.cpuPercent);
                for (int menu = 0; zentavi && menu < kMenusPerRound; ++menu) {
                    if (const auto times = timeControlMenu(x, *zentavi, kMenuTimeout)) {
                        side.menuMapped.push_back(times->mappedMs);
                        side.menuPainted.push_back(times->paintedMs);
                        std::fprintf(stderr, "  %-8s menu mapped %.0f ms, painted %.0f ms\n", name,
                                     times->mappedMs, times->paintedMs);
                    } else {
                        ++side.menusMissed;
                        std::fprintf(stderr, "  %-8s menu failed\n", name);
                    }
                    std::this_thread::sleep_for(500ms);
                }
            } else {
                std::fprintf(stderr, "  %-8s picture never moved\n", name);
            }
            if (const auto exit = timeClose(player, kCloseTimeout)) {
                side.close.push_back(exit->ms);
                side.exits.push_back(exit->code < 0 ? "signal" : std::to_string(exit->code));
                std::fprintf(stderr, "  %-8s closed in %.0f ms, exit code %d\n", name, exit->ms,
                             exit->code);
            } else {
                side.exits.push_back("none");
                std::fprintf(stderr, "  %-8s still running %lld s after Close\n", name,
                             static_cast<long long>(kCloseTimeout.count()));
            }
        };
        const std::vector<std::string> env;
        const std::vector<std::string> subtitlesOn{"LD_PRELOAD=" ZENTAVI_SUBTITLES_ON_LIBRARY};
        std::vector<std::function<void()>> sides;
        for (std::size_t i = 0; i < builds.size(); ++i)
            sides.push_back([&, i] {
                ZentaviPlayer player(x, builds[i].build, channels,
                                     stream.subtitles ? subtitlesOn : env);
                run(builds[i].name.c_str(), player, &player, samples[i]);
            });
        sides.push_back([&] {
            MpvPlayer player(x, mpvDefaultOptions(""), channels);
            run("mpv", player, nullptr, samples.back());
        });
        interleaved(rounds, sides);

        std::string title = stream.name + std::string(": playing");
        for (const ResponseSamples &side : samples)
            append(title, "%s %d/%d", &side == &samples[0] ? "" : ",", side.playing, side.rounds);
        if (stream.subtitles) {
            title += "; subtitles drawn";
            for (const ResponseSamples &side : samples)
                append(title, "%s %d/%d", &side == &samples[0] ? "" : ",", side.subtitled,
                       side.playing);
        }
        lines.push_back(title);
        // One text per side; the ratios of the figures when given.
        auto row = [&](const char *name, auto text, std::vector<double> ResponseSamples::*figures) {
            std::string line;
            append(line, "  %-32s", name);
            for (const ResponseSamples &side : samples)
                append(line, " %-26s", text(side).c_str());
            for (const Versus &to : versus)
                append(line, " %7s",
                       figures ? ratio(samples[0].*figures, samples[to.side].*figures).c_str()
                               : "");
            lines.push_back(line);
        };
        auto zentaviOnly = [&](std::vector<double> ResponseSamples::*figures) {
            return [&samples, figures](const ResponseSamples &side) {
                return &side == &samples.back() ? std::string() : spread(side.*figures);
            };
        };
        auto spreadOf = [](std::vector<double> ResponseSamples::*figures) {
            return [figures](const ResponseSamples &side) { return spread(side.*figures); };
        };
        row("click to menu mapped, ms", zentaviOnly(&ResponseSamples::menuMapped), nullptr);
        row("click to menu painted, ms", zentaviOnly(&ResponseSamples::menuPainted), nullptr);
        row(
            "menus not shown or not closed",
            [&](const ResponseSamples &side) {
                return &side == &samples.back() ? std::string() : std::to_string(side.menusMissed);
            },
            nullptr);
        row("Close to exit, ms", spreadOf(&ResponseSamples::close), &ResponseSamples::close);
        row(
            "exit codes",
            [](const ResponseSamples &side) {
                std::string all;
                for (const std::string &code : side.exits)
                    all += (all.empty() ? "" : " ") + code;
                return all;
            },
            nullptr);
        row("CPU playing, % of a core", spreadOf(&ResponseSamples::cpu), &ResponseSamples::cpu);
    }
    lines.push_back("(median [min..max] (n); \"none\": still running " +
                    std::to_string(kCloseTimeout.count()) + " s after Close, then killed)");
    return lines;
}

} // namespace

int main(int argc, char **argv) {
    const Settings settings = parse(argc, argv);
    try {
        XClient x;
        Openbox windowManager;
        const std::string media = ZENTAVI_DESKTOP_MEDIA_DIR;
        std::vector<std::string> sets;
        if (settings.cost || settings.change || settings.distance)
            sets.push_back("channels");
        if (settings.responsiveness)
            sets.push_back("heavy");
        if (!sets.empty())
            makeDesktopMedia(media, sets);

        const std::vector<Build> &builds = settings.builds;
        for (const Build &build : builds)
            std::fprintf(stderr, "%s: %s\n", build.name.c_str(), build.build.program.c_str());
        Table table{{}, against(builds, {{builds.size(), "z/mpv"}}), {}, {}};
        for (const Build &build : builds)
            table.sides.push_back(build.name);
        table.sides.push_back("mpv");
        table.heading("", kTableWidth);
        if (settings.cost)
            measureCost(x, builds, media, settings.rounds ? settings.rounds : 3, table);
        if (settings.window)
            measureWindow(x, builds, settings.rounds ? settings.rounds : 5, table);
        std::vector<std::string> changes;
        if (settings.change)
            changes = measureChange(x, builds, media, settings.rounds ? settings.rounds : 12);
        std::vector<std::string> distances;
        for (const int rtt : settings.distance ? settings.rtts : std::vector<int>{}) {
            const std::vector<std::string> lines = measureDistance(
                x, builds, media, settings.rounds ? settings.rounds : 12, rtt, settings.warm);
            distances.insert(distances.end(), lines.begin(), lines.end());
        }
        std::vector<std::string> responses;
        if (settings.responsiveness)
            responses =
                measureResponsiveness(x, builds, media, settings.rounds ? settings.rounds : 3);

        std::printf("\nzentavi next to the mpv command line: medians of interleaved rounds\n");
        if (table.lines.size() > 1) {
            if (settings.cost)
                std::printf("(CPU and PSS: the process with its children)\n");
            for (const std::string &line : table.lines)
                std::printf("%s\n", line.c_str());
        }
        for (const std::string &line : changes)
            std::printf("%s\n", line.c_str());
        if (!changes.empty())
            std::printf(
                "(z-tuned: median of the rounds' differences, each round's sides joining at "
                "the same place of the key frame interval)\n");
        if (!distances.empty())
            std::printf("channel change from a station far away (relayed with delays), medians:\n");
        for (const std::string &line : distances)
            std::printf("%s\n", line.c_str());
        for (const std::string &line : responses)
            std::printf("%s\n", line.c_str());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "desktop_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
