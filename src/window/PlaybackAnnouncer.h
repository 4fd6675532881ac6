#pragma once
// What a screen reader is told of playback as the player's state and status change: a channel
// starting, with its name; a stop, a failure, a pause, a reconnection; a backup source taking
// over; news over a playing picture. Passing states (connecting, buffering) are not told, so a
// channel change is heard as the new channel starting and nothing before it.

#include <QString>

namespace zentavi {

class PlaybackAnnouncer {
  public:
    // The channel the next start is told with; empty: none.
    void setTitle(const QString &title) { m_title = title; }

    // What to tell of the player's state (WMPLib_TLB numbering) and status now, if anything
    // (empty: nothing). Asked once changes have settled, so states passed through in between
    // are never told.
    QString announcementFor(int state, const QString &status);

  private:
    int m_state = 0;
    QString m_status;
    QString m_title;
    bool m_startTold = false;
    QString m_startStatus; // the status the start was told with
};

} // namespace zentavi
