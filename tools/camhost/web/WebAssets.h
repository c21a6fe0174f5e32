// The viewer's page, scripts and style sheets and the grab report's template, built into
// camhost (tools/camhost/web), so that nothing is read from files at run time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace camhost::web {

struct Asset {
    const char* name;  // the file's name: "view.html"
    std::string_view text;
};

extern const Asset kAssets[];
extern const std::size_t kAssetCount;

// The file of that name; empty when there is none.
std::string_view Find(std::string_view name);
// Its media type, from the name's extension.
const char* MediaType(std::string_view name);
// `text` with each `marker` replaced by `replacement`.
std::string Replace(std::string_view text, std::string_view marker, std::string_view replacement);

}  // namespace camhost::web
