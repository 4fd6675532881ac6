#include "SoundOutput.h"

#include "DecoderProtocol.h"
#include "ReplyTag.h"

#include <mpv/client.h>

#include <ctime>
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
    // What the decoders write (DecoderProtocol's format), read as it comes: FFmpeg's reader
    // takes 1024 frames at a time (libmpv's own, an eighth of a second). Small, fixed buffers
    // keep the sound's way short and its length the same from one channel to the next.
    {"demuxer", "lavf"},
    {"demuxer-lavf-format", "s16le"},
    {"demuxer-lavf-o", "sample_rate=48000,ch_layout=stereo"},
    {"demuxer-lavf-probesize", "32"},
    {"demuxer-lavf-analyzeduration", "0"},
    {"cache", "no"},
    {"demuxer-readahead-secs", "0"},
    {"demuxer-max-bytes", "1MiB"},
    {"audio-buffer", "0.05"},
    {"pulse-buffer", "50"},
    {"audio-wait-open", "0"},
    {"volume", "100"},
};

constexpr int kPlayedIntervalMs = 250;
// An answer slower than this says too little about when it was true.
constexpr qint64 kMaxAnswerNs = 20'000'000;

qint64 monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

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
        // The reply carries when it was asked for.
        mpv_get_property_async(m_handle.get(), static_cast<std::uint64_t>(monotonicNs()),
                               "audio-pts", MPV_FORMAT_DOUBLE);
    });
    m_clock.start(kPlayedIntervalMs);
}

void SoundOutput::drainEvents() {
    for (;;) {
        const mpv_event *event = mpv_wait_event(m_handle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        if (event->event_id == MPV_EVENT_GET_PROPERTY_REPLY &&
            event->reply_userdata != kUntrackedReply && event->error >= 0) {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            // The core answered somewhere between the question and now.
            const auto askedAtNs = static_cast<qint64>(event->reply_userdata);
            const qint64 answeredAtNs = monotonicNs();
            if (property->format == MPV_FORMAT_DOUBLE && answeredAtNs - askedAtNs < kMaxAnswerNs)
                emit played(*static_cast<double *>(property->data), (askedAtNs + answeredAtNs) / 2);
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
