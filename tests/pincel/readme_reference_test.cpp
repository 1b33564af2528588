// The README's library reference lists exactly the functions that pincel.h declares.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool starts_with_any(const std::string &line, std::initializer_list<const char *> words) {
    for (const char *w : words) {
        if (line.rfind(w, 0) == 0) return true;
    }
    return false;
}

// The word just before the first parenthesis: a function's name.
std::string name_before_paren(const std::string &line) {
    size_t paren = line.find('(');
    if (paren == std::string::npos) return "";
    size_t start = paren;
    while (start > 0 &&
           (std::isalnum(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '_')) {
        --start;
    }
    return line.substr(start, paren - start);
}

std::set<std::string> declared_functions() {
    std::set<std::string> names;
    std::istringstream header(read_file(PINCEL_SOURCE_DIR "/pincel/pincel.h"));
    // A declaration starts a line with its return type and is followed by its parameters.
    for (std::string line; std::getline(header, line);) {
        if (starts_with_any(line, {"void ", "uint8_t ", "int16_t ", "int32_t ", "t_pvirtual "})) {
            std::string name = name_before_paren(line);
            if (!name.empty()) names.insert(name);
        }
    }
    return names;
}

std::set<std::string> documented_functions() {
    std::string readme = read_file(PINCEL_SOURCE_DIR "/README.md");
    size_t start = readme.find("## Library reference");
    size_t end = readme.find("\n## ", start + 1);
    std::istringstream section(readme.substr(start, end - start));
    std::set<std::string> names;
    for (std::string line; std::getline(section, line);) {
        // A row of the table: | `Name` | what it does | results |
        if (line.rfind("| `", 0) != 0) continue;
        size_t end = line.find('`', 3);
        if (end != std::string::npos && line.compare(end, 3, "` |") == 0) {
            names.insert(line.substr(3, end - 3));
        }
    }
    return names;
}

}  // namespace

TEST(Readme, ReferenceListsEveryFunctionOfTheHeader) {
    std::set<std::string> declared = declared_functions();
    ASSERT_GE(declared.size(), 40u) << "the header's declarations were not found";
    EXPECT_EQ(documented_functions(), declared);
}
