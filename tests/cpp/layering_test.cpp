// The include scan: every include of karvel_validation points to the file's own layer or to
// a layer below it, as the build declares them, and no two layers include each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "paths.hpp"
#include "temporary_directory.hpp"

namespace karvel {
namespace {

namespace fs = std::filesystem;

// Each layer and the layers right below it.
using LayerGraph = std::map<std::string, std::set<std::string>>;

// "platform: core:platform ... engine:content,fonts,interactive,structure", as the build
// writes it.
LayerGraph parse_graph(const std::string& text) {
    // Entries are split on white space; the text before the first colon names a layer, and the
    // comma list after it names the layers below. "platform:" and "platform" both declare a layer
    // with nothing below. A repeated layer merges its lists, because operator[] returns the
    // existing set.
    LayerGraph graph;
    std::stringstream entries(text);
    std::string entry;
    while (entries >> entry) {
        const std::size_t colon = entry.find(':');
        std::set<std::string>& below = graph[entry.substr(0, colon)];
        std::stringstream names(colon == std::string::npos ? "" : entry.substr(colon + 1));
        std::string name;
        while (std::getline(names, name, ','))
            if (!name.empty()) below.insert(name);
    }
    return graph;
}

// The layers reachable downwards from `layer`, itself included.
std::set<std::string> reachable(const LayerGraph& graph, const std::string& layer) {
    // Depth-first walk with an explicit stack; `seen` stops revisits, so it ends on cyclic graphs.
    // A layer with no entry of its own is added but adds nothing below it.
    std::set<std::string> seen{layer};
    std::vector<std::string> pending{layer};
    while (!pending.empty()) {
        const std::string next = pending.back();
        pending.pop_back();
        const auto it = graph.find(next);
        if (it == graph.end()) continue;
        for (const std::string& lower : it->second)
            if (seen.insert(lower).second) pending.push_back(lower);
    }
    return seen;
}

// Each cycle of `graph` once, as "a -> b -> a", found from every edge a -> b that b reaches
// back.
std::vector<std::string> cycles(const LayerGraph& graph) {
    // An edge from -> lower is reported when lower reaches back to from, so a two-layer cycle
    // gives one line for each of its edges, in map order.
    std::vector<std::string> out;
    for (const auto& [from, to] : graph)
        for (const std::string& lower : to)
            if (lower != from && reachable(graph, lower).contains(from))
                out.push_back(from + " -> " + lower + " -> ... -> " + from);
    return out;
}

// The layer and whether the text names a public header ("karvel/<layer>/...") or a private
// one ("<layer>/..."); empty when the include names neither.
struct IncludeTarget {
    std::string layer;
    bool is_public = false;
};

IncludeTarget include_target(const std::string& path, const LayerGraph& graph) {
    // "karvel/" is 7 characters long. "karvel/engine/run.hpp" gives the public layer engine,
    // "document/scan.hpp" gives the private layer document, and "vector" has no slash and gives
    // nothing.
    const bool is_public = path.starts_with("karvel/");
    const std::string rest = is_public ? path.substr(7) : path;
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return {};
    const std::string layer = rest.substr(0, slash);
    // A private-form path counts only when its first folder is a declared layer, so system paths
    // such as "sys/types.h" are ignored; a public path's layer is kept even when undeclared and
    // then fails the reachability check.
    if (!is_public && !graph.contains(layer)) return {};
    return {layer, is_public};
}

// Every include that points upwards, sideways or out of the layer folders, every folder that
// is no declared layer, and every cycle among the layers, declared or included.
std::vector<std::string> layering_faults(const fs::path& root, const LayerGraph& graph) {
    std::vector<std::string> faults;
    // Declared cycles come first among the faults, ahead of anything found in the files.
    for (const std::string& cycle : cycles(graph)) faults.push_back("declared cycle " + cycle);

    // Allows white space before and after the '#', as in "  #  include"; group 1 is the text
    // between the delimiters.
    static const std::regex include_line(R"(^\s*#\s*include\s*[<"]([^">]+)[">])");
    LayerGraph included;
    // A missing base is skipped, so a root without these folders yields only graph faults.
    for (const fs::path& base : {root / "include" / "karvel", root / "src"}) {
        if (!fs::is_directory(base)) continue;
        for (const fs::directory_entry& folder : fs::directory_iterator(base)) {
            const std::string layer = folder.path().filename().string();
            // Every entry directly under a base must be a folder named after a declared layer;
            // plain files there are reported too.
            if (!folder.is_directory() || !graph.contains(layer)) {
                faults.push_back(folder.path().string() + ": not a declared layer");
                continue;
            }
            // The layer itself and everything below it, however many steps down.
            const std::set<std::string> allowed = reachable(graph, layer);
            for (const fs::directory_entry& file : fs::recursive_directory_iterator(folder)) {
                if (!file.is_regular_file()) continue;
                std::ifstream in(file.path());
                std::string line;
                // Numbering from 1 gives positions such as "model.cpp:2:".
                for (int number = 1; std::getline(in, line); ++number) {
                    std::smatch match;
                    if (!std::regex_search(line, match, include_line)) continue;
                    const std::string path = match[1];
                    const std::string where =
                        file.path().string() + ":" + std::to_string(number) + ": " + path;
                    // Any ".." in the path is refused before layer lookup, since such a path could
                    // leave the layer folders.
                    if (path.find("..") != std::string::npos) {
                        faults.push_back(where + ": relative include");
                        continue;
                    }
                    const IncludeTarget target = include_target(path, graph);
                    // Includes that name no layer, such as standard headers, are not judged.
                    if (target.layer.empty()) continue;
                    // Every cross-layer include is recorded, faulty ones included, so two layers
                    // that include each other also show as an include cycle.
                    if (target.layer != layer) included[layer].insert(target.layer);
                    // One fault per include at most. A private header of another layer is refused
                    // whatever its direction, while a layer's own private headers pass. A public
                    // header must lie in `allowed`.
                    if (!target.is_public && target.layer != layer)
                        faults.push_back(where + ": private header of layer " + target.layer);
                    else if (!allowed.contains(target.layer))
                        faults.push_back(where + ": " + layer + " is not above " + target.layer);
                }
            }
        }
    }
    // Include cycles come last, after every file has been read.
    for (const std::string& cycle : cycles(included)) faults.push_back("include cycle " + cycle);
    return faults;
}

// Parsed once, on first use, from the graph text the build supplies.
const LayerGraph& declared_graph() {
    static const LayerGraph graph = parse_graph(KARVEL_LAYER_GRAPH);
    return graph;
}

TEST(Layering, EveryIncludePointsToItsOwnLayerOrBelow) {
    // Makes sure the build's text parsed into a graph that has the engine layer before the scan's
    // result is trusted.
    ASSERT_TRUE(declared_graph().contains("engine"));
    const std::vector<std::string> faults =
        layering_faults(fs::path(test::source_dir()) / "karvel_validation", declared_graph());
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

TEST(Layering, TheScanFindsWhatPointsTheWrongWay) {
    // A chain: platform at the bottom, then core, then document, then engine at the top.
    const LayerGraph graph = parse_graph("platform: core:platform document:core engine:document");
    struct File {
        const char* path;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        std::vector<std::string> fault_endings;
    };
    // Each expected fault is matched as a substring against the fault at the same position.
    const std::vector<Case> cases = {
        {"downwards and within a layer",
         {{"include/karvel/engine/run.hpp",
           "#include \"karvel/document/model.hpp\"\n#include <karvel/platform/result.hpp>\n"},
          {"src/document/model.cpp",
           "#include \"karvel/document/model.hpp\"\n#include \"document/scan.hpp\"\n"
           "#include <vector>\n"}},
         {}},
        {"a public header of a higher layer",
         {{"src/document/model.cpp", "#include <string>\n  #  include \"karvel/engine/run.hpp\"\n"}},
         {"model.cpp:2: karvel/engine/run.hpp: document is not above engine"}},
        {"two layers that include each other",
         {{"src/document/model.cpp", "#include \"karvel/engine/run.hpp\"\n"},
          {"src/engine/run.cpp", "#include \"karvel/document/model.hpp\"\n"}},
         {"model.cpp:1: karvel/engine/run.hpp: document is not above engine",
          "include cycle document -> engine -> ... -> document",
          "include cycle engine -> document -> ... -> engine"}},
        {"a private header of another layer",
         {{"src/engine/run.cpp", "#include \"document/scan.hpp\"\n"}},
         {"run.cpp:1: document/scan.hpp: private header of layer document"}},
        {"a relative path out of the layer",
         {{"include/karvel/core/error.hpp", "#include \"../engine/run.hpp\"\n"}},
         {"error.hpp:1: ../engine/run.hpp: relative include"}},
        {"a folder that is no layer",
         {{"src/widgets/knob.cpp", "#include \"karvel/core/error.hpp\"\n"}},
         {"widgets: not a declared layer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case keeps one case's files out of the next.
        test::TemporaryDirectory root;
        ASSERT_FALSE(root.path().empty());
        for (const File& file : c.files) {
            const fs::path path = root.path() / file.path;
            fs::create_directories(path.parent_path());
            std::ofstream(path) << file.text;
        }
        const std::vector<std::string> faults = layering_faults(root.path(), graph);
        // Counts must agree first, or the loop below would index past the end of fault_endings.
        ASSERT_EQ(faults.size(), c.fault_endings.size()) << testing::PrintToString(faults);
        for (std::size_t i = 0; i < faults.size(); ++i)
            EXPECT_NE(faults[i].find(c.fault_endings[i]), std::string::npos) << faults[i];
    }
}

TEST(Layering, DeclaredCyclesAreFaults) {
    // A root that does not exist means no files are scanned. Document and engine sit below each
    // other, which gives two declared cycle lines, document's first in map order; core's empty
    // list declares it with nothing below.
    const std::vector<std::string> faults = layering_faults(
        fs::path("/nonexistent"), parse_graph("core: document:core,engine engine:document"));
    EXPECT_EQ(faults, (std::vector<std::string>{
                          "declared cycle document -> engine -> ... -> document",
                          "declared cycle engine -> document -> ... -> engine"}));
}

}  // namespace
}  // namespace karvel
