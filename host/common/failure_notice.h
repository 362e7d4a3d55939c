#pragma once
// The English line on standard error that tells a user the program ended on a failure report
// (the report itself is the program's, in Italian, on the emulated screen).

#include <string>

namespace hostio {

// "the program ended on failure report 53, file not found (File non trovato), at line 0".
std::string failureNotice(int errorNumber, int reportLine);

} // namespace hostio
