// The layers of the source tree, checked over every file's #include lines against the one
// table of docs/layout.md: a file's folder has a row, it includes only the folders its row
// names, a front end reaches the machine only through the seam headers, and no two modules
// include each other, directly or round a longer circle.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path sourceRoot = PELUNDO3_SOURCE_DIR;

struct SourceFile {
    std::string path;                  // relative to the source root
    std::vector<std::string> includes; // the project's own headers it includes
    std::string text;
};

// The rule as docs/layout.md states it.
struct LayerTable {
    // Each row ("platform/base", "host/main.cpp") and the rows it may include besides its own.
    std::map<std::string, std::set<std::string>> allowed;
    std::set<std::string> unlayered; // rows that may include anything (tests, benchmarks)
    std::set<std::string> seamHeaders;
};

// The backticked names of a piece of Markdown, a trailing '/' dropped.
std::vector<std::string> backticked(const std::string& text) {
    std::vector<std::string> names;
    for (auto open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
        const auto close = text.find('`', open + 1);
        if (close == std::string::npos)
            break;
        std::string name = text.substr(open + 1, close - open - 1);
        if (name.ends_with('/'))
            name.pop_back();
        names.push_back(name);
        open = close + 1;
    }
    return names;
}

// The table's rows (the lines after its "| folder |" heading, up to the first line that is not
// a row) and the seam headers (the backticked .h paths of the "## The seam" section).
LayerTable parseLayerTable(const std::string& page) {
    LayerTable table;
    std::istringstream lines(page);
    std::string line;
    bool inTable = false;
    bool inSeam = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("| folder |")) {
            inTable = true;
            continue;
        }
        if (inTable && !line.starts_with("|"))
            inTable = false;
        if (inTable && line.starts_with("| `")) {
            std::vector<std::string> columns;
            std::string column;
            std::istringstream cells(line.substr(1));
            while (std::getline(cells, column, '|'))
                columns.push_back(column);
            if (columns.size() < 3)
                continue;
            const std::vector<std::string> uses = backticked(columns[2]);
            for (const std::string& row : backticked(columns[0])) {
                if (columns[2].find("anything") != std::string::npos)
                    table.unlayered.insert(row);
                else
                    table.allowed[row].insert(uses.begin(), uses.end());
            }
        }
        if (line.starts_with("## "))
            inSeam = line == "## The seam";
        if (inSeam)
            for (const std::string& name : backticked(line))
                if (name.ends_with(".h"))
                    table.seamHeaders.insert(name);
    }
    return table;
}

const LayerTable& layerTable() {
    static const LayerTable table = [] {
        std::ifstream in(sourceRoot / "docs/layout.md");
        std::stringstream page;
        page << in.rdbuf();
        return parseLayerTable(page.str());
    }();
    return table;
}

// The row a path belongs to: the longest row that is the path or a folder holding it; empty
// when none is.
std::string rowOf(const LayerTable& table, const std::string& path) {
    std::string best;
    auto consider = [&](const std::string& row) {
        if ((path == row || path.starts_with(row + "/")) && row.size() > best.size())
            best = row;
    };
    for (const auto& [row, uses] : table.allowed)
        consider(row);
    for (const std::string& row : table.unlayered)
        consider(row);
    return best;
}

