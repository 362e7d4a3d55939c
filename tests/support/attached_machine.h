#pragma once
// A machine with a host attached for the length of a test: reset when it begins, reset and
// detached when it ends, whatever the test did in between (a failed ASSERT included).

#include "host/common/key_script.h"
#include "host/headless/headless_host.h"
#include "platform/base/host.h"
#include "platform/machine/machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace testing_support {

// The keys of a key script; a script that does not parse fails the test.
std::vector<hostio::ScriptKey> scriptKeys(std::string_view script);

// Attaches host and resets the machine to config; the destructor resets the machine to its
// default configuration and detaches the host.
class AttachedMachine {
  public:
    explicit AttachedMachine(platform::Host& host, const platform::MachineConfig& config = {});
    ~AttachedMachine();
    AttachedMachine(const AttachedMachine&) = delete;
    AttachedMachine& operator=(const AttachedMachine&) = delete;
};

// A fixture: a fresh machine on a headless host (or one derived from it) that types a key
// script. start() may be called again to begin afresh.
class HeadlessMachineTest : public ::testing::Test {
  protected:
    template <class HostType = hostio::HeadlessHost>
    HostType& start(std::string_view script = "", const platform::MachineConfig& config = {}) {
        attached_.reset();
        auto host = std::make_unique<HostType>(scriptKeys(script));
        HostType& ref = *host;
        host_ = std::move(host);
        attached_.emplace(*host_, config);
        return ref;
    }
    void TearDown() override {
        attached_.reset();
        host_.reset();
    }
    const std::string& transcript() const { return host_->transcriptText(); }

  private:
    std::unique_ptr<hostio::HeadlessHost> host_;
    std::optional<AttachedMachine> attached_;
};

} // namespace testing_support
