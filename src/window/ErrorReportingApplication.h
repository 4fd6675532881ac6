#pragma once
// The application object. An exception that escapes an event handler is shown in a message box
// and the program carries on, instead of Qt terminating the process.

#include <QApplication>
#include <QString>

namespace zentavi {

class ErrorReportingApplication : public QApplication {
  public:
    ErrorReportingApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The text as the report shows it: a full stop added when it lacks one.
    static QString reportText(const QString &message);

    // Shows the report; tests may replace it to see what would have been shown.
    using Reporter = void (*)(const QString &text);
    static void setReporter(Reporter reporter);

  private:
    static void showReport(const QString &message);
};

} // namespace zentavi
