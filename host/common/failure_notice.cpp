/*
 * Turns a failed run's error number, step and line into English text: the notice comes first, and
 * at most one line of advice follows, for a missing picture or an unavailable display mode. The
 * mode advice asks a Display built for the run's adapter, and the list of offered modes comes from
 * the same lookup, so the two agree. The lines are returned to the caller, not printed.
 */
#include "host/common/failure_notice.h"

#include "platform/base/errors.h"
#include "platform/base/text.h"

namespace hostio {

namespace {

// Numbers outside this table get the default phrase, so the notice stays a whole sentence for any
// error number.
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

const char* adapterLabel(platform::Adapter adapter) {
    using platform::Adapter;
    switch (adapter) {
    case Adapter::Vga:
        return "VGA";
    case Adapter::Ega:
        return "EGA";
    case Adapter::Cga:
        return "CGA";
    case Adapter::Hercules:
        return "Hercules";
    case Adapter::Olivetti:
        return "Olivetti";
    case Adapter::Mcga:
        return "MCGA";
    }
    // Reached only by a value that is none of the enumerators.
    return "emulated";
}

// The error numbers of a missing file and of a mode the adapter cannot set.
constexpr int fileNotFound = 53;

} // namespace

std::string offeredModes(platform::Adapter adapter) {
    const platform::Display display(adapter);
    std::string list;
    // Folds each unbroken run of modes into one item. With 1, 2 and 7 to 13 offered, the run at 1
    // ends at 2 and is written "1, 2", since a dash is kept for three or more; the run at 7 ends
    // at 13 and becomes "7-13".
    for (int mode = 1; mode <= 13; ++mode) {
        if (!display.findMode(mode))
            continue;
        int last = mode;
        while (last < 13 && display.findMode(last + 1))
            ++last;
        if (!list.empty())
            list += ", ";
        list += std::to_string(mode);
        if (last > mode + 1)
            list += "-" + std::to_string(last);
        else if (last == mode + 1)
            list += ", " + std::to_string(last);
        // The loop's own increment then moves past the run just written.
        mode = last;
    }
    return list;
}

std::vector<std::string> failureNotices(const ProgramFailure& failure,
                                        const FailureContext& context) {
    std::vector<std::string> lines{failureNotice(failure.errorNumber, failure.reportLine)};
    // Both parts matter: error 53 from another step gets no advice about the picture.
    if (failure.step == ProgramFailure::Step::PictureOpen && failure.errorNumber == fileNotFound) {
        const std::string where = context.directory.empty() ? std::string("the current folder")
                                                            : context.directory.string();
        lines.push_back("there is no picture file PELUNDO3.BSV in " + where +
                        ": name the picture to play (pelundo3 PICTURE), or make the file with "
                        "pelundo3-import PICTURE --mode N");
    }
    // A mode switch that fails although the adapter has the mode gets the notice alone.
    if (failure.step == ProgramFailure::Step::ModeSwitch &&
        !platform::Display(context.adapter).findMode(failure.modeNumber)) {
        const std::string adapter = adapterLabel(context.adapter);
        lines.push_back("the " + adapter + " adapter has no mode " +
                        std::to_string(failure.modeNumber) + "; it offers modes " +
                        offeredModes(context.adapter) + " (another adapter: --adapter NAME)");
    }
    return lines;
}

std::string failureNotice(int errorNumber, int reportLine) {
    return "the program ended on failure report " + std::to_string(errorNumber) + ", " +
           englishMeaning(errorNumber) + " (" +
           platform::cp437ToUtf8(platform::errorMessage(errorNumber)) + "), at line " +
           std::to_string(reportLine);
}

} // namespace hostio
