/*
 * Refuses a command line whose outputs would overwrite an input, a file of the program or each
 * other. checkOutputNames gathers the protected files, then takes the outputs of namedOutputs in
 * order and compares each with those files and with the outputs already passed. Comparison goes
 * through identify, so two spellings of one file count as the same. The first clash ends the check
 * with its message.
 */
#include "host/common/output_rules.h"

#include "util/write_target.h"

#include <dirent.h>
#include <sys/stat.h>

namespace hostio {

namespace {

// What a path refers to, found as a write to it would find it (write_target.h). A name that
// cannot be resolved (a loop of links) keeps its own spelling: its open fails at start anyway.
struct Identity {
    // exists is tested first, since info describes a file only when there is one.
    WriteTarget target;
    bool characterDevice() const { return target.exists && S_ISCHR(target.info.st_mode); }
};

Identity identify(const std::filesystem::path& path) {
    Identity id;
    int error = 0;
    // The fallback is marked as not existing, so it cannot pass for a device and is known by its
    // normalized absolute path alone.
    if (!resolveWriteTarget(path, id.target, error)) {
        std::error_code ec;
        id.target.file = std::filesystem::absolute(path, ec).lexically_normal();
        id.target.exists = false;
    }
    return id;
}

bool same(const Identity& a, const Identity& b) {
    return sameFile(a.target, b.target);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string upper(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// Every entry of the emulated folder that the program may open as `dosName` (any case), and the
// name it would create.
std::vector<Identity> programFiles(const std::filesystem::path& folder, const char* dosName) {
    // The exact name goes in even when no such file exists, so an output that would create it is
    // caught too. A folder that cannot be listed leaves this one entry; a listed exact name
    // appears twice, which does no harm to the search.
    std::vector<Identity> files{identify(folder / dosName)};
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing))
            if (upper(entry->d_name) == dosName)
                files.push_back(identify(folder / entry->d_name));
        ::closedir(listing);
    }
    return files;
}

} // namespace

// The order here decides the wording of a clash: for --roll a --midi a the message names --midi
// first.
std::vector<NamedOutput> namedOutputs(const CommandLine& options) {
    std::vector<NamedOutput> outputs;
    if (options.wavPath)
        outputs.push_back({"--wav", *options.wavPath});
    if (options.tonesPath)
        outputs.push_back({"--tones", *options.tonesPath});
    if (options.music.midiPath)
        outputs.push_back({"--midi", *options.music.midiPath});
    if (options.music.audioPath)
        outputs.push_back({"--audio", *options.music.audioPath});
    if (options.music.rollPath)
        outputs.push_back({"--roll", *options.music.rollPath});
    if (options.music.tilesPath)
        outputs.push_back({"--tiles", *options.music.tilesPath});
    if (options.video.path)
        outputs.push_back({"--video", *options.video.path});
    return outputs;
}

std::optional<std::string> checkOutputNames(const CommandLine& options) {
    const std::filesystem::path folder = options.directory.value_or(".");
    struct Protected {
        std::string what;
        std::vector<Identity> files;
        // Empty for the key script and the named picture, which are matched by identity alone.
        std::string dosName; // any spelling of it in the emulated folder
    };
    std::vector<Protected> protectedFiles{
        {"the picture file PELUNDO3.BSV", programFiles(folder, "PELUNDO3.BSV"), "PELUNDO3.BSV"},
        {"the companion file PELUNDO3.ZEL", programFiles(folder, "PELUNDO3.ZEL"), "PELUNDO3.ZEL"},
    };
    if (options.keysPath && *options.keysPath != "-")
        protectedFiles.push_back({"the key script", {identify(*options.keysPath)}, {}});
    if (options.picture && *options.picture != "-")
        protectedFiles.push_back({"the picture", {identify(*options.picture)}, {}});
    // Put through identify like the outputs, so that parent_path() below is compared with a path
    // in the same form.
    const std::filesystem::path folderSpelling = identify(folder).target.file;

    // The pointers lead into the vector returned by namedOutputs, which lives just as long as the
    // loop below; they must not be used after it.
    std::vector<std::pair<const NamedOutput*, Identity>> seen;
    for (const NamedOutput& output : namedOutputs(options)) {
        if (output.path == "-") {
            for (const auto& [other, id] : seen)
                if (other->path == "-")
                    return "option " + output.option + " and option " + other->option +
                           " both write to standard output";
            // The blank Identity is a placeholder: the duplicate check below passes over entries
            // whose path is "-".
            seen.push_back({&output, Identity{}});
            continue;
        }
        Identity id = identify(output.path);
        // Any number of outputs may stream into one device such as /dev/null.
        if (id.characterDevice()) {
            // Leaves before both the protected-file and the duplicate checks.
            seen.push_back({&output, id});
            continue;
        }
        // The spelling test covers a file that does not exist yet: with no picture file in the
        // folder, --wav Pelundo3.bsv is no known file, but once created the program could open it
        // as its picture.
        for (const Protected& p : protectedFiles)
            for (const Identity& file : p.files)
                if (same(id, file) ||
                    (!p.dosName.empty() && id.target.file.parent_path() == folderSpelling &&
                     upper(id.target.file.filename().string()) == p.dosName))
                    return "option " + output.option + " names " + p.what + " (" +
                           output.path.string() + "); choose another file";
        for (const auto& [other, otherId] : seen)
            if (other->path != "-" && same(id, otherId))
                return "options " + other->option + " and " + output.option +
                       " name the same file " + output.path.string();
        seen.push_back({&output, id});
    }
    return std::nullopt;
}

} // namespace hostio
