#pragma once
// The two programs compared, driven as a user drives them: zentavi through its window (channel
// list and Play with the pointer), the mpv command line through key bindings of its own
// input.conf. Each runs from a scratch folder of its own, removed at the end.

#include "Child.h"
#include "XClient.h"

#include <chrono>
#include <string>
#include <vector>

namespace zentavi::bench {

using Clock = std::chrono::steady_clock;

struct Channel {
    std::string name;
    std::string url;
};

class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::string &path() const { return m_path; }

  private:
    std::string m_path;
};

// The build of the program measured: ZENTAVI_BENCH_PROGRAM when set, else this tree's.
std::string zentaviProgram();

// A build of the program as a side runs it.
struct ZentaviBuild {
    std::string program;
    // A programme guide for its channels beside its lists (a local XMLTV file), read as a user's
    // guide is: what the guide costs start-up and channel changes.
    bool guide = false;
};

// The build's program copied into folder with Database/0.dat listing the channels (the region it
// loads at start); env (NAME=value) is added to its environment.
Launch zentaviLaunch(const ScratchFolder &folder, const ZentaviBuild &build,
                     const std::vector<Channel> &channels,
                     const std::vector<std::string> &env = {});
// mpv with a configuration folder of its own (no user settings) whose input.conf binds F1, F2...
// to loading the channels and F12 to stop.
Launch mpvLaunch(const ScratchFolder &folder, const std::vector<std::string> &options,
                 const std::vector<Channel> &channels);

// mpv's command line as the benchmark compares it: software OpenGL, the window the size of
// zentavi's picture area; the tuned one adds the player's own fast-start and cache options.
std::vector<std::string> mpvDefaultOptions(const std::string &position);
std::vector<std::string> mpvTunedOptions(const std::string &position);

class Player {
  public:
    virtual ~Player() = default;
    virtual pid_t pid() const = 0;
    virtual Child &process() = 0;
    virtual Window window() const = 0;
    virtual Rect picture() = 0;
    // Starts the channel; not timed.
    virtual void play(int channel) = 0;
    // Everything a user does before the acting input of a channel change.
    virtual void prepareChange(int channel) = 0;
    // The acting input of the change (Play's release, the bound key's press) and when it went.
    virtual Clock::time_point change(int channel) = 0;
    virtual void stop() = 0;
    // Closes the window as a user does (zentavi: its × button, mpv: the window manager's close)
    // and tells when the acting input went.
    virtual Clock::time_point close() = 0;
};

class ZentaviPlayer : public Player {
  public:
    // Throws std::runtime_error when the window does not come up.
    ZentaviPlayer(XClient &x, const ZentaviBuild &build, const std::vector<Channel> &channels,
                  const std::vector<std::string> &env = {});
    pid_t pid() const override { return m_child.pid(); }
    Child &process() override { return m_child; }
    Window window() const override { return m_window; }
    Rect picture() override;
    void play(int channel) override;
    void prepareChange(int channel) override;
    Clock::time_point change(int channel) override;
    void stop() override;
    Clock::time_point close() override;

    // A click at window coordinates, the button held as a finger holds it; when the release
    // went.
    Clock::time_point clickAt(int x, int y);

  private:
    void pick(int channel);

    XClient &m_x;
    ScratchFolder m_folder;
    Child m_child;
    Window m_window = 0;
};

class MpvPlayer : public Player {
  public:
    // Throws std::runtime_error when the window does not come up.
    MpvPlayer(XClient &x, const std::vector<std::string> &options,
              const std::vector<Channel> &channels);
    pid_t pid() const override { return m_child.pid(); }
    Child &process() override { return m_child; }
    Window window() const override { return m_window; }
    Rect picture() override;
    void play(int channel) override;
    void prepareChange(int channel) override;
    Clock::time_point change(int channel) override;
    void stop() override;
    Clock::time_point close() override;

  private:
    XClient &m_x;
    ScratchFolder m_folder;
    Child m_child;
    Window m_window = 0;
};

} // namespace zentavi::bench
