// When the player switches deinterlacing on, and what it asks of libmpv to do so.

#include "Deinterlacing.h"

#include <gtest/gtest.h>

#include <functional>

namespace zentavi {
namespace {

using Changes = std::vector<PropertyChange>;

// The changes are built from the constants of Deinterlacing itself, so the sequences check which
// change is asked for and when, not the wording of the filter or decoder names.
const PropertyChange kFilterOn{"vf", Deinterlacing::kFilter};
const PropertyChange kFilterOff{"vf", ""};
const PropertyChange kCopyBack{"hwdec", Deinterlacing::kCopyBackHwdec};
const PropertyChange kZeroCopy{"hwdec", Deinterlacing::kZeroCopyHwdec};

// One event fed to the object, the property changes it must return, and what isOn() must say
// afterwards.
struct Step {
    std::function<Changes(Deinterlacing &)> input;
    Changes expected;
    bool on;
};

// The lambda keeps only the pointer, so the name must outlive the step; the cases pass string
// literals.
Step decoder(const char *name, Changes expected, bool on) {
    return {[name](Deinterlacing &d) { return d.decoderChanged(name); }, std::move(expected), on};
}
Step frame(bool interlaced, Changes expected, bool on) {
    return {[interlaced](Deinterlacing &d) { return d.frameInterlaced(interlaced); },
            std::move(expected), on};
}
// `on` is fixed at false: a new stream starts without the filter, whatever the last one needed.
Step nextStream(Changes expected) {
    return {[](Deinterlacing &d) { return d.streamLoading(); }, std::move(expected), false};
}

// In the zero-copy case the first interlaced frame only asks for copy-back, and isOn() stays
// false. The second asks for nothing, as the request is already out. The filter follows once the
// decoder reports vaapi-copy. In the last case that report comes after the stream has gone, and
// must not switch the filter on.
TEST(Deinterlacing, Sequences) {
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"progressive stream is left alone",
         {decoder("no", {}, false), frame(false, {}, false), nextStream({})}},
        {"software decoding: the first interlaced frame switches the filter on, for good",
         {decoder("no", {}, false), frame(true, {kFilterOn}, true),
          // The filter's frames are progressive; the stream stays deinterlaced.
          frame(false, {}, true), frame(true, {}, true), nextStream({kFilterOff}),
          frame(false, {}, false)}},
        {"copy-back hardware decoding takes the filter at once",
         {decoder("vaapi-copy", {}, false), frame(true, {kFilterOn}, true)}},
        {"zero-copy hardware decoding copies back first, then filters",
         {decoder("vaapi", {}, false), frame(true, {kCopyBack}, false), frame(true, {}, false),
          decoder("vaapi-copy", {kFilterOn}, true), nextStream({kFilterOff, kZeroCopy}),
          decoder("vaapi", {}, false), frame(false, {}, false)}},
        {"a decoder that falls back to software is filtered too",
         {decoder("nvdec", {}, false), frame(true, {kCopyBack}, false),
          decoder("no", {kFilterOn}, true)}},
        {"a stream that goes before the copy-back is given up",
         {decoder("vaapi", {}, false), frame(true, {kCopyBack}, false), nextStream({kZeroCopy}),
          decoder("vaapi-copy", {}, false)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, but one for all its steps: each step builds on the state
        // the earlier ones left.
        Deinterlacing deinterlacing;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            // The input must run before isOn() is asked. Changes are compared in order, so the
            // filter has to go before zero-copy decoding returns.
            EXPECT_EQ(c.steps[i].input(deinterlacing), c.steps[i].expected);
            EXPECT_EQ(deinterlacing.isOn(), c.steps[i].on);
        }
    }
}

} // namespace
} // namespace zentavi
