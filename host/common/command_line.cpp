#include "host/common/command_line.h"

namespace hostio {

std::string usageText() {
    return "usage: pelundo3 [options]\n"
           "\n"
           "Turns the picture PELUNDO3.BSV of the current directory into music, on an emulated\n"
           "PC with a window and sound. With no options it is the program exactly as it was.\n"
           "\n"
           "options:\n"
           "  --headless       no window and no sound device; a virtual clock (implied by --keys)\n"
           "  --keys FILE      type the keys of a key script (- reads it from standard input)\n"
           "  --wav FILE       write everything the speaker plays to a WAV file\n"
           "  --tones FILE     write the tone log: one line per tone request\n"
           "  --screens DIR    save a PNG of the screen at every key wait and at exit\n"
           "  --adapter NAME   display adapter: vga (default), ega, cga, hercules, olivetti, mcga\n"
           "  --dir DIR        the emulated current directory (default: the working directory)\n"
           "  --help           show this help\n"
           "  --version        show the version\n"
           "\n"
           "Headless, the console is written to standard output as UTF-8 text.\n";
}

bool parseCommandLine(const std::vector<std::string>& args, CommandLine& options,
                      std::string& error) {
    options = CommandLine{};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Options with a value take it from the next argument or after '='.
        std::string name = arg;
        std::optional<std::string> value;
        if (auto equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        auto takeValue = [&]() -> std::optional<std::string> {
            if (value)
                return value;
            if (i + 1 < args.size())
                return args[++i];
            error = "option " + name + " needs a value";
            return std::nullopt;
        };
        auto flagOnly = [&]() {
            if (value) {
                error = "option " + name + " takes no value";
                return false;
            }
            return true;
        };
        if (name == "--headless") {
            if (!flagOnly())
                return false;
            options.headless = true;
        } else if (name == "--help" || name == "-h") {
            if (!flagOnly())
                return false;
            options.help = true;
        } else if (name == "--version") {
            if (!flagOnly())
                return false;
            options.version = true;
        } else if (name == "--keys" || name == "--wav" || name == "--tones" ||
                   name == "--screens" || name == "--adapter" || name == "--dir") {
            auto v = takeValue();
            if (!v)
                return false;
            if (v->empty()) {
                error = "option " + name + " needs a value";
                return false;
            }
            if (name == "--keys") {
                options.keysPath = *v;
                options.headless = true;
            } else if (name == "--wav") {
                options.wavPath = *v;
            } else if (name == "--tones") {
                options.tonesPath = *v;
            } else if (name == "--screens") {
                options.screensDir = *v;
            } else if (name == "--dir") {
                options.directory = *v;
            } else if (!platform::parseAdapter(*v, options.adapter)) {
                error = "unknown adapter '" + *v +
                        "' (choose vga, ega, cga, hercules, olivetti or mcga)";
                return false;
            }
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
    }
    return true;
}

} // namespace hostio
