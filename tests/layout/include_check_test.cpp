// The game folders include nothing of the kit but kit/kit.h: not the core, not a backend, not
// a platform library, so a new backend never has to reach into the game; and nothing of the
// game folders above their own, so that the tile text or the files never need the play. And no
// files of the tree include each other in a circle, so each can be read, and changed, before
// the ones that use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "save/replay_file.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;

// From the top down: each folder may include its own files and those of the folders below it.
const std::vector<std::string> kGameFolders = {"app", "play", "assets", "save"};

struct ScanResult {
    int filesScanned = 0;
    // "folder/file:line: #include <path>" for each include past the seam.
    std::vector<std::string> offences;
};

bool IsSourceFile(const fs::path& path) {
    static const std::vector<std::string> kExtensions = {".c", ".cc", ".cpp", ".cxx",
                                                         ".h", ".hh", ".hpp", ".inl"};
    return std::find(kExtensions.begin(), kExtensions.end(), path.extension().string()) !=
           kExtensions.end();
}

// The path named by an #include line, with its delimiters ("x" or <x>); empty for other lines.
std::string IncludedPath(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') {
        return "";
    }
    at = line.find_first_not_of(" \t", at + 1);
    const std::string keyword = "include";
    if (at == std::string::npos || line.compare(at, keyword.size(), keyword) != 0) {
        return "";
    }
    at = line.find_first_not_of(" \t", at + keyword.size());
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) {
        return "";
    }
    const char close = line[at] == '"' ? '"' : '>';
    const std::size_t end = line.find(close, at + 1);
    return end == std::string::npos ? "" : line.substr(at, end - at + 1);
}

bool PastTheSeam(const std::string& delimited) {
    std::string path = delimited.substr(1, delimited.size() - 2);
    // A relative climb out of the folder ends at the same kit files.
    while (path.compare(0, 2, "./") == 0 || path.compare(0, 3, "../") == 0) {
        path.erase(0, path[1] == '/' ? 2 : 3);
    }
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.compare(0, 4, "kit/") == 0) {
        return lower != "kit/kit.h";
    }
    return lower.compare(0, 3, "sdl") == 0 || lower == "windows.h" ||
           lower.compare(0, 10, "emscripten") == 0;
}

// Where a path of the tree stands in kGameFolders; kGameFolders.size() for another folder.
std::size_t GameLevel(const std::string& path) {
    const std::size_t slash = path.find('/');
    const auto found = std::find(kGameFolders.begin(), kGameFolders.end(), path.substr(0, slash));
    return static_cast<std::size_t>(found - kGameFolders.begin());
}

// An include, from a file in folder, of a game folder above it.
bool ReachesUp(const std::string& folder, const std::string& delimited) {
    const std::string path = delimited.substr(1, delimited.size() - 2);
    return GameLevel(path) < GameLevel(folder);
}

bool PastTheSeamFrom(const std::string& /*folder*/, const std::string& delimited) {
    return PastTheSeam(delimited);
}

// Every include of the folders' files that offends(folder, include) names.
ScanResult ScanIncludes(const fs::path& root, const std::vector<std::string>& folders,
                        bool (*offends)(const std::string&, const std::string&) = PastTheSeamFrom) {
    ScanResult result;
    for (const std::string& folder : folders) {
        if (!fs::is_directory(root / folder)) {
            result.offences.push_back(folder + ": no such folder");
            continue;
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.is_regular_file() && IsSourceFile(entry.path())) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            ++result.filesScanned;
            std::ifstream in(file);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string included = IncludedPath(line);
                if (!included.empty() && offends(folder, included)) {
                    result.offences.push_back(fs::relative(file, root).generic_string() + ":" +
                                              std::to_string(number) + ": #include " + included);
                }
            }
        }
    }
    return result;
}

// A header and its source are one file here: "kit/sdl/sdl_video" for sdl_video.h and .cpp.
std::string FileOf(const fs::path& file, const fs::path& root) {
    fs::path relative = fs::relative(file, root);
    return relative.replace_extension().generic_string();
}

// Each file of the folders to the files whose headers it includes, by the tree's own paths
// ("kit/core/input.h") or from its own folder; a header that is not in the tree is no file here.
std::map<std::string, std::set<std::string>> IncludeGraph(const fs::path& root,
                                                          const std::vector<std::string>& folders) {
    std::map<std::string, std::set<std::string>> graph;
    for (const std::string& folder : folders) {
        if (!fs::is_directory(root / folder)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !IsSourceFile(entry.path())) {
                continue;
            }
            const std::string from = FileOf(entry.path(), root);
            std::set<std::string>& to = graph[from];
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                const std::string included = IncludedPath(line);
                if (included.empty() || included[0] != '"') {
                    continue;
                }
                const std::string path = included.substr(1, included.size() - 2);
                for (const fs::path& where : {root / path, entry.path().parent_path() / path}) {
                    if (fs::is_regular_file(where)) {
                        const std::string target =
                            FileOf(fs::canonical(where), fs::canonical(root));
                        if (target != from) {
                            to.insert(target);
                        }
                        break;
                    }
                }
            }
        }
    }
    return graph;
}

