#pragma once
// What the player handed libmpv when it last created a render context: this test program
// stands between the player and libmpv's mpv_render_context_create.

namespace zentavi::testing {

struct RenderContextRecord {
    int created = 0;
    bool x11DisplayGiven = false;
    void *x11Display = nullptr;
    bool waylandDisplayGiven = false;
};

const RenderContextRecord &renderContextRecord();

} // namespace zentavi::testing
