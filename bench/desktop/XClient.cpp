/*
 * Wraps one Xlib connection to find windows by pid, send input through XTest, ask the window
 * manager for changes and read pixels off the root window. Queries on a window that has vanished
 * fail by return value, which relies on the error handler set in the constructor. Requests to the
 * window manager are client messages sent to the root; moving and activating then poll until the
 * effect shows or the time runs out. A Grab owns the captured image and samples it on a coarse
 * grid.
 */
#include "XClient.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zentavi::bench {

namespace {

// Windows come and go while they are looked at; a vanished one is no reason to stop.
int ignoreErrors(Display *, XErrorEvent *) {
    return 0;
}

constexpr int kSampleStep = 4;
constexpr int kClearMargin = 60;
constexpr int kDifference = 24;

// Samples in the middle of each step; a picture narrower than a step has its one pixel looked at.
int firstSample(int size) {
    // Size 10 is sampled at 2 and 6. Size 4 or less is sampled at 0 alone, as the next step
    // already lies outside.
    return size > kSampleStep ? kSampleStep / 2 : 0;
}

} // namespace

void Grab::Destroy::operator()(XImage *image) const {
    XDestroyImage(image);
}

// Needs an image and coordinates inside it; both callers check for a null image first. Rows are
// found through bytes_per_line because they may be padded beyond width times pixel size.
void Grab::rgb(int x, int y, int &r, int &g, int &b) const {
    const XImage *image = m_image.get();
    unsigned long pixel;
    if (image->bits_per_pixel == 32)
        pixel = reinterpret_cast<const uint32_t *>(image->data + y * image->bytes_per_line)[x];
    else
        pixel = XGetPixel(const_cast<XImage *>(image), x, y);
    // Xvfb's 24-bit TrueColor: 8 bits of each colour under the masks.
    auto channel = [&](unsigned long mask) {
        int shift = 0;
        // Counts the zeros below the mask: 0xff0000 gives a shift of 16, so pixel 0x123456 has red
        // 0x12. Testing the mask itself keeps a zero mask from looping forever.
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return int((pixel >> shift) & 0xff);
    };
    r = channel(image->red_mask);
    g = channel(image->green_mask);
    b = channel(image->blue_mask);
}

Colours Grab::colours() const {
    Colours c;
    if (!m_image)
        return c;
    int samples = 0;
    for (int y = firstSample(m_image->height); y < m_image->height; y += kSampleStep) {
        for (int x = firstSample(m_image->width); x < m_image->width; x += kSampleStep) {
            int r, g, b;
            rgb(x, y, r, g, b);
            ++samples;
            // A colour counts as clear only when it beats both others by more than 60: (200, 100,
            // 100) is red, while (200, 150, 100) is lit but none of the three. The fields hold
            // counts until the division below turns them into shares.
            c.lit += (r > 40 || g > 40 || b > 40);
            c.red += (r > g + kClearMargin && r > b + kClearMargin);
            c.green += (g > r + kClearMargin && g > b + kClearMargin);
            c.blue += (b > r + kClearMargin && b > g + kClearMargin);
        }
    }
    if (samples) {
        c.lit /= samples;
        c.red /= samples;
        c.green /= samples;
        c.blue /= samples;
    }
    return c;
}

double Grab::differingFrom(const Grab &other) const {
    // A missing image or a difference in size gives 0, the same result as two equal pictures.
    if (!m_image || !other.m_image || m_image->width != other.m_image->width ||
        m_image->height != other.m_image->height)
        return 0;
    int samples = 0;
    int differing = 0;
    for (int y = firstSample(m_image->height); y < m_image->height; y += kSampleStep) {
        for (int x = firstSample(m_image->width); x < m_image->width; x += kSampleStep) {
            int r1, g1, b1, r2, g2, b2;
            rgb(x, y, r1, g1, b1);
            other.rgb(x, y, r2, g2, b2);
            ++samples;
            // One channel is enough to make a pixel differ: a gap of 25 counts, a gap of 24 does
            // not.
            differing += std::abs(r1 - r2) > kDifference || std::abs(g1 - g2) > kDifference ||
                         std::abs(b1 - b2) > kDifference;
        }
    }
    return samples ? double(differing) / samples : 0;
}

XClient::XClient() {
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        throw std::runtime_error("no X display (run under xvfb-run)");
    int event, error, major, minor;
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor))
        throw std::runtime_error("the X server has no XTest extension");
    m_root = DefaultRootWindow(m_display);
    // The handler belongs to the whole process, not to this connection. Xlib's default one would
    // exit on the first request that names a window already gone.
    XSetErrorHandler(ignoreErrors);
}

XClient::~XClient() {
    XCloseDisplay(m_display);
}

