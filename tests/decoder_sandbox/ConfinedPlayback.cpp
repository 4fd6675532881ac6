/*
 * Plays an address with libmpv in a forked child under the decoder's sandbox and reports what came
 * out. The child writes raw sound into one pipe and text lines into another: "frame" with a hash
 * for each rendered picture, "note" for anything that went wrong. The parent polls both pipes and
 * counts sound bytes, frames and distinct hashes until the goal is met, time runs out or both
 * pipes close. It then kills and reaps the child. The pixels themselves stay in a buffer the
 * parent never maps, so pictures are judged by their hashes alone.
 */
#include "ConfinedPlayback.h"

#include "MpvOptions.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>
#include <string_view>

#include <fcntl.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zentavi::testing {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr std::size_t kStride = kWidth * 4;
// 1280 bytes a row times 240 rows, 307200 in all. The buffer's size, the mapping and the hash all
// rely on this number.
constexpr std::size_t kFrameBytes = kStride * kHeight;

// The decoder's sound goes as raw PCM into a pipe here (libmpv's own writer, no SDL), in the
// decoder's format; everything else is the decoder's own options.
constexpr std::pair<const char *, const char *> kPcmSound[] = {
    {"ao", "pcm"},
    {"ao-pcm-waveheader", "no"},
    {"audio-format", "s16"},
    {"audio-samplerate", "48000"},
    {"audio-channels", "stereo"},
};

// The newline is what the parent splits the stream on, so every report must go through here.
void say(int fd, const std::string &line) {
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
}

// Serves only to tell pictures apart. It samples every 61st byte, and as 61 is odd the samples
// fall on all four bytes of a pixel in turn: offsets 0, 61, 122 and 183 are bytes 0, 1, 2 and 3 of
// theirs.
std::uint64_t hashOf(const unsigned char *pixels) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < kFrameBytes; i += 61)
        hash = (hash ^ pixels[i]) * 1099511628211ull;
    return hash;
}

// libmpv may call this from its own threads, where its API must not be used, so it only puts a
// byte into the pipe for the main loop. If the pipe is full the byte is dropped, which loses
// nothing, as the loop has a wake-up waiting already.
void wake(void *data) {
    (void)!::write(*static_cast<int *>(data), "x", 1);
}

