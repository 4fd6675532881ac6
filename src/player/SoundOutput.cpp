#include "SoundOutput.h"

#include "DecoderProtocol.h"
#include "ReplyTag.h"

#include <mpv/client.h>

#include <string>

#include <unistd.h>

namespace zentavi {

namespace {

constexpr MpvOption kSoundOptions[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"input-default-bindings", "no"},
    {"terminal", "no"},
    {"idle", "yes"},
    {"vid", "no"},
    {"sid", "no"},
    // The desktop's volume control lists the program by this name and remembers its volume; each
    // stream by its media title alone (the channel's name).
    {"audio-client-name", "Zentavi"},
    {"title", "${media-title}"},
    // What the decoders write (DecoderProtocol's format), read as it comes: small, fixed buffers
    // keep the sound with the picture.
    {"demuxer", "rawaudio"},
    {"demuxer-rawaudio-format", "s16le"},
    {"demuxer-rawaudio-rate", "48000"},
    {"demuxer-rawaudio-channels", "stereo"},
    {"cache", "no"},
    {"demuxer-readahead-secs", "0"},
    {"demuxer-max-bytes", "1MiB"},
    {"audio-buffer", "0.05"},
    {"audio-wait-open", "0"},
    {"volume", "100"},
};

constexpr std::uint64_t kPlayedReply = 1;

} // namespace

SoundOutput::SoundOutput(QObject *parent)
    : QObject(parent), m_handle(createMpvHandle(kSoundOptions)) {
    // Called on libmpv's threads: only hand over to the Qt thread.
    mpv_set_wakeup_callback(
        m_handle.get(),
        [](void *output) {
            QMetaObject::invokeMethod(static_cast<SoundOutput *>(output), "drainEvents",
                                      Qt::QueuedConnection);
        },
        this);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        mpv_get_property_async(m_handle.get(), kPlayedReply, "audio-pts", MPV_FORMAT_DOUBLE);
    });
    m_clock.start(1000);
}

void SoundOutput::drainEvents() {
    for (;;) {
        const mpv_event *event = mpv_wait_event(m_handle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        if (event->event_id == MPV_EVENT_GET_PROPERTY_REPLY &&
            event->reply_userdata == kPlayedReply && event->error >= 0) {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            if (property->format == MPV_FORMAT_DOUBLE)
                emit played(*static_cast<double *>(property->data));
        }
    }
}

SoundOutput::~SoundOutput() {
    mpv_set_wakeup_callback(m_handle.get(), nullptr, nullptr);
}

void SoundOutput::play(int pipe) {
    if (pipe < 0) {
        const char *stop[] = {"stop", nullptr};
        mpv_command_async(m_handle.get(), kUntrackedReply, stop);
        return;
    }
    // libmpv closes the pipe when the next one replaces it.
    const std::string address = "fdclose://" + std::to_string(pipe);
    const char *load[] = {"loadfile", address.c_str(), "replace", nullptr};
    if (mpv_command_async(m_handle.get(), kUntrackedReply, load) < 0)
        ::close(pipe);
}

void SoundOutput::playIntoNothing() {
    mpv_set_property_string(m_handle.get(), "ao", "null");
}

void SoundOutput::setMuted(bool muted) {
    int flag = muted ? 1 : 0;
    mpv_set_property_async(m_handle.get(), kUntrackedReply, "mute", MPV_FORMAT_FLAG, &flag);
}

void SoundOutput::setTitle(const QByteArray &title) {
    // Taken as it stands: this option is never expanded as a property string.
    const char *text = title.constData();
    mpv_set_property_async(m_handle.get(), kUntrackedReply, "force-media-title", MPV_FORMAT_STRING,
                           &text);
}

} // namespace zentavi
