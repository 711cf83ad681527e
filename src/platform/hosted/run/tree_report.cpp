// The texts of a recursive run (see tree_report.h).
#include "platform/hosted/run/tree_report.h"

#include <utility>
#include <vector>

#include "platform/hosted/run/json_text.h"

namespace kova::host {
namespace {

// Zero takes the plural, as in "0 directories"; the singular is for exactly 1.
std::string Counted(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The order here is the order of the reasons in the printed line. TreeJson does not use this list
// but spells out its own keys, so a new reason has to be added in both places.
std::vector<std::pair<uint64_t, const char*>> Reasons(const TreeFigures& f) {
    return {{f.excluded, "excluded"},
            {f.hidden, "hidden"},
            {f.otherMount, "on another mount"},
            {f.unreadable, "unreadable"},
            {f.locked, "locked by another process"},
            {f.vanished, "gone before it was read"}};
}

}  // namespace

std::string TreeLine(const TreeFigures& f) {
    // The verb follows the same count as the noun: 1 gives "1 directory below it was read", while
    // 0 and 12 both give "were".
    return ">>> " + Counted(f.read, "directory", "directories") + " below it " + (f.read == 1 ? "was" : "were") +
           " read.";
}

std::string UnreadDirectories(const TreeFigures& f) {
    std::string why;
    uint64_t unread = 0;
    for (const auto& [n, reason] : Reasons(f)) {
        // Reasons with a zero count are skipped, so that why is empty exactly until the first one
        // is written and the comma comes between reasons. With excluded 1 and otherMount 2, unread
        // becomes 3 and the text "3 directories unread (1 excluded, 2 on another mount)".
        if (n == 0) continue;
        unread += n;
        why += (why.empty() ? "" : ", ") + std::to_string(n) + " " + reason;
    }
    if (unread == 0) return {};
    return Counted(unread, "directory", "directories") + " unread (" + why + ")";
}

// Zero counts are written as well, so a script finds the same keys in every such object.
std::string TreeJson(const TreeFigures& f) {
    return "{\"type\":\"tree\",\"directories_read\":" + std::to_string(f.read) +
           ",\"kept_out\":{\"excluded\":" + std::to_string(f.excluded) + ",\"hidden\":" + std::to_string(f.hidden) +
           ",\"other_mount\":" + std::to_string(f.otherMount) + ",\"unreadable\":" + std::to_string(f.unreadable) +
           ",\"locked\":" + std::to_string(f.locked) + ",\"vanished\":" + std::to_string(f.vanished) + "}}";
}

// The path is put between the quotes unchanged, so the caller must have made it fit for display
// first.
std::string GoneDirectoryLine(std::string_view shownPath) {
    return "the directory \"" + std::string(shownPath) +
           "\" vanished or was replaced since it was read: its files are passed over";
}

std::string RemovedDirectoryJson(std::string_view path, bool preview) {
    std::string out = "{\"type\":\"directory\",\"name\":";
    // The path goes through the JSON writer because a file name on Linux may hold quotes,
    // backslashes and control characters.
    AppendJsonString(out, path);
    out += preview ? ",\"fate\":\"would_be_removed\"}" : ",\"fate\":\"removed\"}";
    return out;
}

std::string RemovedDirectoriesLine(uint64_t count, bool preview) {
    // "would be removed" fits one and many alike, so the count picks the verb only for a real run.
    return ">>> " + Counted(count, "directory", "directories") + " emptied " +
           (preview ? "would be removed." : (count == 1 ? "was removed." : "were removed."));
}

}  // namespace kova::host
