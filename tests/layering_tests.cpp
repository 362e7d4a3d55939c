// The layers of the source tree, checked over every file's #include lines: a folder includes
// only the folders below it (docs/layout.md), a front end reaches the machine only through the
// seam headers, and no two modules include each other, directly or round a longer circle.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path sourceRoot = PELUNDO3_SOURCE_DIR;

// The folder a file belongs to: its path's first two parts for platform/ and host/, its first
// part elsewhere ("platform/display/font_build" counts on its own).
std::string folderOf(const std::string& path) {
    if (path.rfind("platform/display/font_build/", 0) == 0)
        return "platform/display/font_build";
    const auto first = path.find('/');
    if (first == std::string::npos)
        return "";
    const std::string top = path.substr(0, first);
    if (top == "platform" || top == "host") {
        const auto second = path.find('/', first + 1);
        return second == std::string::npos ? top : path.substr(0, second);
    }
    return top;
}

// The folders each folder may include, besides its own. Folders not listed (tests, benchmarks,
// fuzzers) may include anything.
const std::map<std::string, std::set<std::string>> allowedFolders = {
    {"platform/base", {}},
    {"platform/display", {"platform/base"}},
    {"platform/display/font_build", {"platform/base"}},
    {"platform/speaker", {"platform/base"}},
    {"platform/files", {"platform/base"}},
    {"platform/console", {"platform/base", "platform/display"}},
    {"platform/machine",
     {"platform/base", "platform/display", "platform/speaker", "platform/files",
      "platform/console"}},
    {"audio", {"platform/base"}},
    {"music", {"platform/base", "platform/display"}},
    {"driver",
     {"platform/base", "platform/display", "platform/speaker", "platform/files", "platform/console",
      "platform/machine", "image", "sonify"}},
    {"image",
     {"platform/base", "platform/display", "platform/speaker", "platform/files", "platform/console",
      "driver"}},
    {"sonify",
     {"platform/base", "platform/display", "platform/speaker", "platform/files", "platform/console",
      "driver", "image"}},
    {"util", {"platform/base", "platform/display"}},
    {"picture", {"platform/base", "platform/display", "util"}},
    {"host/common",
     {"platform/base", "platform/display", "platform/machine", "audio", "music", "driver", "util"}},
    {"host/headless",
     {"platform/base", "platform/display", "platform/machine", "audio", "music", "util",
      "host/common"}},
    {"host/sdl",
     {"platform/base", "platform/display", "platform/machine", "audio", "music", "util",
      "host/common", "host/headless"}},
    // The page imports pictures with the picture library.
    {"host/web",
     {"platform/base", "platform/display", "platform/machine", "audio", "music", "util", "picture",
      "host/common", "host/headless"}},
    {"host",
     {"platform/base", "platform/display", "platform/machine", "audio", "music", "driver", "util",
      "host/common", "host/headless", "host/sdl", "host/web"}},
    {"compose",
     {"platform/base", "platform/display", "platform/speaker", "music", "util", "picture"}},
    {"tools", {"platform/base", "platform/display", "util", "picture", "compose"}},
};

// Of the platform and the program, a front end (host/) may include only these: the Host
// interface and what it passes, the machine's configuration and the program's entry.
const std::set<std::string> seamHeaders = {
    "platform/base/host.h",       "platform/base/null_host.h",  "platform/base/keys.h",
    "platform/base/text.h",       "platform/base/cp437.h",      "platform/base/errors.h",
    "platform/display/display.h", "platform/machine/machine.h", "driver/program_run.h",
    "platform/base/decimal.h",
};

// The program's folders use each other (the main sequence runs the phases, the phases use the
// key wait), so for them the modules must not include each other round a circle; every other
// folder must not include another round a circle.
bool isProgramFolder(const std::string& folder) {
    return folder == "driver" || folder == "image" || folder == "sonify";
}

