#pragma once
// The front panel page's files, compiled into the program.

#include <string_view>
#include <vector>

namespace shell {

struct PageFile {
    std::string_view path;  // "/index.html"
    std::string_view contentType;
    std::string_view body;
};

const std::vector<PageFile>& PageFiles();

}  // namespace shell
