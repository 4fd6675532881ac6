#pragma once
// Where the player's decoders come from: it asks the fork server for them and keeps one spare,
// started and with its libmpv initialised, so that neither the first Play nor the replacement of
// a decoder waits for a fork and libmpv's start. Asking never waits either: the server's reply
// comes on the Qt thread.

#include "DecoderLink.h"

#include <QObject>
#include <QSize>

#include <memory>

class QSocketNotifier;

namespace zentavi {

class DecoderSupply : public QObject {
    Q_OBJECT

  public:
    // `forkServer`: the program's end of the fork server's channel (not taken).
    DecoderSupply(int forkServer, QSize maxFrame, QObject *parent = nullptr);
    ~DecoderSupply() override;

    // The spare decoder (maybe still starting), and another is asked for; null while none has
    // come yet (decoderArrived() says when one does) or the server is gone.
    std::unique_ptr<DecoderLink> take();
    bool hasSpare() const { return m_spare != nullptr; }
    bool serverGone() const { return m_gone; }
    // A decoder died before it was ready (the next ones are asked for ever more slowly), or one
    // played.
    void decoderFailedEarly();
    void decoderWorked();

  signals:
    void decoderArrived();

  private:
    void ask();
    void sendRequest();
    void receive();

    int m_server;
    QSize m_maxFrame;
    QSocketNotifier *m_notifier;
    std::unique_ptr<DecoderLink> m_spare;
    bool m_asked = false;
    bool m_gone = false;
    bool m_delayed = false;
    int m_delayMs = 0;
};

// The fork server the program started first thing (see ForkServer.h), or one started now.
int programForkServer();
// Called by the program's entry while it has one thread.
void setProgramForkServer(int server);

} // namespace zentavi
