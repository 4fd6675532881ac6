#pragma once
// The window's one error policy. A handler's failure either ends it without a word (Play, Stop,
// loading a channel list) or goes to the application's default error report, and the program
// carries on. Either way it stops here: no exception passes through Qt's signal and event code.

#include <functional>

namespace zentavi {

enum class OnFailure { Drop, Report };

void runHandler(OnFailure onFailure, const std::function<void()> &action) noexcept;

} // namespace zentavi