// Every circle of includes, each once, as "a -> b -> c -> a" from its first file by name.
std::vector<std::string> IncludeCircles(const std::map<std::string, std::set<std::string>>& graph) {
    std::set<std::string> circles;
    std::set<std::string> done;
    std::vector<std::string> path;
    // Depth first; a file met again on the path closes a circle.
    const auto visit = [&](const auto& self, const std::string& file) -> void {
        const auto onPath = std::find(path.begin(), path.end(), file);
        if (onPath != path.end()) {
            std::vector<std::string> circle(onPath, path.end());
            std::rotate(circle.begin(), std::min_element(circle.begin(), circle.end()),
                        circle.end());
            std::string text;
            for (const std::string& step : circle) {
                text += step + " -> ";
            }
            circles.insert(text + circle.front());
            return;
        }
        if (done.count(file) != 0) {
            return;
        }
        path.push_back(file);
        const auto found = graph.find(file);
        if (found != graph.end()) {
            for (const std::string& next : found->second) {
                self(self, next);
            }
        }
        path.pop_back();
        done.insert(file);
    };
    for (const auto& entry : graph) {
        visit(visit, entry.first);
    }
    return {circles.begin(), circles.end()};
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(GameFolders, IncludeTheKitOnlyThroughKitH) {
    const ScanResult result = ScanIncludes(BRAKKA_SOURCE_DIR, kGameFolders);
    EXPECT_GT(result.filesScanned, 0);
    EXPECT_TRUE(result.offences.empty()) << "includes past kit/kit.h:\n" << Lines(result.offences);
}

TEST(GameFolders, IncludeNothingOfTheFoldersAboveThem) {
    const ScanResult result = ScanIncludes(BRAKKA_SOURCE_DIR, kGameFolders, ReachesUp);
    EXPECT_GT(result.filesScanned, 0);
    EXPECT_TRUE(result.offences.empty()) << "includes of a folder above:\n"
                                         << Lines(result.offences);
}

// An include of any game folder.
bool IncludesTheGame(const std::string& /*folder*/, const std::string& delimited) {
    return GameLevel(delimited.substr(1, delimited.size() - 2)) < kGameFolders.size();
}

TEST(TheKit, IncludesNothingOfTheGame) {
    const ScanResult result = ScanIncludes(BRAKKA_SOURCE_DIR, {"kit"}, IncludesTheGame);
    EXPECT_GT(result.filesScanned, 0);
    EXPECT_TRUE(result.offences.empty()) << "the kit includes the game:\n"
                                         << Lines(result.offences);
}

// "file:line: name" for each line of the page's scripts (the .js files under kit/) that names
// one of the game's files, which the game hands the kit instead.
std::vector<std::string> GameFilesNamed(const fs::path& root,
                                        const std::vector<std::string>& names) {
    std::vector<std::string> found;
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::recursive_directory_iterator(root / "kit")) {
        if (entry.is_regular_file() && entry.path().extension() == ".js") {
            scripts.push_back(entry.path());
        }
    }
    std::sort(scripts.begin(), scripts.end());
    for (const fs::path& script : scripts) {
        std::ifstream in(script);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            for (const std::string& name : names) {
                if (line.find(name) != std::string::npos) {
                    found.push_back(fs::relative(script, root).generic_string() + ":" +
                                    std::to_string(number) + ": " + name);
                }
            }
        }
    }
    return found;
}

