#pragma once
// A real player control in a panel like the main window's, playing from the loopback station.

#include "MpvPlayerControl.h"
#include "ProcessWatch.h"
#include "StreamTestServer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace zentavi::testing {

// Generous: the machine is shared and draws in software.
inline constexpr int kPlayTimeoutMs = 30000;

// What a hostile stream may cost the process at most.
struct ResourceBounds {
    qint64 growthBytes = qint64(5) << 29; // 2.5 GiB of resident memory above the start
    int descriptors = 384;                // open above the start
    std::set<quint16> wildcardPorts;      // ports the address names, which may be bound
};

class PlayerFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Runs the event loop until the condition holds; false on timeout.
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = kPlayTimeoutMs);
    bool waitForState(int state, int timeoutMs = kPlayTimeoutMs);
    bool sawState(int state) const;

    // What libmpv drew into the picture, and what the screen shows where the picture is.
    QImage picture() const;
    QImage pictureOnScreen() const;
    // testsrc2's colour bars, rather than black or a flat colour.
    static bool showsTestPicture(const QImage &image);
    // The picture changes within a few seconds.
    bool pictureMoves();

    // The sound goes to the sound server at this address (a PrivateSoundServer's), not nowhere.
    void playSoundInto(const QString &serverAddress);

    // A property of the decoder's core, and of the core that plays its sound, as text.
    QString mpvProperty(const char *name) const;
    QString soundProperty(const char *name) const;

    // Measures from now; the process ends when memory runs far past the bounds.
    void watchResources(const ResourceBounds &bounds = {});
    // The watched bounds are already broken: nothing is gained by waiting on.
    bool resourcesExceeded() const;
    // Peaks since watchResources() within the bounds, no wildcard socket but on the named ports.
    void expectResourcesBounded();

    // Test addresses written short: "/path" on the station, "refused" for a loopback port where
    // nothing listens, "media:<file>" for a file of the test media on disk.
    static QString address(const char *shortForm);

    static StreamTestServer *station;
    std::unique_ptr<QWidget> panel;
    std::unique_ptr<MpvPlayerControl> player; // its widget sits in the panel
    std::vector<int> states;                  // every state the control reported, in order
    ResourceBounds bounds;
    std::unique_ptr<ProcessWatch> resources;
};

} // namespace zentavi::testing
