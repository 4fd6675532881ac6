// LD_PRELOAD shim for the desktop benchmark: keeps libmpv's subtitles on in the program, however
// it turns them off, so a stream's subtitle track is drawn as the mpv command line draws it.
//  - option and property writes that would hide subtitles (sid/sub=no, sub-visibility=no,
//    track-auto-selection=no) are made to keep them shown;
//  - once a file is loaded without a subtitle track selected, the first one is selected.
// The program itself is left as it is built: nothing in it knows of this.

#include <mpv/client.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

template <typename Function> Function real(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// What to write instead of "no" for the option name, or nullptr where that does not hide them.
const char *shownValue(const char *name) {
    if (!name)
        return nullptr;
    if (!std::strcmp(name, "sid") || !std::strcmp(name, "sub"))
        return "auto";
    if (!std::strcmp(name, "sub-visibility") || !std::strcmp(name, "track-auto-selection"))
        return "yes";
    return nullptr;
}

// The value a write of that format carries, as text (flags as yes/no).
const char *written(mpv_format format, void *data) {
    if (format == MPV_FORMAT_STRING)
        return data ? *static_cast<const char **>(data) : nullptr;
    return data && *static_cast<int *>(data) ? "yes" : "no";
}

// What a write of name with value should write instead, or nullptr to leave it alone (anything
// but "no"). Told on the error output.
const char *keptShown(const char *name, const char *value) {
    const char *shown = shownValue(name);
    if (!shown || !value || std::strcmp(value, "no"))
        return nullptr;
    std::fprintf(stderr, "subtitles-on: %s=no written as %s\n", name, shown);
    return shown;
}

// Same for a typed write: flags and strings only.
const char *keptShown(const char *name, mpv_format format, void *data) {
    if (format != MPV_FORMAT_STRING && format != MPV_FORMAT_FLAG)
        return nullptr;
    return keptShown(name, written(format, data));
}

void selectFirstSubtitleTrack(mpv_handle *handle) {
    static const auto get = real<char *(*)(mpv_handle *, const char *)>("mpv_get_property_string");
    static const auto set =
        real<int (*)(mpv_handle *, const char *, const char *)>("mpv_set_property_string");
    static const auto release = real<void (*)(void *)>("mpv_free");
    char *sid = get(handle, "sid");
    const bool none = !sid || !std::strcmp(sid, "no");
    if (sid)
        release(sid);
    if (none && set(handle, "sid", "1") >= 0)
        std::fprintf(stderr, "subtitles-on: sid=1 once loaded\n");
    set(handle, "sub-visibility", "yes");
}

} // namespace

extern "C" {

// The benchmark looks for this to know the shim is loaded.
__attribute__((visibility("default"))) int zentavi_bench_subtitles_on = 1;

// libmpv's own string setters call its typed ones through these same names: the replacements go
// straight to libmpv, never back through here.

__attribute__((visibility("default"))) int
mpv_set_option_string(mpv_handle *handle, const char *name, const char *value) {
    static const auto call =
        real<int (*)(mpv_handle *, const char *, const char *)>("mpv_set_option_string");
    if (const char *shown = keptShown(name, value))
        value = shown;
    return call(handle, name, value);
}

__attribute__((visibility("default"))) int
mpv_set_property_string(mpv_handle *handle, const char *name, const char *value) {
    static const auto call =
        real<int (*)(mpv_handle *, const char *, const char *)>("mpv_set_property_string");
    if (const char *shown = keptShown(name, value))
        value = shown;
    return call(handle, name, value);
}

__attribute__((visibility("default"))) int mpv_set_option(mpv_handle *handle, const char *name,
                                                          mpv_format format, void *data) {
    static const auto call =
        real<int (*)(mpv_handle *, const char *, mpv_format, void *)>("mpv_set_option");
    if (const char *shown = keptShown(name, format, data))
        return call(handle, name, MPV_FORMAT_STRING, &shown);
    return call(handle, name, format, data);
}

__attribute__((visibility("default"))) int mpv_set_property(mpv_handle *handle, const char *name,
                                                            mpv_format format, void *data) {
    static const auto call =
        real<int (*)(mpv_handle *, const char *, mpv_format, void *)>("mpv_set_property");
    if (const char *shown = keptShown(name, format, data))
        return call(handle, name, MPV_FORMAT_STRING, &shown);
    return call(handle, name, format, data);
}

__attribute__((visibility("default"))) int mpv_set_property_async(mpv_handle *handle,
                                                                  uint64_t reply, const char *name,
                                                                  mpv_format format, void *data) {
    static const auto call =
        real<int (*)(mpv_handle *, uint64_t, const char *, mpv_format, void *)>(
            "mpv_set_property_async");
    if (const char *shown = keptShown(name, format, data))
        return call(handle, reply, name, MPV_FORMAT_STRING, &shown);
    return call(handle, reply, name, format, data);
}

__attribute__((visibility("default"))) mpv_event *mpv_wait_event(mpv_handle *handle,
                                                                 double timeout) {
    static const auto call = real<mpv_event *(*)(mpv_handle *, double)>("mpv_wait_event");
    mpv_event *event = call(handle, timeout);
    // Per-file options (loadfile's) may still have turned them off.
    if (event && event->event_id == MPV_EVENT_FILE_LOADED)
        selectFirstSubtitleTrack(handle);
    return event;
}
}
