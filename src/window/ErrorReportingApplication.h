#pragma once
// The application object with the default error report: a message box captioned with the
// application's title, showing the error text with an error icon; the program carries on. The
// window's handlers hand their failures to it (HandlerFailures.h); an exception that escapes
// any other event handler comes to it too, instead of Qt terminating the process.

#include <QApplication>
#include <QString>

namespace zentavi {

class ErrorReportingApplication : public QApplication {
  public:
    ErrorReportingApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the report of a failure.
    static void report(const QString &message);

    // The text as the report shows it: a full stop added when it lacks one.
    static QString reportText(const QString &message);

    // Tests may replace the report to see what would have been shown.
    using Reporter = void (*)(const QString &text);
    static void setReporter(Reporter reporter);
};

} // namespace zentavi
