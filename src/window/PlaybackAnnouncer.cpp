#include "PlaybackAnnouncer.h"

#include "WMPLib_TLB.h"

namespace zentavi {

using namespace WMPLib_TLB;

namespace {
const QString kStopped = QStringLiteral("已停止");
} // namespace

QString PlaybackAnnouncer::announcementFor(int state, const QString &status) {
    const bool sameState = state == m_state;
    const bool newStatus = status != m_status;
    m_state = state;
    m_status = status;
    switch (state) {
    case wmppsPlaying:
        if (m_startTold)
            // What newly shows over the playing picture is news; its going away is not.
            return newStatus && status != m_startStatus ? status : QString();
        m_startTold = true;
        m_startStatus = status;
        return m_title.isEmpty() ? status : status + QLatin1Char(' ') + m_title;
    case wmppsBuffering:
        return {}; // a pause in the stream, not news
    case wmppsUndefined:
        // Closed: nothing is open any more, which the picture shows as ready; to a listener the
        // channel stopped.
        m_startTold = false;
        return sameState ? QString() : kStopped;
    case wmppsTransitioning:
        m_startTold = false;
        // The status changing while connecting: another source of the channel is tried.
        return sameState && newStatus ? status : QString();
    default:
        // Stopped, paused, failed, ended, reconnecting: each is told once as it comes.
        m_startTold = false;
        return sameState ? QString() : status;
    }
}

} // namespace zentavi
