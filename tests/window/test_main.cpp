#include <gtest/gtest.h>

#include "ChineseFonts.h"
#include "ErrorReportingApplication.h"

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    zentavi::ErrorReportingApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Zentavi"));
    zentavi::installFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
