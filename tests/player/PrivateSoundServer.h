#pragma once
// A PulseAudio server of the test's own with a null sink, as the desktop's sound server would
// see the player's sound: what its volume control lists comes from the sink inputs' properties.

#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace zentavi::testing {

class PrivateSoundServer {
  public:
    // Throws std::runtime_error when pulseaudio does not start.
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // For libmpv's pulse-host.
    QString address() const;
    // The properties of every stream playing into the server (pactl list sink-inputs).
    std::vector<QMap<QString, QString>> sinkInputs() const;

  private:
    QTemporaryDir m_dir;
    QProcess m_server;
};

} // namespace zentavi::testing
