#pragma once
// openbox on the test's X server, for what needs a window manager (minimizing a window). Left
// alone when some window manager already runs there.

#include <QProcess>

namespace zentavi::testing {

class WindowManager {
  public:
    // Throws std::runtime_error when openbox does not come up.
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    static bool isRunning();

  private:
    QProcess m_openbox;
};

} // namespace zentavi::testing
