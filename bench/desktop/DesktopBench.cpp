// What a user sees of zentavi next to the mpv command line, both run as programs on the same
// loopback streams (127.0.0.1) and measured from outside by an X client of our own: XTest for
// input, XGetImage of the root window for the picture, map notifications for windows.
//   cost     CPU (user + system ticks of /proc/<pid>/stat) and peak RSS (VmHWM, restarted at
//            the span's start) over 20 s of a live 720p25 channel after playback is under way,
//            shown and then minimized (openbox iconifies the window).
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
//       [--warm]
// ZENTAVI_BENCH_PROGRAM=<path> measures that build of the program instead of this tree's.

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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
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

struct Settings {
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
        } else if (!std::strcmp(argv[i], "--warm")) {
            settings.warm = true;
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
            std::fprintf(
                stderr,
                "usage: %s [--rounds N] [--only "
                "cost,window,change,responsiveness,distance] [--rtt MS[,MS...]] [--warm]\n",
                argv[0]);
            std::exit(2);
        }
    }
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

std::string cell(const std::vector<double> &values, const char *format = "%.1f") {
    if (values.empty())
        return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, format, median(values));
    return text;
}

std::string ratio(const std::vector<double> &ours, const std::vector<double> &theirs) {
    if (ours.empty() || theirs.empty() || median(theirs) == 0)
        return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", median(ours) / median(theirs));
    return text;
}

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
    std::vector<double> cpuShown, peakShown, cpuMinimized, peakMinimized;
    void add(const std::optional<PlaybackCost> &cost) {
        if (!cost)
            return;
        cpuShown.push_back(cost->visibleCpuPercent);
        peakShown.push_back(cost->visiblePeakMiB);
        cpuMinimized.push_back(cost->minimizedCpuPercent);
        peakMinimized.push_back(cost->minimizedPeakMiB);
    }
};

struct Table {
    std::vector<std::string> lines;
    void row(const std::string &name, const std::vector<double> &ours,
             const std::vector<double> &theirs) {
        char text[160];
        std::snprintf(text, sizeof text, "%-34s %9s %9s %9s   (n=%zu/%zu)", name.c_str(),
                      cell(ours).c_str(), cell(theirs).c_str(), ratio(ours, theirs).c_str(),
                      ours.size(), theirs.size());
        lines.push_back(text);
    }
};

void measureCost(XClient &x, const std::string &media, int rounds, Table &table) {
    std::fprintf(stderr, "cost: %d rounds of 2 x %lld s per side\n", rounds,
                 static_cast<long long>(kCostSpan.count()));
    Station station(media + "/broadcast");
    const std::vector<Channel> channels{{"720p25", station.url("/live/broadcast.ts")}};
    CostSamples ours, theirs;
    auto run = [&](const char *name, Player &player, CostSamples &samples) {
        const auto cost = measurePlaybackCost(x, player, kCostSpan);
        samples.add(cost);
        if (cost)
            std::fprintf(stderr, "  %-8s CPU %.1f %% / %.1f %%, peak %.1f / %.1f MiB\n", name,
                         cost->visibleCpuPercent, cost->minimizedCpuPercent, cost->visiblePeakMiB,
                         cost->minimizedPeakMiB);
        else
            std::fprintf(stderr, "  %-8s failed\n", name);
    };
    interleaved(rounds, {[&] {
                             ZentaviPlayer player(x, channels);
                             run("zentavi", player, ours);
                         },
                         [&] {
                             MpvPlayer player(x, mpvDefaultOptions(""), channels);
                             run("mpv", player, theirs);
                         }});
    table.row("CPU shown, % of a core", ours.cpuShown, theirs.cpuShown);
    table.row("peak RSS shown, MiB", ours.peakShown, theirs.peakShown);
    table.row("CPU minimized, % of a core", ours.cpuMinimized, theirs.cpuMinimized);
    table.row("peak RSS minimized, MiB", ours.peakMinimized, theirs.peakMinimized);
}

