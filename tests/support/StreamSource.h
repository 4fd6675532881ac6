#pragma once
// A live source beside the loopback station (stream_source.py): MPEG-TS sent over UDP, loopback
// multicast or RTP, or an RTSP or RTMP server; all on 127.0.0.1, ended with the object.

#include <QProcess>
#include <QString>

namespace zentavi::testing {

class StreamSource {
  public:
    // "udp", "multicast", "rtp", "rtsp" or "rtmp". The test media must exist (a StreamTestServer
    // makes it). Throws std::runtime_error when the source does not start.
    explicit StreamSource(const QString &kind);
    ~StreamSource();
    StreamSource(const StreamSource &) = delete;
    StreamSource &operator=(const StreamSource &) = delete;

    // What a player opens; playable once the constructor returned.
    QString url() const { return m_url; }

  private:
    QProcess m_process;
    QString m_url;
};

} // namespace zentavi::testing
