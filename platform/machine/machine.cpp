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
    files = FileState{};
    setCurrentDirectory(config.directory.empty() ? std::filesystem::current_path()
                                                 : config.directory);
    errors = ErrorState{};
    console = ConsoleState{};
}

void resetMachine(const MachineConfig& config) {
    machine().reset(config);
}

} // namespace platform
