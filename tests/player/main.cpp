// Runs the player tests in a QApplication on the real X server (Xvfb in CI).
// --shared-gl-contexts sets Qt::AA_ShareOpenGLContexts first, as a program may.

#include <gtest/gtest.h>

#include <QApplication>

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

    if (sharedContexts)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv's requirement, after Qt set the locale
    return RUN_ALL_TESTS();
}
