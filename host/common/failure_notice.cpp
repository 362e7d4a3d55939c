#include "host/common/failure_notice.h"

#include "platform/base/errors.h"
#include "platform/base/text.h"

namespace hostio {

namespace {

const char* englishMeaning(int errorNumber) {
    switch (errorNumber) {
    case 5:
        return "illegal function call";
    case 6:
        return "overflow";
    case 7:
        return "out of memory";
    case 53:
        return "file not found";
    case 54:
        return "bad file mode";
    case 61:
        return "disk full";
    case 67:
        return "too many files";
    case 70:
        return "permission denied";
    case 75:
        return "path/file access error";
    case 76:
        return "path not found";
    default:
        return "an error without a message of its own";
    }
}

} // namespace

std::string failureNotice(int errorNumber, int reportLine) {
    return "the program ended on failure report " + std::to_string(errorNumber) + ", " +
           englishMeaning(errorNumber) + " (" +
           platform::cp437ToUtf8(platform::errorMessage(errorNumber)) + "), at line " +
           std::to_string(reportLine);
}

} // namespace hostio
