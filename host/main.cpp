// pelundo3: the program on the emulated PC, in a window (the default on a desktop) or headless.

#include "host/common/command_line.h"
#include "host/common/key_script.h"
#include "host/common/key_script_file.h"
#include "host/common/output_rules.h"
#include "host/common/run_program.h"
#include "host/common/standard_output.h"
#include "host/headless/headless_host.h"
#include "util/interruption.h"
#ifdef PELUNDO3_HAVE_SDL
#include "host/sdl/sdl_host_entry.h"
#endif

#include <iostream>

namespace {

int hostFailure(const std::string& message) {
    std::cerr << "pelundo3: " << message << '\n';
    return 2;
}

// Returns the exit status: 0 or the program's own, 1 when an output failed, 2 when the host could
// not go on. An interrupted run does not return but ends by its signal.
int runHeadless(const hostio::CommandLine& options) {
    hostio::KeyScript keys;
    std::string error;
    if (options.keysPath && !hostio::readKeyScript(*options.keysPath, keys, error))
        return hostFailure(error);
    hostio::HeadlessOutputs outputs;
    // Assigns only the base part, so the transcript and progress members keep their own values and
    // are set next.
    static_cast<hostio::RecordingOutputs&>(outputs) = hostio::recordingOutputs(options);
    outputs.transcript = &std::cout;
    outputs.progress = hostio::standardErrorIsTerminal();
    // An output named "-" takes standard output: the transcript is left out then.
    for (const hostio::NamedOutput& output : hostio::namedOutputs(options))
        if (output.path == "-")
            outputs.transcript = nullptr;
    hostio::catchInterruptions();
    try {
        // Declared outside the inner try because the run gets a pointer to it.
        const std::optional<hostio::NamedPicture> picture = hostio::namedPictureOf(options);
        // Constructing the host opens the outputs, so a HostFailure from here goes to the outer
        // handler and there is no run to finish.
        hostio::HeadlessHost host(std::move(keys), outputs, options.answers);
        int status = 0;
        try {
            status = hostio::runProgramOn(host, options, picture ? &*picture : nullptr);
        } catch (const hostio::Interrupted& interrupted) {
            // What was played so far is kept in every output, then the signal ends the process.
            host.finish();
            // finish() flushes only a transcript stream, so std::cout is flushed here too before
            // the signal ends the process.
            std::cout.flush();
            hostio::endBySignal(interrupted.signalNumber);
        }
        if (!host.finish())
            status = 1; // an output was abandoned; its warning has been given
        // Catches a signal noted without being thrown, such as the SIGPIPE that finish() notes
        // when its flush finds the reader gone.
        if (int signalNumber = hostio::pendingInterruption())
            hostio::endBySignal(signalNumber);
        if (auto failure = hostio::standardOutputFailure()) {
            std::cerr << "pelundo3: " << *failure << '\n';
            status = 1;
        }
        return status;
    } catch (const hostio::Interrupted& interrupted) {
        std::cout.flush();
        hostio::endBySignal(interrupted.signalNumber);
    } catch (const hostio::HostFailure& failure) {
        // The host is already destroyed by unwinding here; text still buffered goes out ahead of
        // the error line.
        std::cout.flush();
        return hostFailure(failure.message);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before any input or output on the standard streams.
    std::ios::sync_with_stdio(false);
    hostio::guardClosedStandardOutput();
    hostio::CommandLine options;
    // Tests whether a status was given, not its value, so a status of 0 also ends the program
    // here.
    if (auto status =
            hostio::parseCommandLine({argv + 1, argv + argc}, options, std::cout, std::cerr))
        return *status;
    if (auto refused = hostio::checkOutputNames(options))
        return hostFailure(*refused);
    if (options.headless)
        return runHeadless(options);
#ifdef PELUNDO3_HAVE_SDL
    if (hostio::sdlDisplayAvailable())
        return hostio::runSdlHost(options);
#endif
    return hostFailure("no display to open a window on; run it without one with --headless "
                       "(e.g. pelundo3 --headless --answers 13,0,ASLRRS PICTURE)");
}