pid_t XClient::pidOf(Window window) {
    static const Atom wmPid = XInternAtom(m_display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    pid_t pid = -1;
    // Xlib hands out format 32 data as an array of long, even where long has 64 bits, hence the
    // type of the read. A missing property, one of another type or a vanished window leaves the
    // pid at -1.
    if (XGetWindowProperty(m_display, window, wmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = pid_t(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

bool XClient::viewable(Window window) {
    XWindowAttributes attributes;
    // IsViewable also requires the ancestors to be mapped, so a mapped client in an unmapped frame
    // is not viewable yet.
    return XGetWindowAttributes(m_display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

bool XClient::overrideRedirect(Window window) {
    XWindowAttributes attributes;
    // A vanished window answers false here, just like an ordinary managed one, so
    // msUntilWindowMapped asks viewable as well.
    return XGetWindowAttributes(m_display, window, &attributes) && attributes.override_redirect;
}

std::vector<Window> XClient::windowsOf(pid_t pid, bool viewableOnly) {
    std::vector<Window> found;
    auto children = [&](Window parent) {
        Window rootReturn, parentReturn, *list = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        // The list is null when there are no children. Otherwise it belongs to the caller, so it
        // is copied and then released with XFree.
        if (XQueryTree(m_display, parent, &rootReturn, &parentReturn, &list, &count) && list) {
            result.assign(list, list + count);
            XFree(list);
        }
        return result;
    };
    for (Window top : children(m_root)) {
        // The top window is a candidate itself, so a client that sits directly under the root,
        // with no frame around it, is found too. XQueryTree lists siblings from the bottom of the
        // stack up, and the result keeps that order.
        std::vector<Window> candidates{top};
        for (Window inner : children(top))
            candidates.push_back(inner);
        for (Window window : candidates) {
            if (pidOf(window) == pid && (!viewableOnly || viewable(window)))
                found.push_back(window);
        }
    }
    return found;
}

std::optional<Window> XClient::mainWindowOf(pid_t pid, int width, int height) {
    for (Window window : windowsOf(pid)) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.override_redirect)
            continue;
        // A width of 0 switches off the height test too. The first match wins, which is the one
        // lowest in the stack.
        if (width == 0 || (attributes.width == width && attributes.height == height))
            return window;
    }
    return std::nullopt;
}

std::optional<Window> XClient::waitForMainWindow(pid_t pid, int width, int height,
                                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The deadline is tested before looking, so a timeout of zero returns nothing even if the
    // window is there.
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto window = mainWindowOf(pid, width, height))
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

Rect XClient::onScreen(Window window) {
    XWindowAttributes attributes;
    Rect rect;
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return rect;
    Window child;
    // The attributes give a position relative to the parent, which may be a frame, so the window's
    // own origin is translated to the root instead. A window that is gone yields an all-zero Rect.
    XTranslateCoordinates(m_display, window, m_root, 0, 0, &rect.x, &rect.y, &child);
    rect.width = attributes.width;
    rect.height = attributes.height;
    return rect;
}

void XClient::movePointer(int x, int y) {
    // Like button and key, this only queues a request, which reaches the server with the next
    // flush, sync or call that awaits a reply. click and tap sync by themselves.
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
}

void XClient::button(bool down) {
    XTestFakeButtonEvent(m_display, 1, down, CurrentTime);
}

void XClient::key(unsigned long keysym, bool down) {
    // Only the key is sent, no modifiers: a symbol that needs Shift comes out unshifted unless the
    // caller holds Shift down.
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), down, CurrentTime);
}

void XClient::click(int x, int y) {
    movePointer(x, y);
    button(true);
    button(false);
    XSync(m_display, False);
}

void XClient::tap(unsigned long keysym) {
    key(keysym, true);
    key(keysym, false);
    XSync(m_display, False);
}

void XClient::flush() {
    XFlush(m_display);
}

Grab XClient::grab(const Rect &rect) {
    // Reading the root takes in whatever is visible there, other windows on top included.
    // XGetImage returns null when it fails, for instance for a rectangle reaching off the screen;
    // the Grab then reports zeros.
    return Grab(XGetImage(m_display, m_root, rect.x, rect.y, unsigned(rect.width),
                          unsigned(rect.height), AllPlanes, ZPixmap));
}

void XClient::iconify(Window window) {
    XIconifyWindow(m_display, window, DefaultScreen(m_display));
    XSync(m_display, False);
}

void XClient::close(Window window) {
    static const Atom closeWindow = XInternAtom(m_display, "_NET_CLOSE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = closeWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager
    // Window managers listen on the root through these two masks, which is why the message goes
    // there and only names the window inside the event.
    XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(m_display, False);
}

bool XClient::moveTo(Window window, int x, int y, std::chrono::milliseconds timeout) {
    static const Atom moveResize = XInternAtom(m_display, "_NET_MOVERESIZE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = moveResize;
    event.xclient.format = 32;
    // North-west gravity, x and y given, from a pager.
    event.xclient.data.l[0] = 1 | 1 << 8 | 1 << 9 | 2 << 12;
    event.xclient.data.l[1] = x;
    event.xclient.data.l[2] = y;
    XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(m_display, False);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Within the frame's border of there.
        const Rect now = onScreen(window);
        // A target x of 100 is met by anything from 92 to 108. onScreen measures the client's
        // corner, which a frame's border and title shift away from the requested point.
        if (std::abs(now.x - x) <= 8 && std::abs(now.y - y) <= 8)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool XClient::activate(Window window, std::chrono::milliseconds timeout) {
    static const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = active;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the window manager does as told
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(m_display, False);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        Window focus;
        int revert;
        // Only the window itself holding the focus counts; focus on one of its children keeps the
        // loop waiting until the deadline.
        XGetInputFocus(m_display, &focus, &revert);
        if (focus == window)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace zentavi::bench
