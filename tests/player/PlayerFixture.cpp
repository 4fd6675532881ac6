/*
 * Puts a real player control into a shown panel and gives tests the means to wait for it and to
 * judge what it draws and uses. One station serves a whole suite, while the panel, the player and
 * the recorded states are made anew for each test. The waiting helpers run the Qt event loop
 * through waitFor(), which is also how the player's signals get to fill the states and answer
 * property queries. Pictures are judged by sampling grabbed images. Resource checks need
 * watchResources() before expectResourcesBounded().
 */
#include "PlayerFixture.h"

#include "MpvPlayback.h"

#include "MpvVideoWidget.h"

#include <optional>

#include <QColor>
#include <QScreen>
#include <QTest>

#include <mpv/client.h>

namespace zentavi::testing {

StreamTestServer *PlayerFixture::station = nullptr;

// Runs once per suite, so the station outlives the single test and tests that look at its
// connections do best with paths of their own.
void PlayerFixture::SetUpTestSuite() {
    station = new StreamTestServer;
}

void PlayerFixture::TearDownTestSuite() {
    delete station;
    station = nullptr;
}

void PlayerFixture::SetUp() {
    // As in the main window: the panel's client area is 534 x 310 and clips the control's strip.
    panel = std::make_unique<QWidget>();
    panel->setFixedSize(534, 310);
    panel->setPalette(QPalette(Qt::black));
    panel->setAutoFillBackground(true);
    panel->move(40, 40);

    player = MpvPlayerControl::create();
    player->widget()->setParent(panel.get());
    // The control is 355 high in a panel of 310, so its lowest 45 rows are cut off.
    player->widget()->setGeometry(0, 0, 534, 355);
    // Connected before a test can set an address, so the record starts with the first change the
    // test causes.
    QObject::connect(player.get(), &MpvPlayerControl::playStateChanged,
                     [this](int state) { states.push_back(state); });

    // This machine has no sound card; a null output still decodes the audio.
    mpv_set_property_string(player->soundHandle(), "ao", "null");

    panel->show();
    // Grabs from the screen need a window that is really there. A fatal failure in SetUp() keeps
    // the test's body from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
}

void PlayerFixture::TearDown() {
    // The watch ends first, so it doesn't measure the teardown. The player goes before the panel
    // because its widget is the panel's child, and a QWidget deletes its children with itself.
    resources.reset();
    player.reset();
    panel.reset();
}

bool PlayerFixture::waitFor(const std::function<bool()> &condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Looks at the current state only: it returns at once if the state already holds, and can miss one
// that comes and goes between two checks. sawState() searches the record instead.
bool PlayerFixture::waitForState(int state, int timeoutMs) {
    return waitFor([&] { return player->playState() == state; }, timeoutMs);
}

bool PlayerFixture::sawState(int state) const {
    return std::find(states.begin(), states.end(), state) != states.end();
}

QImage PlayerFixture::picture() const {
    return player->videoWidget()->grabFramebuffer();
}

QImage PlayerFixture::pictureOnScreen() const {
    const QWidget *video = player->videoWidget();
    const QPoint topLeft = video->mapToGlobal(QPoint(0, 0));
    // Window 0 stands for the whole screen, hence the global coordinates. Whatever lies over the
    // picture is grabbed with it.
    return video->screen()
        ->grabWindow(0, topLeft.x(), topLeft.y(), video->width(), video->height())
        .toImage();
}

bool PlayerFixture::showsTestPicture(const QImage &image) {
    // The 320 x 240 picture is drawn at its own size in the middle: look at its inner part.
    const QSize inner(200, 150);
    // Covers a null image as well, whose width and height are 0.
    if (image.width() < inner.width() || image.height() < inner.height())
        return false;
    const QRect area(
        QPoint((image.width() - inner.width()) / 2, (image.height() - inner.height()) / 2), inner);
    int samples = 0;
    int lit = 0;
    int vivid = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            const QColor colour = image.pixelColor(x, y);
            ++samples;
            lit += colour.value() > 60;
            vivid += colour.hsvSaturation() > 120 && colour.value() > 60;
        }
    }
    // More than half the samples must be lit and more than a quarter strongly coloured too, so a
    // bright grey or white area fails. The 200 x 150 part gives 67 x 50 = 3350 samples: at least
    // 1676 lit and 838 vivid.
    return lit * 2 > samples && vivid * 4 > samples;
}

