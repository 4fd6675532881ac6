// Runs the player tests in a QApplication on the real X server (Xvfb in CI).
// --shared-gl-contexts sets Qt::AA_ShareOpenGLContexts first, as a program may.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "StreamTestServer.h"

#include "DecoderSupply.h"
#include "ForkServer.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    bool sharedContexts = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shared-gl-contexts") == 0) {
            sharedContexts = true;
            std::memmove(argv + i, argv + i + 1, (argc - i) * sizeof(char *));
            --argc;
            break;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    // As the program does: decoders are forked from a server made while there is one thread.
    zentavi::setProgramForkServer(zentavi::decoder::startForkServer());

    // The test media are the user's Videos: local-file channels play only from media folders.
    QTemporaryDir config;
    QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
    if (config.isValid() && dirs.open(QIODevice::WriteOnly)) {
        const QString media =
            QFileInfo(zentavi::testing::StreamTestServer::mediaFile(QStringLiteral("x")))
                .absolutePath();
        dirs.write("XDG_VIDEOS_DIR=\"" + media.toUtf8() + "\"\n");
        dirs.close();
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    }
    if (sharedContexts)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv's requirement, after Qt set the locale
    return RUN_ALL_TESTS();
}
