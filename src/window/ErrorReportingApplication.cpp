/*
 * Sends exceptions that leave an event handler to a replaceable report function and lets the event
 * loop go on. notify() delivers through runHandler(), which calls report() on a failure; report()
 * finishes the text and passes it to gReporter.
 */
#include "ErrorReportingApplication.h"

#include <QMessageBox>

#include "HandlerFailures.h"

namespace zentavi {

namespace {
void showMessageBox(const QString &text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok);
    box.exec();
}
ErrorReportingApplication::Reporter gReporter = &showMessageBox;
} // namespace

ErrorReportingApplication::ErrorReportingApplication(int &argc, char **argv)
    : QApplication(argc, argv) {}

bool ErrorReportingApplication::notify(QObject *receiver, QEvent *event) {
    // Stays true when the handler throws, because the assignment below is then never reached.
    bool handled = true;
    runHandler(OnFailure::Report, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

QString ErrorReportingApplication::reportText(const QString &message) {
    QString text = message.trimmed();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

void ErrorReportingApplication::setReporter(Reporter reporter) {
    // A null reporter brings the message box back, so gReporter can be called without a check.
    gReporter = reporter ? reporter : &showMessageBox;
}

void ErrorReportingApplication::report(const QString &message) {
    gReporter(reportText(message));
}

} // namespace zentavi
