#pragma once
// What the CPU benchmarks of the player share: their broadcast-sized media, a player control in
// a panel as the main window holds it, and the process's CPU use over a stretch of playback.

#include "MpvPlayerControl.h"
#include "Statistics.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace zentavi::bench {

// A file made by make_bench_media.py (made on first use, kept in the build tree).
QString benchMediaFile(const QString &name);

// Runs the event loop that long.
void spin(int ms);
// Runs the event loop until the condition holds; false on timeout.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs);

struct CpuSpan {
    double cpuPercent = 0;    // of one core: every thread of the process (decoding, filters,
                              // Mesa's software GL); the X server's share is not in it
    double playedSeconds = 0; // playback time that went by
    double wallSeconds = 0;
    double speed = 0; // playback time per wall time (1: keeps time)
    int droppedFrames = 0;
};

class BenchPlayer {
  public:
    BenchPlayer();
    ~BenchPlayer();

    // Plays the file over and over; false when it does not start.
    bool play(const QString &file);
    CpuSpan measure(int ms);

    QWidget *window() const { return m_panel.get(); }
    MpvPlayerControl *control() const { return m_control.get(); }
    QString property(const char *name) const;
    double processCpuSeconds() const;
    void setProperty(const char *name, const QString &value);

  private:
    std::unique_ptr<QWidget> m_panel;
    std::unique_ptr<MpvPlayerControl> m_control; // its widget sits in the panel
};

} // namespace zentavi::bench