bool PlayerFixture::pictureMoves() {
    const QImage before = picture();
    return waitFor(
        [&] {
            const QImage now = picture();
            // A new size counts as a change, and returning here keeps the reads from the earlier
            // image within its bounds.
            if (now.size() != before.size())
                return true;
            int changed = 0;
            for (int y = 0; y < now.height(); y += 4)
                for (int x = 0; x < now.width(); x += 4)
                    changed += now.pixel(x, y) != before.pixel(x, y);
            // Each grab is compared with the first one, so slow changes add up. An image of 534 x
            // 310 gives 134 x 78 = 10452 samples, of which 51 must differ.
            return changed > 50;
        },
        10000);
}

QString PlayerFixture::address(const char *shortForm) {
    const QString form = QString::fromUtf8(shortForm);
    if (form == QLatin1String("refused"))
        return StreamTestServer::refusedUrl();
    // The prefix is six characters long: "media:clip.mp4" asks for "clip.mp4".
    if (form.startsWith(QLatin1String("media:")))
        return StreamTestServer::mediaFile(form.mid(6));
    return station->url(form);
}

void PlayerFixture::watchResources(const ResourceBounds &chosen) {
    bounds = chosen;
    resources.reset();
    // The watch's limit lies 1.5 GiB above the bound, 2.5 + 1.5 = 4 GiB by default, so a run just
    // past the bound can still report its failure.
    resources = std::make_unique<ProcessWatch>(bounds.growthBytes + (qint64(3) << 29));
}

bool PlayerFixture::resourcesExceeded() const {
    // False while nothing is watched.
    return resources && resources->exceeded(bounds.growthBytes, bounds.descriptors);
}

void PlayerFixture::expectResourcesBounded() {
    ASSERT_TRUE(resources) << "watchResources() first";
    RecordProperty("peak_rss_growth_mib", static_cast<int>(resources->peakGrowthBytes() >> 20));
    RecordProperty("peak_descriptor_growth", resources->peakDescriptorGrowth());
    EXPECT_LT(resources->peakGrowthBytes(), bounds.growthBytes)
        << "peak resident memory " << (resources->peakGrowthBytes() >> 20)
        << " MiB above the start";
    EXPECT_LT(resources->peakDescriptorGrowth(), bounds.descriptors)
        << "descriptors open above the start";
    for (const auto &[protocol, port] : resources->wildcardSockets())
        EXPECT_TRUE(bounds.wildcardPorts.count(port))
            << protocol.toStdString() << " socket bound to the wildcard address on port " << port;
}

QString PlayerFixture::mpvProperty(const char *name) const {
    MpvPlayback *playback = player->playback();
    std::optional<QString> answer;
    quint64 asked = 0;
    QObject waiting;
    // Connected before asking, so the answer can't be missed, and answers to other requests are
    // ignored by number. The waiting object ends the connection on return, before the locals that
    // the lambda writes to are gone.
    QObject::connect(playback, &MpvPlayback::decoderProperty, &waiting,
                     [&](quint64 request, const QString &text) {
                         if (request == asked)
                             answer = text;
                     });
    asked = playback->queryDecoderProperty(QString::fromLatin1(name));
    // A request number of 0 and a wait of over five seconds both give an empty string.
    if (asked == 0 || !waitFor([&] { return answer.has_value(); }, 5000))
        return {};
    return *answer;
}

void PlayerFixture::playSoundInto(const QString &serverAddress) {
    // The address is set before the output is switched from null to pulse, so it is in place when
    // that output starts.
    mpv_set_property_string(player->soundHandle(), "pulse-host",
                            serverAddress.toUtf8().constData());
    mpv_set_property_string(player->soundHandle(), "ao", "pulse");
}

QString PlayerFixture::soundProperty(const char *name) const {
    char *value = mpv_get_property_string(player->soundHandle(), name);
    const QString text = value ? QString::fromUtf8(value) : QString();
    // The string belongs to libmpv's allocator and is released only after its text has been
    // copied.
    mpv_free(value);
    return text;
}

} // namespace zentavi::testing
