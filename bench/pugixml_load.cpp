// The pugixml baseline: a bare DOM load of each file named, one document at a time, as a
// benchmark's "fastest common parser" reference. Usage: pugixml_load FILE...
#include <cstdio>
#include <pugixml.hpp>

int main(int argc, char** argv) {
    std::size_t children = 0;
    for (int i = 1; i < argc; ++i) {
        pugi::xml_document doc;
        const pugi::xml_parse_result result = doc.load_file(argv[i]);
        if (!result) {
            std::fprintf(stderr, "%s: %s\n", argv[i], result.description());
            return 1;
        }
        for (const pugi::xml_node child : doc.document_element().children()) {
            children += child.type() == pugi::node_element ? 1 : 0;
        }
    }
    std::printf("%d files, %zu elements below the roots\n", argc - 1, children);
    return 0;
}
