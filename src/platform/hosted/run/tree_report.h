// What a recursive run (--recursive) says of the tree beside the report of
// its files: the line under the summary with the directories read below
// the top, those kept out unread by reason (for the kept-out line), and
// their JSON object; the
// line for a directory that vanished or was replaced since it was read;
// and a directory the run removed once it had emptied it.
#ifndef KOVA_PLATFORM_HOST_RUN_TREE_REPORT_H
#define KOVA_PLATFORM_HOST_RUN_TREE_REPORT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/hosted/files/tree_figures.h"

namespace kova::host {

// ">>> 12 directories below it were read." with no line end.
std::string TreeLine(const TreeFigures& f);
// "3 directories unread (1 excluded, 2 on another mount)": the
// directories kept out unread, by reason; empty when none was.
std::string UnreadDirectories(const TreeFigures& f);
// {"type":"tree",...} with no line end.
std::string TreeJson(const TreeFigures& f);
// The line (without the program's name) for a directory, its path from the
// top as it may be shown, whose files are passed over.
std::string GoneDirectoryLine(std::string_view shownPath);
// {"type":"directory","name":...,"fate":"removed"|"would_be_removed"}.
std::string RemovedDirectoryJson(std::string_view path, bool preview);
// ">>> 3 directories emptied were removed." ("would be removed" in a
// preview), with no line end.
std::string RemovedDirectoriesLine(uint64_t count, bool preview);

}  // namespace kova::host

#endif
