#pragma once
// Numbered failures, the error trap and the report texts (the reports and the exit sequence
// themselves: platform/console/reports.h).

#include <optional>
#include <string>

namespace platform {

// The platform service or program area a failure came from; the second half of a report's
// location. Values are stable: they are documented in docs/reports.md.
enum class Service : unsigned {
    None = 0x0000,
    Numbers = 0x0001,       // a store, a conversion or a square root
    Console = 0x0002,       // line output and prompts
    DisplayMode = 0x0003,   // setDisplayMode
    Pixel = 0x0004,         // readPixel / writePixel
    DisplayMemory = 0x0005, // writeDisplayMemory
    Capture = 0x0006,       // captureBlock
    Draw = 0x0007,          // drawBlock
    Tone = 0x0008,          // playTone
    FileOpen = 0x0009,      // opening a file
    FileRead = 0x000A,      // reading a file
    FileWrite = 0x000B,     // writing a file
    FileClose = 0x000C,     // closing a file
    Memory = 0x000D,        // allocating the snapshot buffer
};

// A numbered failure of the platform services (Overflow is 6, and so on). Thrown by raise();
// caught by the error trap once it is armed, else by the program entry, which reports it.
class NumberedError {
  public:
    NumberedError(int number, Service service) : number_(number), service_(service) {}
    int number() const { return number_; }
    Service service() const { return service_; }

  private:
    int number_;
    Service service_;
};

// The end of the process: thrown by the exit sequence after its report and wait, caught only
// by the front end's entry, which returns exitCode. The trap never catches it.
struct ProgramExit {
    int exitCode = 0;
};

[[noreturn]] void raise(int errorNumber, Service service);

// The message of a numbered failure; "Errore non visualizzabile" for a number without one.
const char* errorMessage(int errorNumber);

// Report line number shown after "riga " (0, 7777, 8000 or 8888). The program sets it when it
// enters a section; ReportLineScope restores the previous one when a section returns.
void setReportLine(int line);
int reportLine();
class ReportLineScope {
  public:
    explicit ReportLineScope(int line) : previous_(reportLine()) { setReportLine(line); }
    ~ReportLineScope() { setReportLine(previous_); }
    ReportLineScope(const ReportLineScope&) = delete;
    ReportLineScope& operator=(const ReportLineScope&) = delete;

  private:
    int previous_;
};

// The step of the main sequence being run (1..34; 0xE1..0xE6 for the ending), shown as the
// first half of a report's location.
void setProgramStep(unsigned step);
unsigned programStep();

// From this call until exit, trapStep skips a failing step instead of letting it through.
void armErrorTrap();
bool errorTrapArmed();

// Runs one step of the program. Once the trap is armed, a NumberedError inside the step ends
// the step and execution goes on after it; the trapped failure is returned so that a caller can
// tell. Before that the failure passes through. ProgramExit and host failures always pass.
template <class Step> std::optional<NumberedError> trapStep(Step&& step) {
    if (!errorTrapArmed()) {
        step();
        return std::nullopt;
    }
    try {
        step();
    } catch (const NumberedError& error) {
        return error;
    }
    return std::nullopt;
}

// The report text without the exit, for tests: "\n<message> nel riga ..." .
std::string reportText(const std::string& message, int line, unsigned step, Service service);

// The error trap's state and the report location: a part of the machine, whose one instance
// errorState() returns (platform::Machine holds it, platform/machine/machine.h).
struct ErrorState {
    bool trapArmed = false;
    int reportLine = 0;
    unsigned programStep = 0;
};
ErrorState& errorState();

// Forgets the armed trap, report line and step.
void resetErrorState();

} // namespace platform