void measureWindow(XClient &x, int rounds, Table &table) {
    std::fprintf(stderr, "window: %d rounds (after one unmeasured each)\n", rounds);
    ScratchFolder zentaviFolder, mpvFolder;
    const Launch zentavi = zentaviLaunch(zentaviFolder, {});
    const Launch mpv =
        mpvLaunch(mpvFolder, {"--idle", "--force-window", "--vo=gpu", "--gpu-sw=yes"}, {});
    msUntilWindowMapped(x, zentavi);
    msUntilWindowMapped(x, mpv);
    std::vector<double> ours, theirs;
    auto run = [&](const char *name, const Launch &launch, std::vector<double> &samples) {
        const auto ms = msUntilWindowMapped(x, launch);
        note(name, ms);
        if (ms)
            samples.push_back(*ms);
    };
    interleaved(rounds, {[&] { run("zentavi", zentavi, ours); }, [&] { run("mpv", mpv, theirs); }});
    table.row("exec to window mapped, ms", ours, theirs);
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

std::vector<std::string> measureChange(XClient &x, const std::string &media, int rounds) {
    std::fprintf(stderr, "change: %d rounds of live TS and HLS per side\n", rounds);
    Station red(media + "/red"), blue(media + "/blue");
    const std::vector<Channel> channels{{"red TS", red.url("/onair/red.ts")},
                                        {"blue TS", blue.url("/onair/blue.ts")},
                                        {"red HLS", red.url("/hls/red/index.m3u8")},
                                        {"blue HLS", blue.url("/hls/blue/index.m3u8")}};
    // Each waits idle while another one plays.
    ZentaviPlayer zentavi(x, channels);
    MpvPlayer tuned(x, mpvTunedOptions("+0+0"), channels);
    MpvPlayer defaults(x, mpvDefaultOptions("+0+420"), channels);
    checkApart(x, {&zentavi, &tuned, &defaults});

    // Per round (absent where that change failed): the sides of one round joined at the same
    // place of the key frame interval, so their differences are compared round by round.
    struct Side {
        const char *name;
        Player *player;
        Rounds ts, hls;
    };
    std::vector<Side> sides{{"zentavi", &zentavi, {}, {}},
                            {"mpv tuned", &tuned, {}, {}},
                            {"mpv defaults", &defaults, {}, {}}};
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> phases(0, kKeyFrameIntervalMs - 1);
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d/%d\n", round + 1, rounds);
        // Red to blue and back in turns.
        const bool fromRed = round % 2 == 0;
        for (int hls = 0; hls < 2; ++hls) {
            const int redChannel = 2 * hls;
            const Change change{fromRed ? redChannel : redChannel + 1, fromRed,
                                fromRed ? redChannel + 1 : redChannel};
            // A random place in the key frame interval, the same for every side of the round:
            // the sides are compared on equal joins, and the rounds spread over the interval.
            const Station &target = fromRed ? blue : red;
            const int phase = phases(random);
            auto untilPhase = [&] {
                const auto onAir = std::chrono::duration_cast<std::chrono::milliseconds>(
                    Clock::now() - target.started());
                return std::chrono::milliseconds(
                    (phase - onAir.count() % kKeyFrameIntervalMs + kKeyFrameIntervalMs) %
                    kKeyFrameIntervalMs);
            };
            for (std::size_t i = 0; i < sides.size(); ++i) {
                Side &side = sides[(i + std::size_t(round)) % sides.size()];
                const auto ms = msUntilNewChannel(x, *side.player, change, untilPhase);
                note((std::string(side.name) + (hls ? " HLS" : " TS")).c_str(), ms);
                (hls ? side.hls : side.ts).push_back(ms);
            }
        }
    }

    std::vector<std::string> lines;
    char text[200];
    std::snprintf(text, sizeof text, "%-24s %9s %9s %9s %9s %9s %9s", "channel change, ms",
                  "zentavi", "mpv tuned", "mpv dflt", "z/tuned", "z/dflt", "z-tuned");
    lines.push_back(text);
    auto row = [&](const char *name, auto member) {
        const std::vector<double> z = present(sides[0].*member);
        const std::vector<double> t = present(sides[1].*member);
        const std::vector<double> d = present(sides[2].*member);
        const std::vector<double> zt = differences(sides[0].*member, sides[1].*member);
        std::snprintf(text, sizeof text, "%-24s %9s %9s %9s %9s %9s %9s   (n=%zu/%zu/%zu)", name,
                      cell(z, "%.0f").c_str(), cell(t, "%.0f").c_str(), cell(d, "%.0f").c_str(),
                      ratio(z, t).c_str(), ratio(z, d).c_str(), cell(zt, "%+.0f").c_str(), z.size(),
                      t.size(), d.size());
        lines.push_back(text);
    };
    row("live TS, random join", &Side::ts);
    row("live HLS", &Side::hls);
    return lines;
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

std::vector<std::string> measureDistance(XClient &x, const std::string &media, int rounds,
                                         int rttMs, bool warm) {
    std::fprintf(stderr, "distance: RTT %d ms, %d rounds of live TS and HLS per side\n", rttMs,
                 rounds);
    Station red(media + "/red"), blue(media + "/blue");
    DistanceProxy redFar(red.port(), rttMs, warm), blueFar(blue.port(), rttMs, warm);
    const std::vector<Channel> channels{{"red TS", redFar.url("/onair/red.ts")},
                                        {"blue TS", blueFar.url("/onair/blue.ts")},
                                        {"red HLS", redFar.url("/hls/red/index.m3u8")},
                                        {"blue HLS", blueFar.url("/hls/blue/index.m3u8")}};
    ZentaviPlayer zentavi(x, channels);
    MpvPlayer tuned(x, mpvTunedOptions("+0+0"), channels);
    checkApart(x, {&zentavi, &tuned});

    struct Side {
        const char *name;
        Player *player;
        Rounds ts, hls;
        std::vector<double> keyToPicture;
        ZapCounts tsCounts, hlsCounts;
    };
    std::vector<Side> sides{{"zentavi", &zentavi, {}, {}, {}, {}, {}},
                            {"mpv tuned", &tuned, {}, {}, {}, {}, {}}};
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
            DistanceProxy &far = fromRed ? blueFar : redFar;
            const int phase = phases(random);
            auto untilPhase = [&] {
                far.take(); // what came before the change is not the zap's
                const auto onAir = std::chrono::duration_cast<std::chrono::milliseconds>(
                    Clock::now() - target.started());
                return std::chrono::milliseconds(
                    (phase - onAir.count() % kKeyFrameIntervalMs + kKeyFrameIntervalMs) %
                    kKeyFrameIntervalMs);
            };
            for (std::size_t i = 0; i < sides.size(); ++i) {
                Side &side = sides[(i + std::size_t(round)) % sides.size()];
                Clock::time_point shownAt;
                ProxyCounts counts;
                auto shown = [&] {
                    shownAt = Clock::now();
                    counts = far.take();
                };
                const auto ms = msUntilNewChannel(x, *side.player, change, untilPhase, shown);
                note((std::string(side.name) + (hls ? " HLS" : " TS")).c_str(), ms);
                (hls ? side.hls : side.ts).push_back(ms);
                if (!ms)
                    continue;
                (hls ? side.hlsCounts : side.tsCounts).add(counts);
                std::fprintf(stderr, "    %d connections, %d requests, %d playlists\n",
                             counts.connections, counts.requests, counts.playlists);
                if (!hls && counts.keyFrame) {
                    const double keyMs =
                        std::chrono::duration<double, std::milli>(shownAt - *counts.keyFrame)
                            .count();
                    side.keyToPicture.push_back(keyMs);
                    std::fprintf(stderr, "    key frame to picture %.0f ms\n", keyMs);
                }
            }
        }
    }

    std::vector<std::string> lines;
    char text[200];
    std::snprintf(text, sizeof text, "%-30s %9s %9s %9s %9s",
                  ("RTT " + std::to_string(rttMs) + " ms" + (warm ? ", warm" : "")).c_str(),
                  "zentavi", "mpv tuned", "z/tuned", "z-tuned");
    lines.push_back(text);
    auto row = [&](const char *name, const std::vector<double> &z, const std::vector<double> &t,
                   const std::string &difference, const char *format) {
        std::snprintf(text, sizeof text, "%-30s %9s %9s %9s %9s   (n=%zu/%zu)", name,
                      cell(z, format).c_str(), cell(t, format).c_str(), ratio(z, t).c_str(),
                      difference.c_str(), z.size(), t.size());
        lines.push_back(text);
    };
    const Side &z = sides[0], &t = sides[1];
    row("live TS, random join, ms", present(z.ts), present(t.ts),
        cell(differences(z.ts, t.ts), "%+.0f"), "%.0f");
    row("  key frame to picture, ms", z.keyToPicture, t.keyToPicture, "", "%.0f");
    row("  connections per zap", z.tsCounts.connections, t.tsCounts.connections, "", "%.1f");
    row("  requests per zap", z.tsCounts.requests, t.tsCounts.requests, "", "%.1f");
    row("live HLS, ms", present(z.hls), present(t.hls), cell(differences(z.hls, t.hls), "%+.0f"),
        "%.0f");
    row("  connections per zap", z.hlsCounts.connections, t.hlsCounts.connections, "", "%.1f");
    row("  requests per zap", z.hlsCounts.requests, t.hlsCounts.requests, "", "%.1f");
    row("  playlist requests per zap", z.hlsCounts.playlists, t.hlsCounts.playlists, "", "%.1f");
    return lines;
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

