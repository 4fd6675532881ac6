#pragma once
// openbox on the benchmark's X server, for minimizing and for a desktop's window placement and
// focus. Left alone when some window manager already runs there.

#include "Child.h"

namespace zentavi::bench {

class Openbox {
  public:
    // Throws std::runtime_error when openbox does not come up.
    Openbox();
    ~Openbox() = default;

  private:
    Child m_openbox;
};

} // namespace zentavi::bench
