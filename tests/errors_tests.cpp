// Failure and stop reports, the error trap and the exit sequence.

#include "host/common/key_script.h"
#include "host/headless/headless_host.h"
#include "platform/base/attached_host.h"
#include "platform/base/errors.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/reports.h"
#include "platform/display/display.h"
#include "platform/machine/machine.h"
#include "support/attached_machine.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// A headless host whose console counts as a real one, so the exit sequence waits for a key.
class InteractiveHost : public hostio::HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    bool consoleRedirected() override { return false; }
    int exitBegan = 0;
    int keyWaitsBegun = 0;
    // These two overrides just count, so a test can check that one exit announces itself once and
    // begins a single key wait.
    void exitBegins(const Display&) override { ++exitBegan; }
    void keyWaitBegins(const Display&) override { ++keyWaitsBegun; }
};

// The fixture for calls that end the program. The end arrives as a ProgramExit exception, so the
// test carries on afterwards and can inspect the transcript, the keys left and the display mode.
class ExitRun : public testing_support::HeadlessMachineTest {
  protected:
    // Runs a call that must end the program with exit code 0.
    static void expectExit(auto&& call) {
        try {
            call();
            // Reached when the call returns normally. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << "the program did not exit";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.exitCode, 0);
        }
    }
};

} // namespace

TEST(ErrorMessages, NumberedTextsAndTheRest) {
    // Accented letters are code page 437 bytes, as the console takes them: 85 hex is "à". The last
    // four numbers, among them 0 and -1, have no text of their own and share the general one.
    const std::pair<int, const char*> cases[] = {
        {5, "Chiamata di funzione non lecita"},
        {6, "Overflow"},
        {7, "Memoria esaurita"},
        {53, "File non trovato"},
        {54, "Errata modalit\x85 di accesso al file"},
        {61, "Disco pieno"},
        {67, "Troppi file"},
        {70, "Permesso negato"},
        {75, "Errore di accesso al percorso di ricerca del file"},
        {76, "Percorso di ricerca non trovato"},
        {0, "Errore non visualizzabile"},
        {11, "Errore non visualizzabile"},
        {255, "Errore non visualizzabile"},
        {-1, "Errore non visualizzabile"},
    };
    for (auto [number, message] : cases)
        EXPECT_STREQ(errorMessage(number), message) << number;
}

TEST(ReportText, LocationIsStepAndServiceInUpperCaseHex) {
    // Step and service are each padded to four hex digits: step 0x19 gives 0019 and FileOpen gives
    // 0009. The line number stays decimal.
    EXPECT_EQ(reportText("File non trovato", 0, 0x19, Service::FileOpen),
              "\nFile non trovato nel riga 0 del modulo PELUNDO3 all'indirizzo 0019:0009\n");
    EXPECT_EQ(reportText("Overflow", 7777, 0x2A, Service::FileWrite),
              "\nOverflow nel riga 7777 del modulo PELUNDO3 all'indirizzo 002A:000B\n");
}

TEST(ErrorTrap, SkipsNumberedFailuresOnlyOnceArmed) {
    resetErrorState();
    // Before arming, trapStep lets the numbered error through to the caller. Once armed, it hands
    // the same error back as a value, and an empty result means the step succeeded.
    EXPECT_THROW(trapStep([] { raise(53, Service::FileOpen); }), NumberedError);
    armErrorTrap();
    auto trapped = trapStep([] { raise(53, Service::FileOpen); });
    ASSERT_TRUE(trapped.has_value());
    EXPECT_EQ(trapped->number(), 53);
    EXPECT_FALSE(trapStep([] {}).has_value());
    // A program exit has to pass even an armed trap, or the program could not end from inside a
    // trapped step.
    EXPECT_THROW(trapStep([] { throw ProgramExit{0}; }), ProgramExit);
    // Trap, report line and program step outlive a single call, so the reset must clear all three
    // or they would leak into the next test.
    resetErrorState();
    EXPECT_FALSE(errorTrapArmed());
    EXPECT_EQ(reportLine(), 0);
    EXPECT_EQ(programStep(), 0u);
}

TEST_F(ExitRun, StopReportOfTheEnding) {
    start("");
    setDisplayMode(13);
    setReportLine(8888);
    setProgramStep(0xE6);
    writeText("\"credito\"\n");
    // The written text already ends its line and the report opens with a newline of its own, hence
    // the blank line before STOP. The leading form feed comes from setDisplayMode.
    expectExit([] { haltWithReport(); });
    EXPECT_EQ(transcript(),
              "\f\"credito\"\n\nSTOP nel riga 8888 del modulo PELUNDO3 all'indirizzo 00E6:0000\n");
    EXPECT_EQ(display().info().mode, 0); // the start mode is back
}