std::vector<std::string> measureResponsiveness(XClient &x, const std::string &media, int rounds) {
    const HeavyStream streams[] = {
        {"1080p25 MKV + heavy ASS, live", "subtitles", "/live/subtitles.mkv", true},
        {"2160p50 H.264 TS, live", "uhd", "/live/uhd.ts", false},
    };
    std::vector<std::string> lines;
    char text[240];
    std::snprintf(text, sizeof text, "%-34s %-26s %-26s %7s", "responsiveness", "zentavi", "mpv",
                  "z/mpv");
    lines.push_back(text);
    for (const HeavyStream &stream : streams) {
        std::fprintf(stderr, "responsiveness, %s: %d rounds per side\n", stream.name, rounds);
        Station station(media + "/" + stream.folder);
        const std::vector<Channel> channels{{"heavy", station.url(stream.path)}};
        ResponseSamples ours, theirs;
        auto run = [&](const char *name, Player &player, ZentaviPlayer *zentavi,
                       ResponseSamples &samples) {
            ++samples.rounds;
            player.play(0);
            if (pictureMoves(x, player)) {
                ++samples.playing;
                std::this_thread::sleep_for(kResponseSettle);
                if (stream.subtitles) {
                    const double green = greenShare(x, player);
                    samples.subtitled += green >= kSubtitlesDrawn;
                    std::fprintf(stderr, "  %-8s subtitles' green on %.0f %% of the picture\n",
                                 name, 100 * green);
                }
                const SpanCost cost = measureSpan(player.pid(), kResponseCpuSpan);
                samples.cpu.push_back(cost.cpuPercent);
                std::fprintf(stderr, "  %-8s CPU %.0f %%\n", name, cost.cpuPercent);
                for (int menu = 0; zentavi && menu < kMenusPerRound; ++menu) {
                    if (const auto times = timeControlMenu(x, *zentavi, kMenuTimeout)) {
                        samples.menuMapped.push_back(times->mappedMs);
                        samples.menuPainted.push_back(times->paintedMs);
                        std::fprintf(stderr, "  %-8s menu mapped %.0f ms, painted %.0f ms\n", name,
                                     times->mappedMs, times->paintedMs);
                    } else {
                        ++samples.menusMissed;
                        std::fprintf(stderr, "  %-8s menu failed\n", name);
                    }
                    std::this_thread::sleep_for(500ms);
                }
            } else {
                std::fprintf(stderr, "  %-8s picture never moved\n", name);
            }
            if (const auto exit = timeClose(player, kCloseTimeout)) {
                samples.close.push_back(exit->ms);
                samples.exits.push_back(exit->code < 0 ? "signal" : std::to_string(exit->code));
                std::fprintf(stderr, "  %-8s closed in %.0f ms, exit code %d\n", name, exit->ms,
                             exit->code);
            } else {
                samples.exits.push_back("none");
                std::fprintf(stderr, "  %-8s still running %lld s after Close\n", name,
                             static_cast<long long>(kCloseTimeout.count()));
            }
        };
        const std::vector<std::string> env;
        const std::vector<std::string> subtitlesOn{"LD_PRELOAD=" ZENTAVI_SUBTITLES_ON_LIBRARY};
        interleaved(rounds, {[&] {
                                 ZentaviPlayer player(x, channels,
                                                      stream.subtitles ? subtitlesOn : env);
                                 run("zentavi", player, &player, ours);
                             },
                             [&] {
                                 MpvPlayer player(x, mpvDefaultOptions(""), channels);
                                 run("mpv", player, nullptr, theirs);
                             }});

        std::snprintf(text, sizeof text, "%s: playing %d/%d, %d/%d", stream.name, ours.playing,
                      ours.rounds, theirs.playing, theirs.rounds);
        std::string title = text;
        if (stream.subtitles) {
            std::snprintf(text, sizeof text, "; subtitles drawn %d/%d, %d/%d", ours.subtitled,
                          ours.playing, theirs.subtitled, theirs.playing);
            title += text;
        }
        lines.push_back(title);
        auto row = [&](const char *name, const std::string &z, const std::string &m,
                       const std::string &r) {
            std::snprintf(text, sizeof text, "  %-32s %-26s %-26s %7s", name, z.c_str(), m.c_str(),
                          r.c_str());
            lines.push_back(text);
        };
        row("click to menu mapped, ms", spread(ours.menuMapped), "", "");
        row("click to menu painted, ms", spread(ours.menuPainted), "", "");
        if (ours.menusMissed)
            row("menus not shown or not closed", std::to_string(ours.menusMissed), "", "");
        row("Close to exit, ms", spread(ours.close), spread(theirs.close),
            ratio(ours.close, theirs.close));
        auto joined = [](const std::vector<std::string> &codes) {
            std::string all;
            for (const std::string &code : codes)
                all += (all.empty() ? "" : " ") + code;
            return all;
        };
        row("exit codes", joined(ours.exits), joined(theirs.exits), "");
        row("CPU playing, % of a core", spread(ours.cpu), spread(theirs.cpu),
            ratio(ours.cpu, theirs.cpu));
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

        Table table;
        if (settings.cost)
            measureCost(x, media, settings.rounds ? settings.rounds : 3, table);
        if (settings.window)
            measureWindow(x, settings.rounds ? settings.rounds : 5, table);
        std::vector<std::string> changes;
        if (settings.change)
            changes = measureChange(x, media, settings.rounds ? settings.rounds : 12);
        std::vector<std::string> distances;
        for (const int rtt : settings.distance ? settings.rtts : std::vector<int>{}) {
            const std::vector<std::string> lines = measureDistance(
                x, media, settings.rounds ? settings.rounds : 12, rtt, settings.warm);
            distances.insert(distances.end(), lines.begin(), lines.end());
        }
        std::vector<std::string> responses;
        if (settings.responsiveness)
            responses = measureResponsiveness(x, media, settings.rounds ? settings.rounds : 3);

        std::printf("\nzentavi next to the mpv command line: medians of interleaved rounds\n");
        if (!table.lines.empty()) {
            std::printf("%-34s %9s %9s %9s\n", "", "zentavi", "mpv", "z/mpv");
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
