/*
 * Runs one http(s) transfer through libcurl and turns its outcome into either nothing or a
 * readable reason. downloadInto sets up the handle and blocks in curl_easy_perform, which calls
 * keepBytes for each piece of the body and watchProgress for the clock. Both callbacks share one
 * Transfer: before ending the download they set a flag in it, because libcurl's own code says only
 * that a callback stopped. reason reads those flags first, then the code. downloadList is the same
 * path with a reader that gathers the pieces in a string.
 */
#include "ListDownload.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

#include "Version.h"

namespace zentavi::import {

namespace {

constexpr long maxRedirects = 5;
constexpr long connectTimeoutSeconds = 15;
constexpr long stalledSeconds = 30; // no byte for this long ends the download

// Lives on the stack of downloadInto for one transfer. The sink and the settings are references,
// so both must outlive curl_easy_perform.
struct Transfer {
    const std::function<bool(std::string_view)> &sink;
    const DownloadSettings &settings;
    std::size_t received = 0;
    bool refused = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool tooLarge = false;
    bool tooLong = false;
    bool tooSlow = false;
    bool progressShown = false;
};

// Uses the largest unit that divides the time exactly, so nothing is rounded: 600000 ms gives "10
// min", 90000 ms gives "90 s" and 1500 ms stays "1500 ms". Zero fails both lower bounds and gives
// "0 ms".
std::string duration(std::chrono::milliseconds time) {
    using namespace std::chrono;
    if (time >= minutes(1) && time % minutes(1) == milliseconds(0))
        return std::to_string(duration_cast<minutes>(time).count()) + " min";
    if (time >= seconds(1) && time % seconds(1) == milliseconds(0))
        return std::to_string(duration_cast<seconds>(time).count()) + " s";
    return std::to_string(time.count()) + " ms";
}

std::size_t keepBytes(char *data, std::size_t size, std::size_t count, void *user) {
    auto &transfer = *static_cast<Transfer *>(user);
    const std::size_t bytes = size * count;
    // Checked before the sink is called, so the reader never gets a byte of the piece that crosses
    // the cap. A body of exactly maxBytes passes.
    if (transfer.received + bytes > transfer.settings.maxBytes) {
        transfer.tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.received += bytes;
    if (!transfer.sink(std::string_view(data, bytes))) {
        transfer.refused = true;
        // Returning anything but the piece's size makes libcurl end the transfer with a write
        // error; the flag set above is what tells a refusal from a list that is too large.
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

std::string megabytes(curl_off_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// Called about once a second, whether bytes come or not: a nonzero return ends the download.
int watchProgress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto &transfer = *static_cast<Transfer *>(user);
    const DownloadSettings &settings = transfer.settings;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - transfer.start);
    if (elapsed > settings.maxDuration) {
        transfer.tooLong = true;
        return 1;
    }
    // The average counts from the start, connecting included. With 1024 bytes/s, 40000 ms call for
    // 40960 bytes; fewer than that, once the grace is over, ends the download.
    const double expected = double(settings.minBytesPerSecond) * elapsed.count() / 1000.0;
    if (elapsed > settings.rateGrace && double(now) < expected) {
        transfer.tooSlow = true;
        return 1;
    }
    // Nothing is drawn before the first byte, so a failed connection leaves no empty bar behind.
    if (!settings.progress || (now == 0 && !transfer.progressShown))
        return 0;
    transfer.progressShown = true;
    constexpr int width = 30;
    std::string bar;
    if (total > 0) {
        // Half of a known total fills 15 of the 30 places. The cap at 1.0 keeps width - filled
        // from going negative, which as a string length would become enormous. A total of 0 means
        // the length is unknown, and only the amount is shown.
        const int filled = static_cast<int>(width * std::min<double>(1.0, double(now) / total));
        bar = "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "] " +
              megabytes(now) + " of " + megabytes(total);
    } else {
        bar = megabytes(now);
    }
    // The carriage return draws over the previous state, and the trailing blanks cover what a
    // longer text left there. downloadInto ends the line after the transfer.
    std::fprintf(stderr, "\r  %s   ", bar.c_str());
    return 0;
}

// Needs the handle still open, as it asks it for the HTTP status and the system error. The order
// matters: the flags explain a stop that the code alone would report as a plain write error or
// abort.
std::string reason(CURLcode code, const char *details, const Transfer &transfer, CURL *curl) {
    const DownloadSettings &settings = transfer.settings;
    if (transfer.refused)
        return "ended by its reader";
    if (transfer.tooLarge)
        return "list too large (more than " + std::to_string(settings.maxBytes >> 20) + " MiB)";
    // Connecting too long, stalling and running out of time share one libcurl code, so the elapsed
    // time decides. A stall after 40 s of an allowed 10 min falls through and becomes "timed out
    // (...)" below.
    if (transfer.tooLong || code == CURLE_OPERATION_TIMEDOUT)
        if (std::chrono::steady_clock::now() - transfer.start >= settings.maxDuration)
            return "gave up after " + duration(settings.maxDuration) +
                   ", the longest a download may take";
    if (transfer.tooSlow)
        return "too slow: " + std::to_string(transfer.received) + " bytes in over " +
               duration(settings.rateGrace) + ", under " +
               std::to_string(settings.minBytesPerSecond) + " bytes/s on average";
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return "the server answered HTTP " + std::to_string(status);
    }
    // The buffer stays empty when libcurl has no message of its own; the general text for the code
    // then stands in.
    std::string text = details[0] ? details : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (code == CURLE_OPERATION_TIMEDOUT)
        text = "timed out (" + text + ")";
    // Puts the system's reason for a failed connection, such as "Connection refused", in front of
    // libcurl's text.
    long systemError = 0;
    if (code == CURLE_COULDNT_CONNECT &&
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &systemError) == CURLE_OK && systemError != 0)
        text = std::string(std::strerror(static_cast<int>(systemError))) + " (" + text + ")";
    if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
        text += "; the server's certificate could not be verified (--insecure downloads "
                "without checking it)";
    return text;
}

} // namespace

