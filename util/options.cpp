/*
 * Keeps a program's options, operands and help sections in tables, and both parses arguments and
 * prints help from them. The chained calls fill the tables first; parse then walks the arguments
 * through parseOrThrow, which runs the matching actions as it goes and throws UsageError at the
 * first thing it refuses. parse turns that exception, or a request for help or version, into an
 * exit status, and returns nothing when the program should run. Actions that ran before a refusal
 * are not undone.
 */
#include "util/options.h"

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <iostream>

namespace cli {

Parser::Parser(std::string program, std::string synopsis, std::string summary)
    : program_(std::move(program)), synopsis_(std::move(synopsis)), summary_(std::move(summary)) {}

Parser& Parser::flag(std::string name, std::string help, std::function<void()> action,
                     char letter) {
    // The empty valueName is what marks a flag: parseOrThrow calls onFlag or onValue by it. A
    // letter of 0 means no one-letter alias.
    options_.push_back(
        {std::move(name), letter, {}, std::move(help), false, std::move(action), {}});
    return *this;
}

Parser& Parser::value(std::string name, std::string valueName, std::string help,
                      std::function<void(const std::string&)> action, char letter) {
    options_.push_back({std::move(name),
                        letter,
                        std::move(valueName),
                        std::move(help),
                        false,
                        {},
                        std::move(action)});
    return *this;
}

Parser& Parser::requiredValue(std::string name, std::string valueName, std::string help,
                              std::function<void(const std::string&)> action, char letter) {
    value(std::move(name), std::move(valueName), std::move(help), std::move(action), letter);
    // value has just appended this option, so back() is the one to mark.
    options_.back().required = true;
    return *this;
}

Parser& Parser::operand(std::string name, std::string help,
                        std::function<void(const std::string&)> action, bool required) {
    operands_.push_back({std::move(name), std::move(help), required, std::move(action)});
    return *this;
}

Parser& Parser::section(std::string title, std::string body) {
    sections_.emplace_back(std::move(title), std::move(body));
    return *this;
}

const Parser::Option* Parser::find(const std::string& name) const {
    auto it = std::find_if(options_.begin(), options_.end(),
                           [&](const Option& option) { return option.name == name; });
    return it == options_.end() ? nullptr : &*it;
}

const Parser::Option* Parser::findLetter(char letter) const {
    auto it = std::find_if(options_.begin(), options_.end(),
                           [&](const Option& option) { return option.letter == letter; });
    return it == options_.end() ? nullptr : &*it;
}

// Runs the actions in argument order; the first refusal ends the parse with UsageError.
void Parser::parseOrThrow(const std::vector<std::string>& args, bool& help, bool& version) const {
    // Holds addresses of entries in options_, which stay valid because a const parse cannot add
    // options.
    std::vector<const Option*> given;
    std::size_t operandCount = 0;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument counts as an operand too, as it does not start with "-".
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            if (operandCount >= operands_.size())
                throw UsageError{"unexpected argument '" + arg + "' (see --help)"};
            operands_[operandCount++].action(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> attached;
        const Option* option = nullptr;
        if (arg.starts_with("--")) {
            // Only the first "=" splits, so "--output=a=b" gives the name "--output" and the value
            // "a=b".
            if (auto equals = arg.find('='); equals != std::string::npos) {
                name = arg.substr(0, equals);
                attached = arg.substr(equals + 1);
            }
            if (name == "--help" || name == "--version") {
                if (attached)
                    throw UsageError{"option " + name + " takes no value"};
                (name == "--help" ? help : version) = true;
                continue;
            }
            option = find(name);
        } else {
            // "-ofile" becomes the name "-o" with "file" attached. "=" is not special here:
            // "-o=file" attaches "=file".
            name = arg.substr(0, 2);
            if (arg.size() > 2)
                attached = arg.substr(2);
            if (name == "-h" && !attached) {
                help = true;
                continue;
            }
            option = findLetter(arg[1]);
        }
        if (!option)
            throw UsageError{"unknown option '" + name + "' (see --help)"};
        if (option->valueName.empty()) {
            if (attached)
                throw UsageError{"option " + name + " takes no value"};
            option->onFlag();
        } else {
            // The next argument is taken whatever it looks like, so "--output --fit" makes "--fit"
            // the value. "--output=" has an attached but empty value, so it takes nothing from the
            // next argument and is refused below.
            if (!attached && i + 1 < args.size())
                attached = args[++i];
            if (!attached || attached->empty())
                throw UsageError{"option " + name + " needs a value"};
            option->onValue(*attached);
        }
        given.push_back(option);
    }
    // Help and version must work without the required arguments, so the checks for missing ones
    // are skipped. A wrong argument anywhere on the line has still thrown by now.
    if (help || version)
        return;
    // Compares addresses, not names: an option counts as given only if this very entry was
    // matched.
    for (const Option& option : options_)
        if (option.required && std::find(given.begin(), given.end(), &option) == given.end())
            throw UsageError{"missing option " + option.name + " " + option.valueName +
                             " (see --help)"};
    // Operands are filled from the front, so those from operandCount on are the ones left out.
    for (std::size_t i = operandCount; i < operands_.size(); ++i)
        if (operands_[i].required)
            throw UsageError{"missing " + operands_[i].name + " (see --help)"};
}

std::optional<int> Parser::parse(const std::vector<std::string>& args, std::ostream& out,
                                 std::ostream& err) const {
    bool help = false;
    bool version = false;
    try {
        parseOrThrow(args, help, version);
    } catch (const UsageError& error) {
        err << program_ << ": " << error.message << '\n';
        return exitUsage;
    }
    // A help that could not be written (standard output on a full disk, closed) is a failure
    // told in one line, as the careful command-line tools tell it.
    errno = 0;
    if (help)
        out << helpText();
    else if (version)
        out << versionText();
    if (help || version) {
        // The flush forces buffered text out, so that a failed write shows here and not after
        // success was returned. errno was cleared beforehand so that an older error is not named
        // as the reason.
        if (!out.flush()) {
            err << program_ << ": cannot write standard output"
                << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << '\n';
            return exitFailure;
        }
        return exitSuccess;
    }
    return std::nullopt;
}

namespace {

// One entry of a two-column list: the term, then its text from column `width` (on a line of
// its own when the term is wider), continuation lines indented to the same column.
void listEntry(std::string& text, const std::string& term, const std::string& help,
               std::size_t width) {
    text += "  " + term;
    std::size_t used = 2 + term.size();
    std::size_t start = 0;
    bool first = true;
    do {
        std::size_t end = help.find('\n', start);
        std::string line = help.substr(start, end == std::string::npos ? end : end - start);
        // Needs at least two spaces between term and text. With width 26, a term of 22 uses 24
        // columns and fits; one of 23 uses 25, so its text starts on a new line. This also keeps
        // width - used below from wrapping under zero.
        if (!first || used + 2 > width) {
            text += '\n';
            used = 0;
        }
        text += std::string(width - used, ' ') + line;
        first = false;
        start = end == std::string::npos ? end : end + 1;
    } while (start != std::string::npos);
    text += '\n';
}

} // namespace

std::string Parser::helpText() const {
    std::string text = "usage: " + program_ + " " + synopsis_ + "\n\n" + summary_ + "\n";
    std::vector<std::pair<std::string, std::string>> entries;
    for (const Operand& operand : operands_)
        if (!operand.help.empty())
            entries.emplace_back(operand.name, operand.help);
    std::size_t operandEntries = entries.size();
    for (const Option& option : options_) {
        // Four spaces stand in for "-o, ", so that the long names line up.
        std::string term = option.letter ? std::string("-") + option.letter + ", " : "    ";
        term += option.name;
        if (!option.valueName.empty())
            term += " " + option.valueName;
        entries.emplace_back(term, option.help);
    }
    entries.emplace_back("-h, --help", "show this help and exit");
    entries.emplace_back("    --version", "show the version and exit");
    std::size_t width = 0;
    for (const auto& entry : entries)
        width = std::max(width, entry.first.size());
    // The 4 is the indent of two and the gap of two. The cap at 22 stops one long term from
    // pushing every text to the right.
    width = std::min<std::size_t>(width, 22) + 4;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 && operandEntries > 0)
            text += "\nArguments:\n";
        // This heading is reached even for a parser without options, because the two built-in
        // entries always follow the operands.
        if (i == operandEntries)
            text += "\nOptions:\n";
        listEntry(text, entries[i].first, entries[i].second, width);
    }
    for (const auto& [title, body] : sections_)
        text += "\n" + title + ":\n" + body;
    return text;
}

std::string Parser::versionText() const {
    // PELUNDO3_VERSION must expand to a string literal, as it is joined to its neighbours at
    // compile time.
    if (program_ == "pelundo3")
        return "pelundo3 " PELUNDO3_VERSION "\n";
    return program_ + " (pelundo3) " PELUNDO3_VERSION "\n";
}

std::string exitStatusSection(const std::string& failureMeaning, const std::string& usage,
                              const std::string& success) {
    return "  0   " + success + "\n  1   " + failureMeaning + "\n  2   " + usage + "\n";
}

// Handing the status back lets a caller report and leave in one return statement.
int report(const std::string& program, const std::string& message, int status) {
    std::cerr << program << ": " << message << '\n';
    return status;
}

} // namespace cli
