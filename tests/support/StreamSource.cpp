#include "StreamSource.h"

#include "StreamTestServer.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace zentavi::testing {

namespace {

constexpr int kStartTimeoutMs = 30000;

// Debian's own Python: GStreamer's bindings (python3-gi) are installed for it alone.
QString python() {
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (found.isEmpty())
        throw std::runtime_error("python3 is not installed");
    return found;
}

} // namespace

StreamSource::StreamSource(const QString &kind) {
    // Its senders' and servers' complaints go to the test's output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString script =
        QDir(QStringLiteral(ZENTAVI_TEST_SUPPORT_DIR)).filePath(QStringLiteral("stream_source.py"));
    const QString media = StreamTestServer::mediaFile(QStringLiteral("."));
    m_process.start(python(), {script, kind, QStringLiteral("--media"), media});
    while (m_process.waitForReadyRead(kStartTimeoutMs)) {
        if (!m_process.canReadLine())
            continue;
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("URL "))
            m_url = QString::fromUtf8(line.mid(4));
        break;
    }
    if (m_url.isEmpty()) {
        m_process.kill();
        m_process.waitForFinished();
        throw std::runtime_error("stream_source.py " + kind.toStdString() + " did not start");
    }
}

StreamSource::~StreamSource() {
    m_process.closeWriteChannel(); // the script ends what it started once its stdin closes
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

} // namespace zentavi::testing