Download downloadList(const std::string &address, const DownloadSettings &settings) {
    Download download;
    // This sink accepts everything, so "ended by its reader" cannot come from here.
    download.error = downloadInto(address, settings, [&](std::string_view bytes) {
        download.body.append(bytes);
        return true;
    });
    // Drops the part that came before the failure, so that half a list is not taken for a whole
    // one.
    if (download.error)
        download.body = {};
    return download;
}

std::optional<std::string> downloadInto(const std::string &address,
                                        const DownloadSettings &settings,
                                        const std::function<bool(std::string_view)> &sink) {
    // libcurl's global setup must come before the first handle and is wanted once per process;
    // call_once also makes other threads wait until it is done.
    static std::once_flag initialized;
    std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL *curl = curl_easy_init();
    if (!curl)
        return "libcurl cannot start";
    Transfer transfer{sink, settings};
    // libcurl writes into this buffer during the transfer, so it must live until reason has read
    // it.
    char details[CURL_ERROR_SIZE] = {};
    const std::string userAgent = std::string(settings.userAgentProduct) + "/" + kVersion;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, details);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A list address leads to a list, never to a file, mail or other server on the machine.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // whatever this libcurl decodes
    // Without this the page sent along with a 404 would reach the sink as if it were the list.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    // Under 1 byte/s for stalledSeconds counts as stalled.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stalledSeconds);
    // A second late: the progress check ends it first, with its reason.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(settings.maxDuration.count()) + 1000L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, settings.verifyCertificates ? 1L : 0L);
    // 2 demands that the certificate names the host asked for; it is switched together with the
    // check of the chain.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, settings.verifyCertificates ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // libcurl calls the progress function only with this at 0. It is needed even when no bar is
    // wanted, as the limits on time and rate are kept there.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = curl_easy_perform(curl);
    if (transfer.progressShown)
        std::fputc('\n', stderr);
    std::optional<std::string> error;
    // Must come before the cleanup, because reason still queries the handle.
    if (code != CURLE_OK)
        error = reason(code, details, transfer, curl);
    curl_easy_cleanup(curl);
    return error;
}

} // namespace zentavi::import
