#pragma once
// A failure of the host, not of the program: reported as "pelundo3: <message>", exit 2.

#include <string>

namespace hostio {

struct HostFailure {
    std::string message;
};

} // namespace hostio
