#pragma once
// What a screen reader is told of playback as the player's state and status change: a channel
// starting, with its name; a stop, a failure, a pause, a reconnection; a backup source taking
// over; news over a playing picture. Passing states (connecting, buffering) are not told, so a
// channel change is heard as the new channel starting and nothing before it.

#include <QString>

namespace zentavi {

class PlaybackAnnouncer {
  public:
    // A channel is opened, to be told with its title when it starts (empty: none); whatever
    // state the player was in before is not compared with what comes now.
    void opening(const QString &title) {
        m_title = title;
        m_state = kNoState;
    }

    // What to tell of the player's state (WMPLib_TLB numbering) and status now, if anything
    // (empty: nothing). Asked after each change the player reports.
    QString announcementFor(int state, const QString &status);

  private:
    static constexpr int kNoState = -1;
    int m_state = 0; // nothing open
    QString m_status;
    QString m_title;
    bool m_startTold = false;
    QString m_startStatus; // the status the start was told with
};

} // namespace zentavi
