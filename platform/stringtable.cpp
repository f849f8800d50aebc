/*
 * Looks up texts by number in a table parsed once from the built-in text. The first lookup of
 * either kind triggers the parse, and later ones share the same read-only map. Lines that are not
 * a decimal id, a tab and a text are skipped silently.
 */
#include "platform/stringtable.h"

#include <unordered_map>

extern const char g_szStringTable[];

namespace plat {
namespace {

std::string Unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == 'n' || next == 't' || next == '\\') {
                out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : '\\');
                ++i;
                continue;
            }
        }
        // An unknown escape or a lone backslash at the end stays as written.
        out.push_back(text[i]);
    }
    return out;
}

const std::unordered_map<uint32_t, std::string>& Table()
{
    static const std::unordered_map<uint32_t, std::string> table = [] {
        std::unordered_map<uint32_t, std::string> parsed;
        std::string all(g_szStringTable);
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            if (end == std::string::npos)
                end = all.size();
            std::string line = all.substr(pos, end - pos);
            pos = end + 1;
            size_t tab = line.find('\t');
            if (line.empty() || line[0] == '#' || tab == std::string::npos || tab == 0)
                continue;
            uint32_t id = 0;
            bool ok = true;
            for (size_t i = 0; i < tab; ++i) {
                // Checked before the multiplication, so id cannot wrap: the largest value let
                // through is 100000000, which grows to at most 1000000009.
                if (line[i] < '0' || line[i] > '9' || id > 100000000) {
                    ok = false;
                    break;
                }
                id = id * 10 + static_cast<uint32_t>(line[i] - '0');
            }
            // When an id occurs twice, the later line wins. Unescaping comes after the split, so
            // an escaped tab or line break in the text cannot be taken for a separator.
            if (ok)
                parsed[id] = Unescape(line.substr(tab + 1));
        }
        return parsed;
    }();
    return table;
}

}  // namespace

std::string LoadString(uint32_t id)
{
    const auto& table = Table();
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}

bool HasString(uint32_t id)
{
    return Table().count(id) != 0;
}

}  // namespace plat
