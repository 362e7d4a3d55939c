#pragma once
// The tone log: one line per playTone call, in call order: the machine time with six decimals,
// the frequency as passed, the duration as passed (%.9g), and the error number when the call
// failed. Example: "12.345678 262 8.25", "12.400000 32767 -0.25 5".

#include <filesystem>
#include <string>
#include <vector>

namespace hostio {

class OutputFile;

class ToneLog {
  public:
    void record(double timeSeconds, int frequencyHz, float durationTicks, int errorNumber);
    const std::vector<std::string>& lines() const { return lines_; }
    // Writes every line to an output opened at start and puts it in place; false when the
    // output was abandoned (its warning given).
    bool write(OutputFile& out) const;

  private:
    std::vector<std::string> lines_;
};

} // namespace hostio