// A module is a header and its source file: the path without its extension.
std::string moduleOf(const std::string& path) {
    return path.substr(0, path.rfind('.'));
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

// Every breach of the table by the files, one line each.
std::vector<std::string> layeringFaults(const LayerTable& table,
                                        const std::vector<SourceFile>& files) {
    std::vector<std::string> faults;
    std::map<std::string, std::set<std::string>> modules;
    for (const SourceFile& file : files) {
        const std::string row = rowOf(table, file.path);
        if (row.empty()) {
            faults.push_back(file.path + ": its folder has no row in the table of docs/layout.md");
            continue;
        }
        if (table.unlayered.contains(row))
            continue;
        // A header names its folder and points to the table; it does not restate the rule.
        for (auto at = file.text.find("// Folder "); at != std::string::npos;
             at = file.text.find("// Folder ", at + 1)) {
            const std::string line = file.text.substr(at, file.text.find('\n', at) - at);
            if (line.find("may use") != std::string::npos)
                faults.push_back(file.path + ": \"" + line +
                                 "\" restates the table; point to docs/layout.md instead");
        }
        const std::set<std::string>& allowed = table.allowed.at(row);
        for (const std::string& include : file.includes) {
            const std::string target = rowOf(table, include);
            if (target.empty()) // not one of the project's files (a stand-in's system header)
                continue;
            if (moduleOf(include) != moduleOf(file.path))
                modules[moduleOf(file.path)].insert(moduleOf(include));
            if (target == row)
                continue;
            if (!allowed.contains(target))
                faults.push_back(file.path + " includes " + include + ": " + row + " may not use " +
                                 target);
            // A front end sees the machine and the program through the seam only.
            else if (row.starts_with("host") &&
                     (target.starts_with("platform/") || target == "driver") &&
                     !table.seamHeaders.contains(include))
                faults.push_back(file.path + " includes " + include +
                                 ", which is not a seam header");
        }
    }
    for (const std::string& circle : circlesOf(modules))
        faults.push_back("modules include each other: " + circle);
    return faults;
}

std::vector<SourceFile> sourceFiles() {
    std::vector<SourceFile> files;
    // Every folder but the build's, the generated demo and the node modules, so that a new
    // folder of sources has to find its row in the table.
    const std::set<std::string> notSources = {"demo", "node_modules"};
    for (const auto& top : fs::directory_iterator(sourceRoot)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name.starts_with(".") || name.starts_with("build") ||
            notSources.contains(name))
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

} // namespace

TEST(Layering, TheTableOfTheLayoutPageIsRead) {
    const LayerTable& table = layerTable();
    EXPECT_TRUE(table.allowed.contains("platform/base"));
    EXPECT_TRUE(table.allowed.at("platform/base").empty());
    EXPECT_TRUE(table.allowed.contains("host/main.cpp"));
    EXPECT_TRUE(table.unlayered.contains("tests"));
    EXPECT_TRUE(table.seamHeaders.contains("platform/base/host.h"));
    // Every folder a row names is a row itself: a misspelt name would allow nothing.
    for (const auto& [row, uses] : table.allowed)
        for (const std::string& use : uses)
            EXPECT_TRUE(table.allowed.contains(use)) << row << " names " << use;
    for (const std::string& header : table.seamHeaders)
        EXPECT_TRUE(fs::is_regular_file(sourceRoot / header)) << header;
}

TEST(Layering, TheTreeKeepsTheTable) {
    const auto files = sourceFiles();
    ASSERT_GT(files.size(), 50u) << "the sources were not found under " << sourceRoot;
    for (const std::string& fault : layeringFaults(layerTable(), files))
        ADD_FAILURE() << fault;
}

// The check itself, on small planted trees: each breaks the rule once.
TEST(Layering, EachKindOfBreachIsFound) {
    struct Case {
        const char* what;
        std::vector<SourceFile> files;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"a circle between two modules of one folder",
         {{"util/a.h", {"util/b.h"}, {}},
          {"util/b.cpp", {"util/b.h", "util/a.h"}, {}},
          {"util/b.h", {}, {}},
          {"util/a.cpp", {"util/a.h"}, {}}},
         "modules include each other: util/a -> util/b -> util/a"},
        {"a circle round three modules of two folders",
         {{"driver/x.cpp", {"sonify/z.h"}, {}},
          {"sonify/z.cpp", {"image/y.h"}, {}},
          {"image/y.cpp", {"driver/x.h"}, {}}},
         "modules include each other: driver/x -> sonify/z -> image/y -> driver/x"},
        {"a tools program including a host file",
         {{"tools/import_main.cpp", {"host/common/command_line.h"}, {}}},
         "tools/import_main.cpp includes host/common/command_line.h: tools may not use "
         "host/common"},
        {"a folder missing from the table",
         {{"sketches/melody.cpp", {}, {}}},
         "sketches/melody.cpp: its folder has no row"},
        {"a front end past the seam",
         {{"host/sdl/window.cpp", {"platform/console/console.h"}, {}}},
         "host/sdl/window.cpp includes platform/console/console.h: host/sdl may not use "
         "platform/console"},
        {"a front end including a machine header that is not a seam header",
         {{"host/sdl/window.cpp", {"platform/display/palette.h"}, {}}},
         "host/sdl/window.cpp includes platform/display/palette.h, which is not a seam header"},
        {"a header restating the rule",
         {{"util/a.h", {}, "#pragma once\n// Folder util/: may use platform/base/.\n"}},
         "util/a.h: \"// Folder util/: may use platform/base/.\" restates the table"},
        {"a folder including one above it",
         {{"platform/base/x.cpp", {"platform/display/display.h"}, {}}},
         "platform/base/x.cpp includes platform/display/display.h: platform/base may not use "
         "platform/display"},
    };
    for (const Case& c : cases) {
        const auto faults = layeringFaults(layerTable(), c.files);
        ASSERT_EQ(faults.size(), 1u) << c.what;
        EXPECT_TRUE(faults[0].starts_with(c.fault)) << c.what << ": " << faults[0];
    }
    // The same trees without the breach are clean.
    EXPECT_TRUE(layeringFaults(layerTable(), {{"util/a.h", {"util/b.h"}, {}},
                                              {"util/b.cpp", {"util/b.h"}, {}},
                                              {"tools/import_main.cpp", {"util/a.h"}, {}},
                                              {"host/sdl/window.cpp", {"platform/base/host.h"}, {}},
                                              {"tests/anything.cpp", {"host/sdl/window.h"}, {}}})
                    .empty());
}

// Each folder lists its own sources for the build: a source file that no list names would be
// left out of every program without a word (a program's main is named by a loop over tools).
TEST(Layering, EverySourceFileIsInABuildList) {
    std::string lists;
    for (auto it = fs::recursive_directory_iterator(sourceRoot);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            if (name.starts_with("build") || name.starts_with(".") || name == "node_modules")
                it.disable_recursion_pending();
            continue;
        }
        if (name == "CMakeLists.txt" || it->path().extension() == ".cmake") {
            std::ifstream in(it->path());
            lists += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
        }
    }
    for (const SourceFile& file : sourceFiles()) {
        const std::string row = rowOf(layerTable(), file.path);
        const std::string name = fs::path(file.path).filename().string();
        if (row.empty() || layerTable().unlayered.contains(row) || !name.ends_with(".cpp") ||
            name.ends_with("_main.cpp"))
            continue;
        bool named = false;
        for (auto at = lists.find(name); at != std::string::npos && !named;
             at = lists.find(name, at + 1))
            named = at == 0 || std::string(" \t\n/(").find(lists[at - 1]) != std::string::npos;
        EXPECT_TRUE(named) << file.path << " is in no CMakeLists.txt";
    }
}

TEST(Layering, FrontEndsReachNoPartOfTheMachineDirectly) {
    for (const SourceFile& file : sourceFiles()) {
        if (!file.path.starts_with("host/"))
            continue;
        for (const char* part : {"display()", "keyboard()", "speaker()", "machine()",
                                 "consoleState()", "errorState()", "fileState()"})
            EXPECT_EQ(file.text.find(std::string("platform::") + part), std::string::npos)
                << file.path << " calls platform::" << part;
    }
}
