/*
 * Runs a PulseAudio main loop on its own thread and keeps two logs of a monitor source: the
 * samples, and anchors that tie a sample index to a time on the monotonic clock. The constructor
 * blocks until the stream is ready; from then on onRead fills both logs on the loop's thread.
 * toneOnsets scans the samples on the caller's thread and has playedAt turn an index into a time.
 * The two threads share the logs under the loop's lock, which PulseAudio already holds while it
 * runs a callback.
 */
#include "SinkRecorder.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>
#include <utility>

namespace zentavi::testing {

namespace {

constexpr int kRate = 48000;
// Read in small steps, each one a new reading of the timing.
constexpr std::uint32_t kFragmentBytes = kRate / 200 * 2; // 5 ms
// Anchors taken on either side of a sample to place it: their median rides out the jitter of
// single readings.
constexpr std::ptrdiff_t kAnchorsAround = 12;

double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The main loop's lock, held for a scope.
class LoopLock {
  public:
    // Not to be taken on the loop's own thread, where callbacks already run with the lock held.
    explicit LoopLock(pa_threaded_mainloop *loop) : m_loop(loop) {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

  private:
    pa_threaded_mainloop *m_loop;
};

void signalLoop(pa_threaded_mainloop *loop) {
    pa_threaded_mainloop_signal(loop, 0);
}

} // namespace

SinkRecorder::SinkRecorder(const QString &serverAddress, const QString &source) {
    // A constructor that throws gets no destructor call, so whatever start() had made by then is
    // freed here. Unwinding has already dropped start()'s LoopLock, which release() needs, since
    // stopping the thread with the lock held would deadlock.
    try {
        start(serverAddress.toStdString(), source.toStdString());
    } catch (...) {
        release();
        throw;
    }
}

void SinkRecorder::start(const std::string &server, const std::string &monitor) {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        throw std::runtime_error("no main loop for the recording");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "zentavi-test-recorder");
    pa_context_set_state_callback(
        m_context,
        [](pa_context *, void *loop) { signalLoop(static_cast<pa_threaded_mainloop *>(loop)); },
        m_loop);
    if (pa_context_connect(m_context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(m_loop) < 0)
        throw std::runtime_error("cannot reach the sound server");
    const LoopLock lock(m_loop);
    // The state is read under the lock before each wait, so a change that came earlier is not
    // missed. The wait gives the lock up while it sleeps, which lets the callback run and signal.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            throw std::runtime_error("the sound server refused the recording");
        pa_threaded_mainloop_wait(m_loop);
    }
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
    m_stream = pa_stream_new(m_context, "monitor", &format, nullptr);
    pa_stream_set_state_callback(
        m_stream,
        [](pa_stream *, void *loop) { signalLoop(static_cast<pa_threaded_mainloop *>(loop)); },
        m_loop);
    pa_stream_set_read_callback(m_stream, &SinkRecorder::onRead, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = kFragmentBytes;
    // The timing flags keep the latency that onRead asks for up to date and interpolated between
    // the server's reports; without them the anchors would be missing or coarse.
    if (pa_stream_connect_record(m_stream, monitor.c_str(), &attributes,
                                 pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING |
                                                   PA_STREAM_AUTO_TIMING_UPDATE |
                                                   PA_STREAM_ADJUST_LATENCY)) < 0)
        throw std::runtime_error("cannot record " + monitor);
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            throw std::runtime_error("the recording of " + monitor + " failed");
        pa_threaded_mainloop_wait(m_loop);
    }
}

SinkRecorder::~SinkRecorder() {
    release();
}

void SinkRecorder::release() {
    if (!m_loop)
        return;
    // Stopping the thread first means no callback can run during the teardown, so no lock is
    // needed below. The stream goes before its context, and the context before the loop that
    // serves both.
    pa_threaded_mainloop_stop(m_loop);
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(std::exchange(m_stream, nullptr));
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(std::exchange(m_context, nullptr));
    }
    pa_threaded_mainloop_free(std::exchange(m_loop, nullptr));
}

void SinkRecorder::onRead(pa_stream *stream, std::size_t, void *recorder) {
    auto *self = static_cast<SinkRecorder *>(recorder);
    const void *data = nullptr;
    std::size_t bytes = 0;
    // Zero bytes means the buffer is empty. A hole has a size but no data, and must be dropped
    // like any other fragment for the reading to move on.
    while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        const auto *samples = static_cast<const std::int16_t *>(data);
        if (samples) // a hole otherwise: silence in its place keeps the count
            self->m_samples.insert(self->m_samples.end(), samples, samples + bytes / 2);
        else
            self->m_samples.resize(self->m_samples.size() + bytes / 2);
        pa_stream_drop(stream);
    }
    // The latency is from the capture of the next sample to be read to now; a monitor's capture
    // is its sink's playing.
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
        const double seconds = double(latency) / 1e6 * (negative ? -1 : 1);
        // The index is that of the next sample, not yet read. With a latency of -20 ms the sample
        // is still to be played, so its time is now plus 0.02 s.
        self->m_anchors.push_back(
            {std::int64_t(self->m_samples.size()), monotonicSeconds() - seconds});
    }
}

double SinkRecorder::playedAt(std::int64_t index) const {
    const auto at = std::lower_bound(m_anchors.begin(), m_anchors.end(), index,
                                     [](const Anchor &a, std::int64_t i) { return a.index < i; });
    const auto from = at - std::min(kAnchorsAround, at - m_anchors.begin());
    const auto to = at + std::min(kAnchorsAround, m_anchors.end() - at);
    std::vector<double> estimates;
    for (auto anchor = from; anchor != to; ++anchor)
        estimates.push_back(anchor->playedAt - double(anchor->index - index) / kRate);
    if (estimates.empty())
        return NAN;
    std::nth_element(estimates.begin(), estimates.begin() + estimates.size() / 2, estimates.end());
    return estimates[estimates.size() / 2];
}

// Holds the lock for the whole scan, so the logs cannot grow under it. A quietSeconds of 0.5 asks
// for 24000 samples in a row at or below the threshold.
std::vector<double> SinkRecorder::toneOnsets(double level, double quietSeconds) const {
    const LoopLock lock(m_loop);
    const auto threshold = static_cast<int>(level * 32767);
    const auto quietSamples = static_cast<std::int64_t>(quietSeconds * kRate);
    std::vector<double> onsets;
    std::int64_t quiet = 0;
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        if (std::abs(int(m_samples[i])) <= threshold) {
            ++quiet;
            continue;
        }
        // A tone's own zero crossings make quiet runs too, so quietSeconds must be longer than
        // those. The count starts at 0, so a tone already sounding when the recording begins is no
        // onset.
        if (quiet >= quietSamples)
            onsets.push_back(playedAt(std::int64_t(i)));
        quiet = 0;
    }
    return onsets;
}

} // namespace zentavi::testing