// The game's files: those it ships in data/ and the record it keeps.
std::vector<std::string> GameFiles(const fs::path& root) {
    std::vector<std::string> names = {kKeptReplayFile};
    for (const auto& entry : fs::directory_iterator(root / "data")) {
        if (entry.is_regular_file()) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

TEST(ThePagesScripts, NameNoneOfTheGamesFiles) {
    const std::vector<std::string> names = GameFiles(BRAKKA_SOURCE_DIR);
    ASSERT_GT(names.size(), 5u);
    const std::vector<std::string> found = GameFilesNamed(BRAKKA_SOURCE_DIR, names);
    EXPECT_TRUE(found.empty()) << "the page's scripts name the game's files:\n" << Lines(found);
}

TEST(PageScriptScan, NamesEachLineOfAScriptThatNamesAGameFile) {
    fixtures::ScratchDir scratch;
    fs::create_directories("kit/web");
    std::ofstream("kit/web/touch.js") << "var a = 1;\nFS.readFile('/vorn02.png');\n";
    std::ofstream("kit/web/page.js") << "getItem(prefix + 'vorn.rep');\n";
    std::ofstream("kit/web/page.cpp") << "// vorn02.png\n";
    EXPECT_EQ(GameFilesNamed(scratch.Path(), {"vorn02.png", "vorn.rep"}),
              (std::vector<std::string>{"kit/web/page.js:1: vorn.rep",
                                        "kit/web/touch.js:2: vorn02.png"}));
}

TEST(TheTree, HasNoCircleOfIncludes) {
    const auto graph = IncludeGraph(BRAKKA_SOURCE_DIR, {"app", "play", "assets", "save", "kit",
                                                        "tests", "fuzz", "bench", "tools"});
    ASSERT_GT(graph.count("kit/kit"), 0u);
    const std::vector<std::string> circles = IncludeCircles(graph);
    EXPECT_TRUE(circles.empty()) << "files that include each other:\n" << Lines(circles);
}

TEST(IncludeScan, FindsEveryCircleOfIncludesOnceAndOnlyCircles) {
    fixtures::ScratchDir scratch;
    fs::create_directories("kit/web");
    const auto write = [](const char* name, const char* text) { std::ofstream(name) << text; };
    // input.cpp -> video.h, video.cpp -> system.h, system.cpp -> input.h: a circle through the
    // files' sources. A source including its own header is none, nor are shared headers.
    write("kit/input.h", "#pragma once\n#include \"kit/shared.h\"\n");
    write("kit/input.cpp", "#include \"kit/input.h\"\n#include \"kit/video.h\"\n");
    write("kit/video.h", "#pragma once\n#include \"kit/shared.h\"\n");
    write("kit/video.cpp", "#include \"kit/video.h\"\n#include \"kit/system.h\"\n");
    write("kit/system.h", "#pragma once\n");
    write("kit/system.cpp", "#include \"kit/input.h\"\n#include <vector>\n");
    write("kit/shared.h", "#pragma once\n#include <shared.h>\n#include \"missing.h\"\n");
    // Two headers that include each other, one of them from its own folder.
    write("kit/web/page.h", "#pragma once\n#include \"kit/web/touch.h\"\n");
    write("kit/web/touch.h", "#pragma once\n#include \"page.h\"\n");
    EXPECT_EQ(IncludeCircles(IncludeGraph(scratch.Path(), {"kit"})),
              (std::vector<std::string>{
                  "kit/input -> kit/video -> kit/system -> kit/input",
                  "kit/web/page -> kit/web/touch -> kit/web/page",
              }));
    write("kit/system.cpp", "#include \"kit/system.h\"\n");
    write("kit/web/touch.h", "#pragma once\n");
    EXPECT_EQ(IncludeCircles(IncludeGraph(scratch.Path(), {"kit"})), std::vector<std::string>{});
}

TEST(IncludeScan, NamesTheFileAndLineOfEveryIncludePastTheSeam) {
    fixtures::ScratchDir scratch;
    fs::create_directories("play/deep");
    fs::create_directories("save");
    {
        std::ofstream file("play/deep/craft.cpp");
        file << "// craft\n"
                "#include \"play/deep/craft.h\"\n"
                "#include \"kit/kit.h\"\n"
                "#include <vector>\n"
                "#include \"kit/core/input.h\"\n"
                "  #  include <SDL.h>\n"
                "#include \"../../kit/headless/headless.h\"\n"
                "// #include \"kit/sdl/sdl_input.h\" in a comment is no include\n"
                "\n"
                "#include <SDL2/SDL_mixer.h>\n";
    }
    {
        std::ofstream file("save/store.h");
        file << "#pragma once\n"
                "#include \"kit/posix/posix_file.h\"\n"
                "#include <Windows.h>\n";
    }
    std::ofstream("save/notes.txt") << "#include \"kit/core/sound/sound.h\"\n";

    const ScanResult result = ScanIncludes(scratch.Path(), {"play", "save"});
    EXPECT_EQ(result.filesScanned, 2);
    EXPECT_EQ(result.offences,
              (std::vector<std::string>{
                  "play/deep/craft.cpp:5: #include \"kit/core/input.h\"",
                  "play/deep/craft.cpp:6: #include <SDL.h>",
                  "play/deep/craft.cpp:7: #include \"../../kit/headless/headless.h\"",
                  "play/deep/craft.cpp:10: #include <SDL2/SDL_mixer.h>",
                  "save/store.h:2: #include \"kit/posix/posix_file.h\"",
                  "save/store.h:3: #include <Windows.h>",
              }));
}

TEST(IncludeScan, NamesEveryIncludeOfAGameFolderAbove) {
    fixtures::ScratchDir scratch;
    fs::create_directories("assets");
    fs::create_directories("save");
    std::ofstream("assets/text.h") << "#include \"assets/glyphs.h\"\n#include \"save/pair.h\"\n"
                                      "#include \"play/pair.h\"\n#include <play/x.h>\n"
                                      "#include \"kit/kit.h\"\n";
    std::ofstream("save/file.cpp") << "#include \"app/game.h\"\n#include \"assets/text.h\"\n";
    EXPECT_EQ(ScanIncludes(scratch.Path(), {"assets", "save"}, ReachesUp).offences,
              (std::vector<std::string>{
                  "assets/text.h:3: #include \"play/pair.h\"",
                  "assets/text.h:4: #include <play/x.h>",
                  "save/file.cpp:1: #include \"app/game.h\"",
                  "save/file.cpp:2: #include \"assets/text.h\"",
              }));
}

TEST(IncludeScan, AMissingFolderIsAnOffenceNotAPass) {
    fixtures::ScratchDir scratch;
    const ScanResult result = ScanIncludes(scratch.Path(), {"app"});
    EXPECT_EQ(result.offences, std::vector<std::string>{"app: no such folder"});
}

}  // namespace
