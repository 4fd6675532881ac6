#pragma once
// The loopback TV station (stream_server.py) seen from C++ tests and benchmarks: makes the
// test media when missing, starts the server on a free 127.0.0.1 port and reads its
// connection log.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

#include <utility>

namespace zentavi::testing {

class StreamTestServer {
  public:
    // Throws std::runtime_error when the media cannot be made or the server does not start.
    StreamTestServer();
    ~StreamTestServer();
    StreamTestServer(const StreamTestServer &) = delete;
    StreamTestServer &operator=(const StreamTestServer &) = delete;

    // "http://127.0.0.1:<port><path>"
    QString url(const QString &path) const;
    // A file of the media folder (made by make_test_media.py), for playing from disk.
    static QString mediaFile(const QString &name);
    // A file of tests/support, such as another station's script.
    static QString supportFile(const QString &name);
    // An address on a loopback port where nothing listens.
    static QString refusedUrl();
    // The path behind a lock that answers 403 unless every header (lower-case name, value)
    // comes with the request.
    static QString lockedPath(const QList<std::pair<QString, QString>> &headers,
                              const QString &path);

    // How the station lets go of its open connections when it goes down.
    enum class Drop { Cut, Reset, End };
    // Drops every open connection and resets new ones for that long: the station is down.
    void drop(double seconds, Drop how = Drop::Cut);

    // live.ts in datagrams to 127.0.0.1:port, as fast as they go, for that long.
    void flood(quint16 port, double seconds);
    quint16 port() const { return m_port; }

    QJsonObject log() const;
    // Connections that asked for the path (refused ones left out).
    QJsonArray connectionsFor(const QString &path) const;
    // Requests whose path starts with the prefix, in the order they came.
    QJsonArray requestsUnder(const QString &prefix) const;
    // Connections still open, with any path.
    QJsonArray openConnections() const;
    int requestCount() const;

  private:
    QByteArray get(const QString &pathAndQuery) const;

    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace zentavi::testing
