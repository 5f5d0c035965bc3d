/*
 * Turns the relative part's backslashes into slashes, strips its leading ones and appends it to
 * the folder, whose own separators stay as written.
 */
#include "common/Text.h"

std::string JoinPath(const std::string& folder, const std::string& relative)
{
    std::string rel = relative;
    for (char& c : rel)
        if (c == '\\')
            c = '/';
    size_t start = 0;
    while (start < rel.size() && rel[start] == '/')
        ++start;
    rel.erase(0, start);
    if (folder.empty())
        return rel;
    if (folder.back() == '/')
        return folder + rel;
    return folder + "/" + rel;
}
