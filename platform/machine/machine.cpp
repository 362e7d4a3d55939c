/*
 * Holds the one machine and resets its parts in place through its references, so the part
 * accessors see the same fresh state.
 */
#include "platform/machine/machine.h"

namespace platform {

Machine& machine() {
    static Machine theMachine;
    return theMachine;
}

void Machine::reset(const MachineConfig& config) {
    resetDisplay(config.adapter);
    keyboard.clear();
    speaker.reset();
    // Must precede setCurrentDirectory, which writes into this same state.
    files = FileState{};
    setCurrentDirectory(config.directory.empty() ? std::filesystem::current_path()
                                                 : config.directory);
    if (config.suppliedFile) {
        // Copied so that the lambda outlives config; the display mode is read at each call.
        std::function<std::vector<std::uint8_t>(int)> bytes = config.suppliedFile->bytes;
        files.supplied = SuppliedFile{config.suppliedFile->dosName,
                                      [bytes] { return bytes(machine().display.info().mode); }};
    }
    errors = ErrorState{};
    console = ConsoleState{};
}

void resetMachine(const MachineConfig& config) {
    machine().reset(config);
}

} // namespace platform
