/*
 * Keeps one decoder in reserve by passing requests to the fork server and turning a reply into a
 * DecoderLink. ask() either sends at once or, after early failures, goes through a timer;
 * receive() runs when the server's channel is readable and fills the spare; take() hands the spare
 * out and asks for the next. m_asked, m_spare and m_gone together hold this to one outstanding
 * request at a time.
 */
#include "DecoderSupply.h"

#include "ForkServer.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

namespace zentavi {

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

namespace {

int &forkServerSlot() {
    static int server = -1;
    return server;
}

} // namespace

int programForkServer() {
    int &server = forkServerSlot();
    if (server < 0)
        server = decoder::startForkServer();
    return server;
}

void setProgramForkServer(int server) {
    forkServerSlot() = server;
}

DecoderSupply::DecoderSupply(int forkServer, QSize maxFrame, QObject *parent)
    : QObject(parent), m_server(forkServer), m_maxFrame(maxFrame),
      m_notifier(new QSocketNotifier(forkServer, QSocketNotifier::Read, this)) {
    connect(m_notifier, &QSocketNotifier::activated, this, &DecoderSupply::receive);
    ask();
}

DecoderSupply::~DecoderSupply() = default;

std::unique_ptr<DecoderLink> DecoderSupply::take() {
    std::unique_ptr<DecoderLink> decoder = std::move(m_spare);
    // A spare that died while it waited is of no use.
    if (decoder && decoder->hasEnded())
        decoder.reset();
    ask();
    return decoder;
}

// Repeated failures give 250, 500, 1000, 2000, 4000 and then 5000 ms, until decoderWorked() sets
// the delay back to zero.
void DecoderSupply::decoderFailedEarly() {
    // Decoders that die before they are ready would otherwise be forked as fast as they die.
    m_delayMs = std::min(m_delayMs == 0 ? 250 : m_delayMs * 2, 5000);
}

void DecoderSupply::decoderWorked() {
    m_delayMs = 0;
}

void DecoderSupply::ask() {
    if (m_asked || m_spare || m_gone)
        return;
    if (m_delayMs > 0 && !m_delayed) {
        // Marks the timer as pending, so that further calls to ask() neither start a second one
        // nor send before it fires.
        m_delayed = true;
        QTimer::singleShot(m_delayMs, this, [this] {
            m_delayed = false;
            sendRequest();
        });
        return;
    }
    if (!m_delayed)
        sendRequest();
}

void DecoderSupply::sendRequest() {
    // Checked again because the server may have gone while the delay ran.
    if (m_asked || m_spare || m_gone)
        return;
    m_asked = decoder::requestDecoder(m_server);
    if (!m_asked) {
        m_gone = true;
        qCWarning(lcPlayback) << "the fork server is gone: no decoder can be made";
    }
}

void DecoderSupply::receive() {
    int channel = -1, pidfd = -1;
    bool gone = false;
    if (!decoder::receiveDecoder(m_server, channel, pidfd, gone)) {
        if (gone) {
            m_gone = true;
            m_notifier->setEnabled(false);
            qCWarning(lcPlayback) << "the fork server is gone: no decoder can be made";
        }
        return;
    }
    m_asked = false;
    m_spare = DecoderLink::start(channel, pidfd, m_maxFrame);
    if (!m_spare)
        qCWarning(lcPlayback) << "no frame buffers or sound pipe for a decoder";
    else
        emit decoderArrived();
}

} // namespace zentavi
