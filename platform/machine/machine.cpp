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

// The subsystems' accessors: each part lives in the machine.

Display& display() {
    return machine().display;
}

Keyboard& keyboard() {
    return machine().keyboard;
}

Speaker& speaker() {
    return machine().speaker;
}

ConsoleState& consoleState() {
    return machine().console;
}

ErrorState& errorState() {
    return machine().errors;
}

FileState& fileState() {
    return machine().files;
}

} // namespace platform
