#pragma once
// The benchmark's own connection to the X server: finds a program's windows by _NET_WM_PID,
// sends input through XTest, and reads the screen with XGetImage on the root window.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace zentavi::bench {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// How much of a picture is lit, clearly red, green, blue (shares of the sampled pixels).
struct Colours {
    double lit = 0;
    double red = 0;
    double green = 0;
    double blue = 0;
};

class Grab {
  public:
    explicit Grab(XImage *image) : m_image(image) {}
    Colours colours() const;
    // Share of sampled pixels that differ clearly from the same place in other.
    double differingFrom(const Grab &other) const;

  private:
    void rgb(int x, int y, int &r, int &g, int &b) const;
    struct Destroy {
        void operator()(XImage *image) const;
    };
    std::unique_ptr<XImage, Destroy> m_image;
};

class XClient {
  public:
    // Throws std::runtime_error without a display or the XTest extension.
    XClient();
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    Display *display() const { return m_display; }
    Window root() const { return m_root; }

    pid_t pidOf(Window window);
    bool viewable(Window window);
    bool overrideRedirect(Window window);
    // The program's windows among the root's children and their children (a window manager's
    // frames hold the clients one level down).
    std::vector<Window> windowsOf(pid_t pid, bool viewableOnly = true);
    // Its viewable managed window of that size, if any (width 0: any size).
    std::optional<Window> mainWindowOf(pid_t pid, int width = 0, int height = 0);
    std::optional<Window> waitForMainWindow(pid_t pid, int width, int height,
                                            std::chrono::milliseconds timeout);
    Rect onScreen(Window window);

    void movePointer(int x, int y);
    void button(bool down);
    void key(unsigned long keysym, bool down);
    void click(int x, int y);
    void tap(unsigned long keysym);
    void flush();

    Grab grab(const Rect &rect);

    void iconify(Window window);
    // Asks the window manager to close it, as its title bar's close button does.
    void close(Window window);
    // Asks the window manager to move the window's top left corner there; whether it did.
    bool moveTo(Window window, int x, int y, std::chrono::milliseconds timeout);
    // Asks the window manager to raise and focus it, and waits until it has the focus.
    bool activate(Window window, std::chrono::milliseconds timeout);

  private:
    Display *m_display = nullptr;
    Window m_root = 0;
};

} // namespace zentavi::bench
