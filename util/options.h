#pragma once
// The one command-line parser of pelundo3 and its tools. Every program declares its options in
// one table (name, value, help line, what to do with it); the parser gives all of them the same
// forms, the same error texts, --help and --version, and the same exit statuses.
//
// Forms: "--name=value" and "--name value"; "-x value" and "-xvalue" for a one-letter alias;
// "--" ends the options; "-" alone is an operand (standard input or output).

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

// The exit statuses of every program: the work done, the work failed, the command was wrong.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// Thrown by an option's action for a value it refuses; reported as a usage error.
struct UsageError {
    std::string message;
};

class Parser {
  public:
    // program: the name in messages; synopsis: what follows "usage: program "; summary: the
    // paragraph under the usage line.
    Parser(std::string program, std::string synopsis, std::string summary);

    // An option without a value.
    Parser& flag(std::string name, std::string help, std::function<void()> action, char letter = 0);
    // An option with a value (never empty). action may throw UsageError.
    Parser& value(std::string name, std::string valueName, std::string help,
                  std::function<void(const std::string&)> action, char letter = 0);
    // Like value, and a usage error when it is missing.
    Parser& requiredValue(std::string name, std::string valueName, std::string help,
                          std::function<void(const std::string&)> action, char letter = 0);
    // The operands in order; an optional one may be left out, only at the end.
    Parser& operand(std::string name, std::string help,
                    std::function<void(const std::string&)> action, bool required = true);
    // A section of --help after the options (a title and lines already indented).
    Parser& section(std::string title, std::string body);

    // Parses args (without the program name). Returns the exit status to end with at once:
    // 0 after --help or --version (printed to out), 2 after a usage error (one line
    // "program: message" on err); nothing when the program is to run.
    std::optional<int> parse(const std::vector<std::string>& args, std::ostream& out,
                             std::ostream& err) const;

    std::string helpText() const;
    std::string versionText() const;
    const std::string& program() const { return program_; }

  private:
    struct Option {
        std::string name; // with its leading "--"
        char letter = 0;
        std::string valueName; // empty for a flag
        std::string help;
        bool required = false;
        std::function<void()> onFlag;
        std::function<void(const std::string&)> onValue;
    };
    struct Operand {
        std::string name;
        std::string help;
        bool required = true;
        std::function<void(const std::string&)> action;
    };
    const Option* find(const std::string& name) const;
    const Option* findLetter(char letter) const;
    void parseOrThrow(const std::vector<std::string>& args, bool& help, bool& version) const;

    std::string program_;
    std::string synopsis_;
    std::string summary_;
    std::vector<Option> options_;
    std::vector<Operand> operands_;
    std::vector<std::pair<std::string, std::string>> sections_;
};

// The "Exit status" section every program's --help ends with: the meanings of 1 and 2 (and
// of 0 where "success" needs saying more).
inline constexpr const char* usageMeaning = "a usage error: an unknown option, a missing or bad "
                                            "value";
std::string exitStatusSection(const std::string& failureMeaning,
                              const std::string& usage = usageMeaning,
                              const std::string& success = "success");

// Writes "program: message" as one line on standard error and returns status.
int report(const std::string& program, const std::string& message, int status);

} // namespace cli