// The circles of a graph, each written "a -> b -> a".
std::vector<std::string> circlesOf(std::map<std::string, std::set<std::string>> uses) {
    enum class Mark { New, OnPath, Done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::vector<std::string> circles;
    std::function<void(const std::string&)> visit = [&](const std::string& node) {
        marks[node] = Mark::OnPath;
        path.push_back(node);
        for (const std::string& next : uses[node]) {
            if (marks[next] == Mark::OnPath) {
                std::string circle;
                for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at)
                    circle += *at + " -> ";
                circles.push_back(circle + next);
            } else if (marks[next] == Mark::New) {
                visit(next);
            }
        }
        path.pop_back();
        marks[node] = Mark::Done;
    };
    for (const auto& [node, used] : uses)
        if (marks[node] == Mark::New)
            visit(node);
    return circles;
}

struct SourceFile {
    std::string path;                  // relative to the source root
    std::vector<std::string> includes; // the project's own headers it includes
    std::string text;
};

std::vector<SourceFile> sourceFiles() {
    std::vector<SourceFile> files;
    // Every folder of sources, so that a new one has to find its place in the table.
    const std::set<std::string> notLayered = {"tests", "bench", "fuzz", "docs", "scripts", "demo"};
    for (const auto& top : fs::directory_iterator(sourceRoot)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name.starts_with(".") || name.starts_with("build") ||
            notLayered.contains(name))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            SourceFile file{fs::relative(entry.path(), sourceRoot).generic_string(), {}, {}};
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                file.text += line + "\n";
                const auto at = line.find("#include \"");
                if (at == std::string::npos || line.find_first_not_of(" \t") != at)
                    continue;
                const auto start = at + 10;
                const auto end = line.find('"', start);
                if (end != std::string::npos)
                    file.includes.push_back(line.substr(start, end - start));
            }
            files.push_back(std::move(file));
        }
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return files;
}

// A module is a header and its source file: the path without its extension.
std::string moduleOf(const std::string& path) {
    return path.substr(0, path.rfind('.'));
}

} // namespace

TEST(Layering, EveryFolderIncludesOnlyTheFoldersBelowIt) {
    const auto files = sourceFiles();
    ASSERT_GT(files.size(), 50u) << "the sources were not found under " << sourceRoot;
    for (const SourceFile& file : files) {
        const std::string folder = folderOf(file.path);
        const auto allowed = allowedFolders.find(folder);
        ASSERT_NE(allowed, allowedFolders.end()) << file.path << ": a folder with no layer";
        for (const std::string& include : file.includes) {
            const std::string target = folderOf(include);
            if (target.empty() || target == folder)
                continue;
            EXPECT_TRUE(allowed->second.contains(target))
                << file.path << " includes " << include << ": " << folder << " may not use "
                << target;
            // The real computer's sound output, the music exports, the shared helpers and the
            // picture library are libraries of the front ends, not parts of the machine.
            if (folder.starts_with("host") && !target.starts_with("host") && target != "audio" &&
                target != "music" && target != "util" && target != "picture") {
                EXPECT_TRUE(seamHeaders.contains(include))
                    << file.path << " includes " << include << ", which is not a seam header";
            }
        }
    }
}

TEST(Layering, FrontEndsReachNoPartOfTheMachineDirectly) {
    for (const SourceFile& file : sourceFiles()) {
        if (!folderOf(file.path).starts_with("host"))
            continue;
        for (const char* part : {"display()", "keyboard()", "speaker()", "machine()",
                                 "consoleState()", "errorState()", "fileState()"})
            EXPECT_EQ(file.text.find(std::string("platform::") + part), std::string::npos)
                << file.path << " calls platform::" << part;
    }
}

TEST(Layering, NoModulesOrFoldersIncludeEachOtherRoundACircle) {
    std::map<std::string, std::set<std::string>> modules;
    std::map<std::string, std::set<std::string>> folders;
    for (const SourceFile& file : sourceFiles()) {
        const std::string folder = folderOf(file.path);
        const std::string module = moduleOf(file.path);
        for (const std::string& include : file.includes) {
            const std::string target = folderOf(include);
            if (isProgramFolder(folder) && isProgramFolder(target) && moduleOf(include) != module)
                modules[module].insert(moduleOf(include));
            if (!isProgramFolder(folder) && !target.empty() && target != folder)
                folders[folder].insert(target);
        }
    }
    for (const std::string& circle : circlesOf(modules))
        ADD_FAILURE() << "modules include each other: " << circle;
    for (const std::string& circle : circlesOf(folders))
        ADD_FAILURE() << "folders include each other: " << circle;
}
