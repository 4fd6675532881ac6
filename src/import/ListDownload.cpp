#include "ListDownload.h"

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

struct Transfer {
    std::string &body;
    std::size_t maxBytes;
    bool tooLarge = false;
    bool progressShown = false;
};

std::size_t keepBytes(char *data, std::size_t size, std::size_t count, void *user) {
    auto &transfer = *static_cast<Transfer *>(user);
    const std::size_t bytes = size * count;
    if (transfer.body.size() + bytes > transfer.maxBytes) {
        transfer.tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.body.append(data, bytes);
    return bytes;
}

std::string megabytes(curl_off_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

int showProgress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto &transfer = *static_cast<Transfer *>(user);
    if (now == 0 && !transfer.progressShown)
        return 0;
    transfer.progressShown = true;
    constexpr int width = 30;
    std::string bar;
    if (total > 0) {
        const int filled = static_cast<int>(width * std::min<double>(1.0, double(now) / total));
        bar = "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "] " +
              megabytes(now) + " of " + megabytes(total);
    } else {
        bar = megabytes(now);
    }
    std::fprintf(stderr, "\r  %s   ", bar.c_str());
    return 0;
}

std::string reason(CURLcode code, const char *details, const Transfer &transfer, CURL *curl) {
    if (transfer.tooLarge)
        return "list too large (more than " + std::to_string(transfer.maxBytes >> 20) + " MiB)";
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return "the server answered HTTP " + std::to_string(status);
    }
    std::string text = details[0] ? details : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (code == CURLE_OPERATION_TIMEDOUT)
        text = "timed out (" + text + ")";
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
    static std::once_flag initialized;
    std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Download download;
    CURL *curl = curl_easy_init();
    if (!curl) {
        download.error = "libcurl cannot start";
        return download;
    }
    Transfer transfer{download.body, settings.maxBytes};
    char details[CURL_ERROR_SIZE] = {};
    const std::string userAgent = std::string("zentavi-import/") + kVersion;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, details);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A list address leads to a list, never to a file, mail or other server on the machine.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // whatever this libcurl decodes
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stalledSeconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, settings.verifyCertificates ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, settings.verifyCertificates ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (settings.progress) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, showProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    }
    const CURLcode code = curl_easy_perform(curl);
    if (transfer.progressShown)
        std::fputc('\n', stderr);
    if (code != CURLE_OK) {
        download.error = reason(code, details, transfer, curl);
        download.body = {};
    }
    curl_easy_cleanup(curl);
    return download;
}

} // namespace zentavi::import
