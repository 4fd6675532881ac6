/*
 * Accepts connections on a QTcpServer and replies to each request by looking its path up in a
 * table of complete raw responses, which answer() fills and redirect() and body() help to build.
 * It works through Qt signals, so the event loop of its thread must run for anything to be
 * accepted or answered. Connections and paths are logged separately, so a client that connects
 * without sending a request still shows.
 */
#pragma once
// A few fixed HTTP answers on a loopback address of the test's choosing, counting connections:
// a "public" station on 127.0.0.2, or a private server that must hear nothing.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

namespace zentavi::testing {

// Answers each request with the response given for its path; counts connections.
class TinyStation {
  public:
    // Port 0 lets the system pick a free one, which port() and origin() then report. A failed
    // listen does not throw; listening() tells.
    explicit TinyStation(const char *address, quint16 port = 0) {
        m_server.listen(QHostAddress(QString::fromLatin1(address)), port);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString origin() const {
        return QStringLiteral("http://%1:%2")
            .arg(m_server.serverAddress().toString())
            .arg(m_server.serverPort());
    }
    // The response is sent as it stands, status line and headers included; a second one for the
    // same path replaces the first.
    void answer(const QByteArray &path, const QByteArray &response) { m_answers[path] = response; }
    int connections() const { return m_connections; }
    QList<QByteArray> paths() const { return m_paths; }

  private:
    void accept() {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Peeking leaves the bytes in the socket, so a head that arrives in pieces is seen
                // from its start each time until its blank line is there.
                const QByteArray head = socket->peek(8192);
                if (!head.contains("\r\n\r\n"))
                    return;
                // The second word of the request line, query included: "GET /a?b=1 HTTP/1.1" gives
                // "/a?b=1".
                const QByteArray path = head.split(' ').value(1);
                m_paths.push_back(path);
                socket->write(m_answers.count(path) ? m_answers[path]
                                                    : QByteArray("HTTP/1.1 404 Not Found\r\n"
                                                                 "Content-Length: 0\r\n\r\n"));
                // Closes only once the response has been written out.
                socket->disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
    std::map<QByteArray, QByteArray> m_answers;
    int m_connections = 0;
    QList<QByteArray> m_paths;
};

inline QByteArray redirect(int status, const QString &to) {
    return "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + to.toUtf8() +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

inline QByteArray body(const QByteArray &type, const QByteArray &text) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(text.size()) +
           "\r\nConnection: close\r\n\r\n" + text;
}

} // namespace zentavi::testing
