#pragma once
// Records what a sound server's sink plays, through its monitor, with the moment each sample is
// played by the monotonic clock. A monitor hands samples over before its sink plays them (by the
// sink's latency) and the recording adds its own buffering after: the stream's timing says both
// (a monitor's latency is negative), so the times are those of the sink, not of the recording.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace zentavi::testing {

class SinkRecorder {
  public:
    // Records `source` (a sink's monitor) of the server at `serverAddress`, mono at 48 kHz, from
    // now on. Throws std::runtime_error when it cannot.
    SinkRecorder(const QString &serverAddress, const QString &source);
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;

    // When each tone began that came after at least `quietSeconds` of silence, in seconds of the
    // monotonic clock: its first sample above `level` (of full scale).
    std::vector<double> toneOnsets(double level, double quietSeconds) const;

  private:
    // A sample's index and when the sink played it.
    struct Anchor {
        std::int64_t index;
        double playedAt;
    };

    void start(const std::string &server, const std::string &monitor);
    void release();
    static void onRead(pa_stream *stream, std::size_t bytes, void *recorder);
    double playedAt(std::int64_t index) const;

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    // Written on the main loop's thread, read under its lock.
    std::vector<std::int16_t> m_samples;
    std::vector<Anchor> m_anchors;
};

} // namespace zentavi::testing
