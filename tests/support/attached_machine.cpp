/*
 * Parses key scripts for tests and ties a host to the shared machine. The constructor attaches
 * before it resets and the destructor resets before it detaches, so both resets run with a host
 * present.
 */
#include "support/attached_machine.h"
#include "platform/base/attached_host.h"

namespace testing_support {

std::vector<hostio::ScriptKey> scriptKeys(std::string_view script) {
    std::vector<hostio::ScriptKey> keys;
    std::string error;
    EXPECT_TRUE(hostio::parseKeyScript(script, keys, error)) << error;
    return keys;
}

AttachedMachine::AttachedMachine(platform::Host& host, const platform::MachineConfig& config) {
    platform::attachHost(host);
    platform::resetMachine(config);
}

AttachedMachine::~AttachedMachine() {
    platform::resetMachine({});
    platform::detachHost();
}

} // namespace testing_support
