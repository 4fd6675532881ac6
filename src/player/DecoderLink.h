#pragma once
// The player's side of one decoder process: its channel, its frame buffers and sound pipe, and
// its pidfd. Commands go out as they are given; events come in on the Qt thread, each checked by
// DecoderEventReader, and the first violation, a flood or the process's death ends the decoder.
// Ending never waits: the channel is closed (the decoder leaves at once) and the process is
// killed through its pidfd shortly after if it has not gone.

#include "ConnectionSupervisor.h"
#include "DecoderProtocol.h"
#include "SharedFrameBuffers.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace zentavi {

class DecoderLink : public QObject {
    Q_OBJECT

  public:
    // Takes the channel and pidfd; shares fresh buffers for frames up to `maxFrame` and a sound
    // pipe with the decoder. Null when they cannot be had.
    static std::unique_ptr<DecoderLink> start(int channel, int pidfd, QSize maxFrame);
    ~DecoderLink() override;

    bool isReady() const { return m_ready; }
    bool hasEnded() const { return m_ended; }
    qint64 pid() const { return m_pid; }
    // The reading end of the decoder's sound, for the sound output (once; it closes it).
    int takeSoundDescriptor() { return std::exchange(m_sound, -1); }
    const std::shared_ptr<SharedFrameBuffers> &buffers() const { return m_buffers; }

    void send(const std::vector<std::uint8_t> &packet);
    // With an open file for the decoder to read (the player keeps its own descriptor).
    void sendWithFile(const std::vector<std::uint8_t> &packet, int file);
    void setTarget(QSize size);
    // The player is done with a frame's buffer.
    void releaseFrame(std::uint32_t index);
    void answerOpen(std::uint64_t hook, bool allowed);
    // A channel starts: what its line names is what the decoder may reach of the user's own
    // network (see ConnectionRule.h).
    void beginChannel(const LineReach &reach);
    // Ends the process (see above); nothing is emitted after.
    void end();

  signals:
    void ready();
    void eventArrived(const zentavi::decoder::Event &event);
    // Died, or broke the protocol: the link is of no more use.
    void ended(const QString &why);

  private:
    DecoderLink(int channel, int pidfd, std::shared_ptr<SharedFrameBuffers> buffers, int sound);
    void readEvents();
    void fail(const QString &why);

    int m_channel;
    int m_pidfd;
    qint64 m_pid = 0;
    int m_sound;
    std::shared_ptr<SharedFrameBuffers> m_buffers;
    // Null until the decoder passed its listener (never, when it runs unconfined).
    std::unique_ptr<ConnectionSupervisor> m_supervisor;
    LineReach m_reach;
    decoder::DecoderEventReader m_reader;
    QSocketNotifier *m_channelNotifier;
    QSocketNotifier *m_exitNotifier;
    QElapsedTimer m_floodWindow;
    int m_eventsInWindow = 0;
    bool m_ready = false;
    bool m_ended = false;
};

} // namespace zentavi
