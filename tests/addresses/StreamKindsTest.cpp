// The stream kinds table against the places that read it: a list may name exactly the schemes
// the table lists, and what opens each is let through where it is opened.

#include "StreamKinds.h"
#include "AddressPolicy.h"

#include <gtest/gtest.h>

#include <string>

namespace zentavi {
namespace {

TEST(StreamKinds, AListNamesOnlyListedSchemesAndEachPlaysThroughTheWhitelists) {
    for (const StreamKind &kind : streamKinds()) {
        SCOPED_TRACE(std::string(kind.name));
        const AddressVerdict verdict = classifyAddress(std::string(kind.name) + "://h/a.ts");
        // A backup's '#' goes before a listed scheme only.
        EXPECT_EQ(isKnownScheme(kind.name), !kind.listOpener.empty());
        if (kind.listOpener.empty()) {
            // FFmpeg's inner protocols and formats: never from a list.
            EXPECT_EQ(verdict.kind, AddressKind::Refused);
        } else if (kind.listOpener == "fdclose") {
            // A local file, which the player opens and hands over.
            EXPECT_EQ(classifyAddress(std::string(kind.name) + ":///srv/tv/a.ts").kind,
                      AddressKind::LocalFile);
        } else {
            EXPECT_EQ(verdict.kind, AddressKind::Network) << verdict.reason;
            const StreamKind *opener = streamKind(kind.listOpener);
            ASSERT_NE(opener, nullptr);
            EXPECT_TRUE(opener->streamLayer == Whitelist::Yes || opener->format)
                << kind.listOpener << " opens it but is let through nowhere";
        }
    }
}

} // namespace
} // namespace zentavi
