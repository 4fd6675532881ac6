/*
 * Makes the test media, runs the Python stream server as a child process and steers it over HTTP
 * on loopback. The constructor learns the server's port from its first line of output, and the
 * URLs and control requests use that port. drop(), flood() and log() go through get(), which
 * blocks and throws when the server does not answer properly. The queries about connections and
 * requests filter a log fetched anew on each call.
 */
#include "StreamTestServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <stdexcept>

namespace zentavi::testing {

namespace {

constexpr int kStartTimeoutMs = 30000;
// Far longer than the other limits, because it covers the whole run of the media script.
constexpr int kMediaTimeoutMs = 300000;
constexpr int kControlTimeoutMs = 10000;

QString python() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (found.isEmpty())
        throw std::runtime_error("python3 is not installed");
    return found;
}

QString supportScript(const char *name) {
    return QDir(QStringLiteral(ZENTAVI_TEST_SUPPORT_DIR)).filePath(QString::fromLatin1(name));
}

// Made once per build tree (ZENTAVI_TEST_MEDIA moves it) and kept for later runs.
QString mediaFolder() {
    // A variable that is set but empty counts as unset.
    const QByteArray chosen = qgetenv("ZENTAVI_TEST_MEDIA");
    return chosen.isEmpty() ? QStringLiteral(ZENTAVI_TEST_MEDIA_DIR)
                            : QString::fromLocal8Bit(chosen);
}

void makeMedia() {
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(python(), {supportScript("make_test_media.py"), mediaFolder()});
    // waitForFinished is also false when the script could not be started; the other two checks
    // catch a crash and a non-zero exit code.
    if (!maker.waitForFinished(kMediaTimeoutMs) || maker.exitStatus() != QProcess::NormalExit ||
        maker.exitCode() != 0)
        throw std::runtime_error("make_test_media.py failed");
}

} // namespace

StreamTestServer::StreamTestServer() {
    makeMedia();
    // Standard error is kept apart so that it cannot mix with the port line and can be quoted if
    // the start fails.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    // The server is told to exit at the end of its input, so the pipe must stay open as long as it
    // is needed. It also closes if the test process dies, which ends the server then too.
    m_process.start(python(), {supportScript("stream_server.py"), QStringLiteral("--media"),
                               mediaFolder(), QStringLiteral("--exit-on-stdin-eof")});
    while (m_process.waitForReadyRead(kStartTimeoutMs)) {
        // Output may arrive in pieces, so wait on until a whole line is there. The first whole
        // line decides: "PORT 40123" gives 40123, anything else sets no port.
        if (!m_process.canReadLine())
            continue;
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toUShort();
        break;
    }
    // toUShort gives 0 for text that is no 16-bit number, so a malformed port line also ends here.
    if (m_port == 0) {
        m_process.kill();
        m_process.waitForFinished();
        throw std::runtime_error("stream_server.py did not start: " +
                                 m_process.readAllStandardError().toStdString());
    }
}

StreamTestServer::~StreamTestServer() {
    m_process.closeWriteChannel(); // the server ends when its stdin does
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString StreamTestServer::url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QString StreamTestServer::mediaFile(const QString &name) {
    return QDir(mediaFolder()).filePath(name);
}

QString StreamTestServer::supportFile(const QString &name) {
    return QDir(QStringLiteral(ZENTAVI_TEST_SUPPORT_DIR)).filePath(name);
}

QString StreamTestServer::refusedUrl() {
    // Listening without a port number gets a free one from the system. Once the probe is closed
    // nothing listens there, so a connect is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/live/refused.ts").arg(port);
}

void StreamTestServer::drop(double seconds, Drop how) {
    // Indexed by the value of the enum, so the order must match that of Drop.
    const char *names[] = {"close", "reset", "end"};
    get(QStringLiteral("/_drop?seconds=%1&how=%2")
            .arg(seconds)
            .arg(QLatin1String(names[static_cast<int>(how)])));
}

void StreamTestServer::flood(quint16 port, double seconds) {
    get(QStringLiteral("/_flood?port=%1&seconds=%2").arg(port).arg(seconds));
}

QJsonObject StreamTestServer::log() const {
    // A body that is not a JSON object gives an empty object, so the queries then find nothing
    // instead of failing.
    return QJsonDocument::fromJson(get(QStringLiteral("/_log"))).object();
}

QJsonArray StreamTestServer::connectionsFor(const QString &path) const {
    QJsonArray found;
    for (const QJsonValue &connection : log().value(QLatin1String("connections")).toArray()) {
        const QJsonObject c = connection.toObject();
        // One connection may have carried several requests; it is listed once if any of them was
        // for the path. Refused connections are left out.
        if (!c.value(QLatin1String("refused")).toBool() &&
            c.value(QLatin1String("paths")).toArray().contains(path))
            found.append(c);
    }
    return found;
}

QJsonArray StreamTestServer::requestsUnder(const QString &prefix) const {
    QJsonArray found;
    for (const QJsonValue &value : log().value(QLatin1String("requests")).toArray())
        if (value.toObject().value(QLatin1String("path")).toString().startsWith(prefix))
            found.append(value);
    return found;
}

// Builds a path that carries the wanted headers. User-Agent with the value "a b;c" and the path
// "/live/x.ts" give "/need/User-Agent=a%20b%3Bc/live/x.ts". Encoding the values keeps a ';' or '/'
// in them from looking like a separator; names go in as they are.
QString StreamTestServer::lockedPath(const QList<std::pair<QString, QString>> &headers,
                                     const QString &path) {
    QStringList needs;
    for (const auto &[name, value] : headers)
        needs.append(name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return QStringLiteral("/need/") + needs.join(QLatin1Char(';')) + path;
}

QJsonArray StreamTestServer::openConnections() const {
    QJsonArray found;
    for (const QJsonValue &connection : log().value(QLatin1String("connections")).toArray())
        if (connection.toObject().value(QLatin1String("closed")).isNull())
            found.append(connection);
    return found;
}

int StreamTestServer::requestCount() const {
    return static_cast<int>(log().value(QLatin1String("requests")).toArray().size());
}

// Uses a new socket for each request and the blocking waits, so it needs no running event loop.
QByteArray StreamTestServer::get(const QString &pathAndQuery) const {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(kControlTimeoutMs))
        throw std::runtime_error("stream server unreachable");
    // With HTTP/1.0 and no keep-alive the server closes the connection after its answer, and that
    // close ends the read loop below.
    socket.write("GET " + pathAndQuery.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState &&
           socket.waitForReadyRead(kControlTimeoutMs))
        answer += socket.readAll();
    // Data that came in together with the close is still buffered after the loop has ended.
    answer += socket.readAll();
    const qsizetype bodyStart = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith("HTTP/1.") || bodyStart < 0)
        throw std::runtime_error("bad answer from stream server to " + pathAndQuery.toStdString());
    // Skips the four bytes of the blank line that ends the headers.
    return answer.mid(bodyStart + 4);
}

} // namespace zentavi::testing
