/*
 * Defines a function with the name and signature of libmpv's mpv_render_context_create, notes
 * which display parameters the caller passed, and forwards the call unchanged. Tests read the
 * latest note through renderContextRecord().
 */
#include "RenderContextSpy.h"

#include <mpv/render.h>

#include <dlfcn.h>

namespace zentavi::testing {

namespace {
RenderContextRecord record;
} // namespace

const RenderContextRecord &renderContextRecord() {
    return record;
}

} // namespace zentavi::testing

// Takes the place of libmpv's own for the player linked into this program, then calls it.
extern "C" int mpv_render_context_create(mpv_render_context **context, mpv_handle *mpv,
                                         mpv_render_param *params) {
    using Create = int (*)(mpv_render_context **, mpv_handle *, mpv_render_param *);
    // RTLD_NEXT looks past this definition to the next one in the search order; calling the name
    // directly would recurse. The lookup runs once.
    static const auto real =
        reinterpret_cast<Create>(dlsym(RTLD_NEXT, "mpv_render_context_create"));
    // Starts blank so that display flags from an earlier call do not linger; only the count
    // carries over.
    zentavi::testing::RenderContextRecord seen;
    seen.created = zentavi::testing::record.created + 1;
    for (const mpv_render_param *param = params; param->type != MPV_RENDER_PARAM_INVALID; ++param) {
        if (param->type == MPV_RENDER_PARAM_X11_DISPLAY) {
            seen.x11DisplayGiven = true;
            seen.x11Display = param->data;
        } else if (param->type == MPV_RENDER_PARAM_WL_DISPLAY) {
            seen.waylandDisplayGiven = true;
        }
    }
    zentavi::testing::record = seen;
    return real(context, mpv, params);
}
