// Runs the player tests in a QApplication on the real X server (Xvfb in CI).
// --shared-gl-contexts sets Qt::AA_ShareOpenGLContexts first, as a program may.

#include <gtest/gtest.h>

#include <QApplication>

#include "CoreReaper.h"

#include <chrono>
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

    if (sharedContexts)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv's requirement, after Qt set the locale
    const int result = RUN_ALL_TESTS();
    // Cores stuck in a hung name lookup end in the background; do not wait a minute for them.
    if (!zentavi::waitForRetiredCores(std::chrono::seconds(3)))
        std::_Exit(result);
    return result;
}
