#include <gtest/gtest.h>

#include <clocale>

#include "ChineseFonts.h"
#include "ErrorReportingApplication.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    zentavi::ErrorReportingApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv's requirement, for the tests with the real player
    QApplication::setApplicationDisplayName(QStringLiteral("Zentavi"));
    zentavi::installFontSubstitutions();
    return RUN_ALL_TESTS();
}
