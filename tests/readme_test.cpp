// The README's library reference lists exactly the functions that pincel.h declares.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// A file that can't be opened reads as an empty string, so a wrong path shows up later as missing
// names, not here.
std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> declared_functions() {
    std::set<std::string> names;
    std::istringstream header(read_file(PINCEL_SOURCE_DIR "/pincel/pincel.h"));
    // A declaration starts a line with its return type and is followed by its parameters.
    const std::regex declaration(R"(^(?:void|u?int(?:8|16|32)_t|t_pvirtual)\s+\**(\w+)\s*\()");
    std::smatch m;
    for (std::string line; std::getline(header, line);) {
        // Group 1 is the bare name: the stars of a pointer result are matched before it and left
        // out.
        if (std::regex_search(line, m, declaration)) names.insert(m[1]);
    }
    return names;
}

std::set<std::string> documented_functions() {
    std::string readme = read_file(PINCEL_SOURCE_DIR "/README.md");
    size_t start = readme.find("## Library reference");
    // If this is the last section, end is npos, and the length end - start then runs past the
    // text, so substr takes everything to its end.
    size_t end = readme.find("\n## ", start + 1);
    std::istringstream section(readme.substr(start, end - start));
    std::set<std::string> names;
    // A row counts only when its first cell is a lone name in backticks.
    const std::regex row(R"(^\| `(\w+)` \|)");
    std::smatch m;
    for (std::string line; std::getline(section, line);) {
        if (std::regex_search(line, m, row)) names.insert(m[1]);
    }
    return names;
}

}  // namespace

TEST(Readme, ReferenceListsEveryFunctionOfTheHeader) {
    std::set<std::string> declared = declared_functions();
    // Without this floor, a pattern that stopped matching could leave both sets empty and equal.
    ASSERT_GE(declared.size(), 40u) << "the header's declarations were not found";
    EXPECT_EQ(documented_functions(), declared);
}
