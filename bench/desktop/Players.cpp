/*
 * Drives zentavi and mpv through the same operations, so that a benchmark can treat them alike.
 * Each constructor has the player's files written to a scratch folder, launches the player on them
 * and waits for its window. zentavi is then worked by clicks at layout positions and keys in its
 * channel list, mpv by function keys bound in a generated input.conf. A timed channel change takes
 * two calls: prepareChange() does the slow part, and change() sends the last input and returns
 * when it was sent.
 */
#include "Players.h"

#include "ZentaviLayout.h"

#include <X11/keysym.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace zentavi::bench {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kWindowTimeout = 60s;
constexpr auto kListTimeout = 5s;
constexpr auto kFocusTimeout = 5s;
// How long a finger holds the button of a click.
constexpr auto kClickHold = 50ms;
constexpr unsigned long kStopKey = XK_F12;

// Channel 0 is F1 and channel 10 is F11. Channel 11 would fall on F12, the stop key, so channels
// must stay within 0 to 10. The bindings mpvLaunch() writes follow the same numbering.
unsigned long channelKey(int channel) {
    return XK_F1 + unsigned(channel);
}

void writeFile(const fs::path &path, const std::string &text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

bool waitFor(const auto &condition, std::chrono::milliseconds timeout) {
    // The condition is tested before the clock, so it is tried at least once, and a success found
    // just after the deadline still counts.
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace

ScratchFolder::ScratchFolder() {
    // mkdtemp() writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zentavi-desktop-bench-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The overload with an error code reports file system errors there instead of throwing, which
    // a destructor must not do.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

namespace {

// Half-hour programmes for every channel from two hours ago to a day ahead, in XMLTV.
std::string guideFor(const std::vector<Channel> &channels) {
    const std::time_t now = std::time(nullptr);
    // Rounded down to the half hour, then two hours back: for now = 1000000 the remainder is 1000,
    // so the start is 999000 - 7200 = 991800.
    const std::time_t start = now - now % 1800 - 2 * 3600;
    const auto stamp = [](std::time_t t) {
        char text[32];
        std::tm utc{};
        ::gmtime_r(&t, &utc);
        std::strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &utc);
        return std::string(text);
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (const Channel &channel : channels)
        xml += "<channel id=\"" + channel.name + "\"><display-name>" + channel.name +
               "</display-name></channel>\n";
    for (const Channel &channel : channels)
        for (std::time_t t = start; t < now + 24 * 3600; t += 1800)
            xml += "<programme channel=\"" + channel.name + "\" start=\"" + stamp(t) +
                   "\" stop=\"" + stamp(t + 1800) + "\"><title>新闻联播 " + stamp(t) +
                   "</title><desc>今日要闻</desc></programme>\n";
    return xml + "</tv>\n";
}

} // namespace

std::string zentaviProgram() {
    // Another build of the program (an earlier one, say) may be measured in its place.
    const char *other = std::getenv("ZENTAVI_BENCH_PROGRAM");
    // A variable that is set but empty counts as unset.
    return other && *other ? other : ZENTAVI_EXECUTABLE;
}

Launch zentaviLaunch(const ScratchFolder &folder, const ZentaviBuild &build,
                     const std::vector<Channel> &channels, const std::vector<std::string> &env) {
    const fs::path root = folder.path();
    // The program reads its lists from beside its executable.
    fs::copy_file(build.program, root / "zentavi", fs::copy_options::overwrite_existing);
    fs::create_directories(root / "Database");
    std::string list;
    // Two lines per channel, name then address, in the order that pick() counts on when it steps
    // down the list.
    for (const Channel &channel : channels)
        list += channel.name + "\r\n" + channel.url + "\r\n";
    writeFile(root / "Database" / "0.dat", list);
    if (build.guide) {
        writeFile(root / "Database" / "guide.xml", guideFor(channels));
        // This file holds the path of the guide, not the guide itself.
        writeFile(root / "Database" / "guide", (root / "Database" / "guide.xml").string() + "\n");
    }
    fs::create_directories(root / "runtime");
    // A runtime directory has to be accessible to its owner alone, and create_directories() leaves
    // the mode to the umask.
    chmod((root / "runtime").c_str(), 0700);
    Launch launch{{(root / "zentavi").string()},
                  {"XDG_RUNTIME_DIR=" + (root / "runtime").string()},
                  (root / "zentavi.log").string()};
    launch.env.insert(launch.env.end(), env.begin(), env.end());
    return launch;
}

Launch mpvLaunch(const ScratchFolder &folder, const std::vector<std::string> &options,
                 const std::vector<Channel> &channels) {
    const fs::path root = folder.path();
    // With HOME and XDG_CONFIG_HOME pointing into the scratch folder, mpv reads this input.conf
    // and not the user's own settings, which could change the results.
    fs::create_directories(root / "config" / "mpv");
    std::string bindings;
    // The first channel gets F1, matching channelKey(0).
    for (std::size_t i = 0; i < channels.size(); ++i)
        bindings += "F" + std::to_string(i + 1) + " loadfile \"" + channels[i].url + "\"\n";
    bindings += "F12 stop\n";
    writeFile(root / "config" / "mpv" / "input.conf", bindings);
    Launch launch{{"mpv"},
                  {"HOME=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string()},
                  (root / "mpv.log").string()};
    launch.argv.insert(launch.argv.end(), options.begin(), options.end());
    return launch;
}

std::vector<std::string> mpvDefaultOptions(const std::string &position) {
    // Idle mode with a forced window brings the window up before anything is loaded, which the
    // constructor of MpvPlayer waits for. The position is appended to the size, so "+100+50" gives
    // 534x310+100+50.
    return {"--idle=yes", "--force-window=yes", "--vo=gpu", "--gpu-sw=yes",
            "--geometry=534x310" + position};
}

std::vector<std::string> mpvTunedOptions(const std::string &position) {
    std::vector<std::string> options = mpvDefaultOptions(position);
    // The player's own fast start and cache sizes (src/player/MpvOptions.cpp).
    options.insert(options.end(),
                   {"--demuxer-lavf-probe-info=nostreams", "--demuxer-lavf-analyzeduration=0.1",
                    "--video-latency-hacks=yes", "--demuxer-max-bytes=32MiB",
                    "--demuxer-max-back-bytes=8MiB"});
    return options;
}

// --- zentavi ---------------------------------------------------------------------------------

ZentaviPlayer::ZentaviPlayer(XClient &x, const ZentaviBuild &build,
                             const std::vector<Channel> &channels,
                             const std::vector<std::string> &env)
    : m_x(x), m_child(zentaviLaunch(m_folder, build, channels, env)) {
    const auto window =
        m_x.waitForMainWindow(m_child.pid(), layout::kWidth, layout::kHeight, kWindowTimeout);
    if (!window)
        throw std::runtime_error("zentavi's window did not come up");
    m_window = *window;
    // A window can be up before it has drawn anything. One pixel of the skin is polled until it is
    // lit with no red or blue in it.
    const bool painted = waitFor(
        [&] {
            const Rect w = m_x.onScreen(m_window);
            const Colours skin =
                m_x.grab({w.x + layout::kSkinX, w.y + layout::kSkinY, 1, 1}).colours();
            return skin.lit > 0.5 && skin.red == 0 && skin.blue == 0;
        },
        kWindowTimeout);
    if (!painted)
        throw std::runtime_error("zentavi's window was not painted");
}

Rect ZentaviPlayer::picture() {
    // The window's place is asked for on each call, so the result stays right after a move.
    const Rect w = m_x.onScreen(m_window);
    return {w.x + layout::kPicture.x, w.y + layout::kPicture.y, layout::kPicture.width,
            layout::kPicture.height};
}

Clock::time_point ZentaviPlayer::clickAt(int x, int y) {
    const Rect w = m_x.onScreen(m_window);
    m_x.movePointer(w.x + x, w.y + y);
    m_x.button(true);
    // The press must have reached the server before the hold is timed; otherwise press and release
    // could arrive together.
    XSync(m_x.display(), False);
    std::this_thread::sleep_for(kClickHold);
    m_x.button(false);
    m_x.flush();
    // Taken once the release is sent but before the XSync(), whose round trip would otherwise be
    // counted in the player's response time.
    const Clock::time_point released = Clock::now();
    XSync(m_x.display(), False);
    return released;
}

// Selects a channel without playing it. The open list is recognized as an override-redirect window
// of the process, and waiting for it keeps the keys from being sent too early. Home gives a known
// starting point whatever was selected before: channel 3 is Home, three times Down, then Return.
void ZentaviPlayer::pick(int channel) {
    auto listOpen = [&] {
        for (Window window : m_x.windowsOf(m_child.pid())) {
            if (m_x.overrideRedirect(window))
                return true;
        }
        return false;
    };
    clickAt(layout::kChannelListX, layout::kChannelListY);
    if (!waitFor(listOpen, kListTimeout))
        throw std::runtime_error("zentavi's channel list did not open");
    m_x.tap(XK_Home);
    for (int i = 0; i < channel; ++i)
        m_x.tap(XK_Down);
    m_x.tap(XK_Return);
    // The caller goes on to the play button, so the list has to be gone first.
    if (!waitFor([&] { return !listOpen(); }, kListTimeout))
        throw std::runtime_error("zentavi's channel list did not close");
}

void ZentaviPlayer::play(int channel) {
    pick(channel);
    clickAt(layout::kPlayX, layout::kPlayY);
}

// Does all of play() but the click: the channel is selected and the pointer rests on the play
// button, leaving a press and a release for change().
void ZentaviPlayer::prepareChange(int channel) {
    pick(channel);
    const Rect w = m_x.onScreen(m_window);
    m_x.movePointer(w.x + layout::kPlayX, w.y + layout::kPlayY);
    XSync(m_x.display(), False);
}

// The channel is not looked at here. It is the one last given to prepareChange(), which must have
// been called first with the pointer left in place since.
Clock::time_point ZentaviPlayer::change(int) {
    m_x.button(true);
    XSync(m_x.display(), False);
    std::this_thread::sleep_for(kClickHold);
    // Play acts on the release.
    m_x.button(false);
    m_x.flush();
    return Clock::now();
}

void ZentaviPlayer::stop() {
    clickAt(layout::kStopX, layout::kStopY);
}

Clock::time_point ZentaviPlayer::close() {
    return clickAt(layout::kCloseX, layout::kCloseY);
}

// --- mpv -------------------------------------------------------------------------------------

MpvPlayer::MpvPlayer(XClient &x, const std::vector<std::string> &options,
                     const std::vector<Channel> &channels)
    : m_x(x), m_child(mpvLaunch(m_folder, options, channels)) {
    const auto window = m_x.waitForMainWindow(m_child.pid(), 0, 0, kWindowTimeout);
    if (!window)
        throw std::runtime_error("mpv's window did not come up");
    m_window = *window;
}

// The whole window counts as the picture, while zentavi's is a part of its window.
Rect MpvPlayer::picture() {
    return m_x.onScreen(m_window);
}

void MpvPlayer::play(int channel) {
    m_x.activate(m_window, kFocusTimeout);
    m_x.tap(channelKey(channel));
}

// Taking the focus may last up to 5 s, so it is done here, outside the timed part. Failing is an
// error, as change() sends its key without checking the focus.
void MpvPlayer::prepareChange(int) {
    if (!m_x.activate(m_window, kFocusTimeout))
        throw std::runtime_error("mpv's window did not take the focus");
}

Clock::time_point MpvPlayer::change(int channel) {
    // mpv acts on the key's press.
    m_x.key(channelKey(channel), true);
    m_x.flush();
    // Taken between press and release, so that sending the release does not shorten the measured
    // time.
    const Clock::time_point sent = Clock::now();
    m_x.key(channelKey(channel), false);
    m_x.flush();
    return sent;
}

void MpvPlayer::stop() {
    m_x.activate(m_window, kFocusTimeout);
    m_x.tap(kStopKey);
}

Clock::time_point MpvPlayer::close() {
    // Taken before the request, so the time spent sending it counts towards closing.
    const Clock::time_point sent = Clock::now();
    m_x.close(m_window);
    return sent;
}

} // namespace zentavi::bench
