#pragma once
// Raised when the player control cannot be created on this machine (no libmpv core, no
// OpenGL); its text says why, for the program to show before it gives up.

#include <stdexcept>

namespace zentavi {

class PlayerUnavailableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace zentavi
