/*
 * Returns the console parts, speaker, current directory and error state to their start state
 * through their accessors.
 */
#include "platform/machine.h"

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace platform {

void resetMachine(const MachineConfig& config) {
    resetDisplay(config.adapter);
    keyboard().clear();
    speaker().reset();
    // An empty setting is fixed to the working directory of this moment.
    setCurrentDirectory(config.directory.empty() ? std::filesystem::current_path()
                                                 : config.directory);
    resetErrorState();
    resetConsole();
}

} // namespace platform