TEST_F(ExitRun, FailureReportNamesItsLineStepAndService) {
    start("");
    setReportLine(7777);
    setProgramStep(0x31);
    expectExit([] { reportFailureAndExit(NumberedError(61, Service::FileWrite)); });
    EXPECT_EQ(transcript(),
              "\nDisco pieno nel riga 7777 del modulo PELUNDO3 all'indirizzo 0031:000B\n");
}

TEST_F(ExitRun, InterruptionStandsOnALineOfItsOwn) {
    start("");
    // The text stops in mid-line, so the report first breaks the line. After "riga\n" below, the
    // cursor is already at a line's start and no blank line may appear.
    writeText("Colore: 12");
    expectExit([] { interruptAndExit(); });
    EXPECT_EQ(transcript(), "Colore: 12\n*Interruzione*\n");

    start("");
    writeText("riga\n");
    expectExit([] { interruptAndExit(); });
    EXPECT_EQ(transcript(), "riga\n*Interruzione*\n");
}

TEST_F(ExitRun, RedirectedConsoleExitsWithoutWaiting) {
    auto& host = start("x");
    expectExit([] { exitToSystem(); });
    // The unread "x" proves that no key was waited for.
    EXPECT_EQ(host.keysLeft(), 1u);
    EXPECT_EQ(transcript(), "");
}

TEST_F(ExitRun, InteractiveExitPausesEmptiesTheBufferAndWaitsForOneKey) {
    // "a" and "b" are typed ahead and dropped by the emptying; "c" ends the wait; "d" is left.
    auto& host = start<InteractiveHost>("{at 0}ab{untimed}cd");
    // Moves the keys due at time 0 into the keyboard buffer before the exit starts. The assertion
    // after it makes sure the emptying has something to drop.
    host.pumpKeys();
    ASSERT_FALSE(keyboard().empty());
    setDisplayMode(2);
    expectExit([] { exitToSystem(); });
    // The mode switch shows as a clear; restoring the start mode at exit does not.
    EXPECT_EQ(transcript(), "\f\nPremere un tasto per tornare al sistema\n");
    EXPECT_EQ(host.keysLeft(), 1u);
    EXPECT_TRUE(keyboard().empty());
    EXPECT_GE(host.clockSeconds(), 0.5);
    EXPECT_EQ(host.exitBegan, 1);
    EXPECT_EQ(host.keyWaitsBegun, 1);
    EXPECT_EQ(display().info().mode, 0);
}

TEST_F(ExitRun, KeysTypedDuringThePauseAreDroppedToo) {
    // "p" falls due within the half-second pause and is dropped, so the wait lasts until "q" at
    // 0.9. Had "p" ended the wait, "q" would still be in the script.
    auto& host = start<InteractiveHost>("{at 0.2}p{at 0.9}q");
    expectExit([] { exitToSystem(); });
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_GE(host.clockSeconds(), 0.9);
}

TEST(Keyboard, HoldsFifteenKeys) {
    Keyboard buffer;
    for (int n = 0; n < 15; ++n)
        EXPECT_TRUE(buffer.type(std::string(1, static_cast<char>('a' + n))));
    // A sixteenth key is refused and the fifteen held stay as they are. Taking "a" frees one
    // place, and the new "z" comes out last, after "o".
    EXPECT_FALSE(buffer.type("z"));
    EXPECT_EQ(buffer.take(), "a");
    EXPECT_TRUE(buffer.type("z"));
    std::string order;
    while (!buffer.empty())
        order += buffer.take();
    EXPECT_EQ(order, "bcdefghijklmnoz");
    // Taking from an empty buffer gives an empty string rather than waiting.
    EXPECT_EQ(buffer.take(), "");
}

TEST(QuietHost, StandsInUntilAHostIsAttached) {
    // With no host attached, host() still returns a usable object: its clock stands at 0, output
    // goes nowhere and polling finds no key.
    detachHost();
    EXPECT_EQ(host().clockSeconds(), 0);
    EXPECT_TRUE(host().consoleRedirected());
    host().consoleOutput("dropped");
    EXPECT_EQ(pollKey(), "");
}
