// The program's entry: the application object, its title, the main window with the real player.

#include <QMessageBox>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "ChineseFonts.h"
#include "Confinement.h"
#include "DecoderSupply.h"
#include "ErrorReportingApplication.h"
#include "ForkServer.h"
#include "GuideService.h"
#include "ListFolders.h"
#include "MpvPlayerControl.h"
#include "PictureRenderer.h"
#include "PlatformChoice.h"
#include "Version.h"
#include "unt_frmMain.h"

int main(int argc, char **argv) {
    // Where the lists are, worked out once: confinement lets the program read there and the
    // window reads there, the user's own first when installed.
    const zentavi::ListFolders listFolders = zentavi::thisProgramsListFolders();
    // First, while the process has one thread: everything started later inherits it.
    zentavi::confinement::confineProgram(TfrmMain::volumeControlProgram().toStdString(),
                                         listFolders.program, listFolders.user);
    // Decoders are forked from a server made now, while the program still has one thread and
    // inside its confinement: they start meanwhile, beside the window.
    zentavi::setProgramForkServer(zentavi::decoder::startForkServer());
    // On X11, Qt's EGL integration where the system has one (Qt falls back to GLX): VA-API's
    // zero-copy hardware decoding hands its frames to the picture only through EGL.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
    const bool platformRequested = zentavi::requestPlatform();
    zentavi::ErrorReportingApplication app(argc, argv);
    if (platformRequested)
        qunsetenv("QT_QPA_PLATFORM");
    // libmpv parses numbers with the C locale; set after the application object set its own.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("zentavi"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zentavi"));
    QApplication::setApplicationVersion(QString::fromLatin1(zentavi::kVersion));
    // Ties the window to the installed menu entry (and its icon) on the desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZENTAVI_APP_ID));
    zentavi::installFontSubstitutions();

    // The guide's reader is a child of the fork server too; the service outlives the window.
    zentavi::GuideService guide([](int channel) {
        return zentavi::decoder::requestGuideReader(zentavi::programForkServer(), channel);
    });
    std::unique_ptr<TfrmMain> window;
    try {
        window = std::make_unique<TfrmMain>(zentavi::MpvPlayerControl::create(), listFolders);
    } catch (const std::exception &error) {
        const QString text = zentavi::ErrorReportingApplication::reportText(
            QStringLiteral("Zentavi cannot start: ") + QString::fromUtf8(error.what()));
        std::fprintf(stderr, "%s\n", qPrintable(text));
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), text);
        return 1;
    }
    window->show();
    window->setGuide(&guide);
    const int exitCode = app.exec();
    window.reset(); // the window takes the player down with it; its decoders leave at once
    // The render thread ends after the picture's last frame; the program does not end under it.
    if (!zentavi::PictureRenderer::waitForRenderThreads(500)) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
