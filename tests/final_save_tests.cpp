// The final save runs under the error trap: a failure there is skipped, the screen is redrawn
// and the ending follows, but the user is told on standard error that the picture was lost.

#include "driver/mode_geometry.h"
#include "host/common/command_line.h"
#include "host/common/run_program.h"
#include "host/headless/headless_host.h"
#include "image/file_names.h"
#include "image/image_phase.h"
#include "image/snapshot_buffer.h"
#include "platform/base/errors.h"
#include "platform/base/host.h"
#include "platform/console/console.h"
#include "platform/display/display.h"
#include "platform/machine/machine.h"
#include "support/attached_machine.h"
#include "support/child_process.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <sys/file.h>

using testing_support::LockHolder;
using testing_support::readFileBytes;
using testing_support::ScratchDirectory;
using testing_support::writeFileBytes;

TEST(FinalSave, ATrappedFailureIsToldOnStandardErrorAndTheOldFileStays) {
    ScratchDirectory dir;
    std::vector<unsigned char> old(64011, 0x33);
    writeFileBytes(dir / "PELUNDO3.ZEL", old);

    hostio::HeadlessHost host(testing_support::scriptKeys("x"));
    platform::MachineConfig config;
    config.directory = dir.path();
    testing_support::AttachedMachine attached(host, config);
    createSnapshotBuffer();
    computeModeGeometry(13);
    platform::setDisplayMode(13);
    platform::writePixel(5, 5, 9);
    outputName = "PELUNDO3.ZEL";
    platform::armErrorTrap();

    {
        LockHolder lock(dir / "PELUNDO3.ZEL", LOCK_EX);
        ASSERT_TRUE(lock.locked());
        ::testing::internal::CaptureStderr();
        saveFinalSnapshot();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "pelundo3: the exchanged picture was not saved to PELUNDO3.ZEL: Permesso negato "
                  "(error 70)\n");
    }
    EXPECT_EQ(readFileBytes(dir / "PELUNDO3.ZEL"), old);
    // The steps after the failed save still ran: the screen was cleared and redrawn.
    EXPECT_EQ(platform::readPixel(5, 5), 9);
    EXPECT_EQ(host.keysLeft(), 0u);
}

// A whole run whose final save fails has lost the exchanged picture: its exit status says so,
// with or without --strict, while a run whose saves succeed exits 0.
TEST(FinalSave, AFailedFinalSaveFailsTheRun) {
    // Locks the companion file once the music has begun: after the first save, before the last.
    class LockingHost : public hostio::HeadlessHost {
      public:
        LockingHost(std::string_view keys, std::filesystem::path companion, bool lock)
            : HeadlessHost(testing_support::scriptKeys(keys)), companion_(std::move(companion)),
              lockWanted_(lock) {}
        void toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                           int errorNumber) override {
            if (lockWanted_ && !lock_)
                lock_ = std::make_unique<LockHolder>(companion_, LOCK_EX);
            HeadlessHost::toneRequested(timeSeconds, frequencyHz, durationTicks, errorNumber);
        }

      private:
        std::filesystem::path companion_;
        bool lockWanted_;
        std::unique_ptr<LockHolder> lock_;
    };
    const std::string keys = "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}"
                             "R{Enter}S{Enter}{Enter}{Enter}{untimed}{Enter}{Enter}{Enter}";
    for (bool strict : {false, true})
        for (bool lock : {false, true}) {
            ScratchDirectory dir;
            writeFileBytes(dir / "PELUNDO3.BSV", {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x00});
            hostio::CommandLine options;
            options.directory = dir.path();
            options.strict = strict;
            LockingHost host(keys, dir / "PELUNDO3.ZEL", lock);
            ::testing::internal::CaptureStderr();
            const int status = hostio::runProgramOn(host, options);
            const std::string warnings = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(status, lock ? 1 : 0) << "strict " << strict << ": " << warnings;
            EXPECT_EQ(warnings.find("was not saved") != std::string::npos, lock) << warnings;
        }
}
