#include "ErrorReportingApplication.h"

#include <QMessageBox>
#include <exception>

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
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showReport(QString::fromUtf8(error.what()));
    } catch (...) {
        showReport(QStringLiteral("Unknown error"));
    }
    return true;
}

QString ErrorReportingApplication::reportText(const QString &message) {
    QString text = message.trimmed();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

void ErrorReportingApplication::setReporter(Reporter reporter) {
    gReporter = reporter ? reporter : &showMessageBox;
}

void ErrorReportingApplication::showReport(const QString &message) {
    gReporter(reportText(message));
}

} // namespace zentavi
