#pragma once
// The sound the player plays for its decoders: an audio-only libmpv core of the player's own that
// reads the raw PCM a decoder writes into its pipe (one fixed format) and plays it through the
// desktop's sound server, under the program's name and the channel's title, with mute. It never
// sees a station's bytes: only PCM, which FFmpeg's raw PCM reader takes as it comes, in small
// packets, into small buffers of a fixed size. It says a few times a second what it plays.

#include "MpvHandle.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace zentavi {

class SoundOutput : public QObject {
    Q_OBJECT

  public:
    explicit SoundOutput(QObject *parent = nullptr);
    ~SoundOutput() override;

    // Plays what comes through `pipe` from now on (taken: closed when done); -1 plays nothing.
    void play(int pipe);
    void setMuted(bool muted);
    // No sound device could be used: plays into nothing from now on, so the sound is still
    // taken from the decoder at its pace.
    void playIntoNothing();
    void setTitle(const QByteArray &title);
    // For tests and diagnostics only.
    mpv_handle *handle() const { return m_handle.get(); }

  signals:
    // How much of what came through the pipe had been played at `atNs` (monotonic clock), in
    // seconds, a few times a second.
    void played(double seconds, qint64 atNs);

  private slots:
    void drainEvents();

  private:
    MpvHandle m_handle;
    QTimer m_clock;
};

} // namespace zentavi
