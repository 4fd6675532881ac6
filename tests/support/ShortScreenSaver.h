#pragma once
// The X server's screensaver set to come on after two idle seconds for as long as this lives,
// read through MIT-SCREEN-SAVER on a connection of the test's own. The waits run Qt's event loop,
// so the code under test goes on meanwhile.

typedef struct _XDisplay Display;

namespace zentavi::testing {

class ShortScreenSaver {
  public:
    // Woken, as by a key press.
    ShortScreenSaver();
    // Puts the server's settings back.
    ~ShortScreenSaver();
    ShortScreenSaver(const ShortScreenSaver &) = delete;
    ShortScreenSaver &operator=(const ShortScreenSaver &) = delete;

    // The display opened and has the extension.
    bool usable() const;
    bool isOn() const;

    // Generous waits: the machine is shared and slow at times. False when they run out.
    bool comesOn() const;
    bool goesOff() const;
    // Watched for twice its timeout: it never came on.
    bool staysOff() const;

  private:
    Display *m_display;
    int m_timeout = 0;
    int m_interval = 0;
    int m_blanking = 0;
    int m_exposures = 0;
};

} // namespace zentavi::testing
