/*
 * Serves the built-in assets: Find scans the table by exact name, MediaType picks a content type
 * from the name's ending, and Replace fills template markers.
 */
#include "web/WebAssets.h"

namespace camhost::web {

std::string_view Find(std::string_view name)
{
    // The first entry whose name matches wins; no match gives an empty view.
    for (std::size_t i = 0; i < kAssetCount; ++i)
        if (name == kAssets[i].name) return kAssets[i].text;
    return {};
}

const char* MediaType(std::string_view name)
{
    auto endsWith = [&](std::string_view suffix) {
        // The size check keeps substr from running past the start.
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
    if (endsWith(".html")) return "text/html; charset=utf-8";
    if (endsWith(".js")) return "text/javascript; charset=utf-8";
    if (endsWith(".css")) return "text/css; charset=utf-8";
    return "application/octet-stream";
}

std::string Replace(std::string_view text, std::string_view marker, std::string_view replacement)
{
    std::string out;
    std::size_t at = 0;
    // Searching resumes after each marker in the source, so inserted text is never rescanned:
    // "a$b$" with "$"→"x" gives "axbx".
    for (std::size_t found; (found = text.find(marker, at)) != std::string_view::npos; at = found + marker.size()) {
        out.append(text.substr(at, found - at));
        out.append(replacement);
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace camhost::web