// The child: confines itself, then plays until the parent ends it.
[[noreturn]] void decode(const std::string &address, const sandbox::DecoderSandboxOptions &options,
                         int pcmFd, int reportFd, int frameFd) {
    // Comes before libmpv is created, so the threads it starts later inherit the confinement.
    // Whatever could not be applied is only noted, and playback goes on.
    const std::string missing = sandbox::confineDecoder(options);
    if (!missing.empty())
        say(reportFd, "note confinement: " + missing);
    void *mapped = ::mmap(nullptr, kFrameBytes, PROT_READ | PROT_WRITE, MAP_SHARED, frameFd, 0);
    if (mapped == MAP_FAILED) {
        // Each failed step has its own exit code, which reaches the parent's notes as "exited 3"
        // and so on.
        say(reportFd, std::string("note mmap: ") + std::strerror(errno));
        ::_exit(3);
    }
    auto *pixels = static_cast<unsigned char *>(mapped);
    // libmpv keeps the address of the write end for its callbacks, so the array has to outlive
    // them. Non-blocking ends let the drain loop stop at an empty pipe and keep wake from ever
    // waiting.
    static int wakeFds[2];
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        ::_exit(4);

    mpv_handle *mpv = mpv_create();
    if (!mpv)
        ::_exit(5);
    for (const MpvOption &option : decoderMpvOptions(false))
        if (mpv_set_option_string(mpv, option.name, option.value) < 0)
            say(reportFd, std::string("note option ") + option.name);
    // Set after the decoder's own options, so these values win where both name the same one.
    for (const auto &[name, value] : kPcmSound)
        if (mpv_set_option_string(mpv, name, value) < 0)
            say(reportFd, std::string("note option ") + name);
    // Opening this path gives the pipe the child inherited, so the sound reaches the parent
    // without a real file. It must be set before mpv_initialize.
    const std::string pcmFile = "/proc/self/fd/" + std::to_string(pcmFd);
    mpv_set_option_string(mpv, "ao-pcm-file", pcmFile.c_str());
    if (mpv_initialize(mpv) < 0) {
        say(reportFd, "note mpv_initialize failed");
        ::_exit(6);
    }
    mpv_request_log_messages(mpv, "error");
    mpv_set_wakeup_callback(mpv, wake, &wakeFds[1]);
    mpv_render_param create[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context *render = nullptr;
    if (mpv_render_context_create(&render, mpv, create) < 0) {
        say(reportFd, "note no software render context");
        ::_exit(7);
    }
    // Both callbacks write to the same pipe, so one poll covers player events and new pictures.
    mpv_render_context_set_update_callback(render, wake, &wakeFds[1]);
    const char *load[] = {"loadfile", address.c_str(), nullptr};
    mpv_command(mpv, load);

    int size[2] = {kWidth, kHeight};
    std::size_t stride = kStride;
    // Four bytes a pixel, which is what kStride assumes.
    char format[] = "bgr0";
    mpv_render_param frame[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                {MPV_RENDER_PARAM_SW_FORMAT, format},
                                {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                {MPV_RENDER_PARAM_SW_POINTER, pixels},
                                {MPV_RENDER_PARAM_INVALID, nullptr}};
    // Never ends by itself, not even at the end of the file. The parent's SIGKILL stops it.
    for (;;) {
        pollfd ready{wakeFds[0], POLLIN, 0};
        ::poll(&ready, 1, 1000);
        char drain[64];
        // Empties the pipe before looking at events and frames. The other way round, a wake-up
        // arriving in between would be thrown away and its work left until the next one or the
        // one-second timeout.
        while (::read(wakeFds[0], drain, sizeof drain) > 0) {
        }
        while (const mpv_event *event = mpv_wait_event(mpv, 0)) {
            // With a timeout of 0 an empty queue gives this event rather than null, so this is how
            // the loop ends.
            if (event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id == MPV_EVENT_LOG_MESSAGE) {
                const auto *message = static_cast<mpv_event_log_message *>(event->data);
                // The message may end in a newline of its own. The empty line that results matches
                // neither prefix and the parent ignores it.
                say(reportFd, std::string("note ") + message->prefix + ": " +
                                  std::string(message->text).substr(0, 200));
            } else if (event->event_id == MPV_EVENT_END_FILE) {
                const auto *end = static_cast<mpv_event_end_file *>(event->data);
                if (end->reason == MPV_END_FILE_REASON_ERROR)
                    say(reportFd, std::string("note end of file: ") + mpv_error_string(end->error));
            }
        }
        // An update callback does not always mean a new picture, so only this flag leads to
        // rendering and a frame line.
        if (mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME) {
            if (mpv_render_context_render(render, frame) >= 0)
                say(reportFd, "frame " + std::to_string(hashOf(pixels)));
        }
    }
}

// The monotonic clock keeps the time limit right when the system time is changed.
double now() {
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

} // namespace

PlaybackReport playConfined(const std::string &address,
                            const sandbox::DecoderSandboxOptions &options,
                            const PlaybackGoal &goal) {
    PlaybackReport report;
    int pcm[2];
    int lines[2];
    if (::pipe2(pcm, O_CLOEXEC) != 0 || ::pipe2(lines, O_CLOEXEC) != 0) {
        report.notes = "no pipes";
        return report;
    }
    // The frame buffer as the player hands it over: a memfd whose size is sealed.
    const int frameFd = ::memfd_create("frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The size is set before the seals, since F_SEAL_GROW would refuse the ftruncate. F_SEAL_SEAL
    // then fixes the set of seals.
    if (frameFd < 0 || ::ftruncate(frameFd, kFrameBytes) != 0 ||
        ::fcntl(frameFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        report.notes = "no frame buffer";
        return report;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pcm[0]);
        ::close(lines[0]);
        // Does not return, so the child never runs the parent's part below.
        decode(address, options, pcm[1], lines[1], frameFd);
    }
    ::close(pcm[1]);
    ::close(lines[1]);
    ::close(frameFd);

    std::set<std::string> hashes;
    std::string pending;
    const double giveUp = now() + goal.giveUpSeconds;
    bool pcmOpen = true;
    bool linesOpen = true;
    // Where frames are asked for, two different hashes are needed as well. With a goal of one
    // frame, a still picture repeated many times goes on until giveUp.
    while ((pcmOpen || linesOpen) && now() < giveUp &&
           !(report.frames >= goal.frames && report.pcmBytes >= goal.pcmBytes &&
             (goal.frames == 0 || hashes.size() >= 2))) {
        // poll skips an entry whose descriptor is -1. A pipe at its end would otherwise make it
        // return at once every time.
        pollfd ready[2] = {{pcmOpen ? pcm[0] : -1, POLLIN, 0},
                           {linesOpen ? lines[0] : -1, POLLIN, 0}};
        if (::poll(ready, 2, 500) <= 0)
            continue;
        char buffer[65536];
        // Any event counts, including a hang-up: the read then returns what is left, or 0, which
        // marks the pipe as closed.
        if (ready[0].revents) {
            const ssize_t n = ::read(pcm[0], buffer, sizeof buffer);
            if (n > 0)
                report.pcmBytes += n;
            else
                pcmOpen = false;
        }
        if (ready[1].revents) {
            const ssize_t n = ::read(lines[0], buffer, sizeof buffer);
            if (n <= 0) {
                linesOpen = false;
                continue;
            }
            // A read can stop in the middle of a line, so the rest waits here: "fra" and then "me
            // 12" with its newline still make one frame.
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line.starts_with("frame ")) {
                    ++report.frames;
                    hashes.insert(line.substr(6));
                } else if (line.starts_with("note ") && report.notes.size() < 4000) {
                    report.notes += line.substr(5) + "\n";
                }
            }
        }
    }
    report.distinctFrames = static_cast<int>(hashes.size());
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // SIGKILL is the parent's own doing and is not reported. A child that had already died keeps
    // its status until waitpid, so an earlier signal or exit code still shows here.
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        report.childSignal = WTERMSIG(status);
    else if (WIFEXITED(status))
        report.notes += "exited " + std::to_string(WEXITSTATUS(status)) + "\n";
    ::close(pcm[0]);
    ::close(lines[0]);
    return report;
}

} // namespace zentavi::testing
