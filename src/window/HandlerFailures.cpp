/*
 * Runs an action and stops whatever it throws, reporting or dropping it as the caller chose.
 */
#include "HandlerFailures.h"

#include <QString>
#include <exception>

#include "ErrorReportingApplication.h"

namespace zentavi {

// The report itself must not throw: an exception leaving a catch block here would meet noexcept
// and end the process.
void runHandler(OnFailure onFailure, const std::function<void()> &action) noexcept {
    try {
        action();
    } catch (const std::exception &error) {
        if (onFailure == OnFailure::Report)
            ErrorReportingApplication::report(QString::fromUtf8(error.what()));
    } catch (...) {
        if (onFailure == OnFailure::Report)
            ErrorReportingApplication::report(QStringLiteral("Unknown error"));
    }
}

} // namespace zentavi
