// The marks a preview keeps in memory: one per position of the search, as
// many positions as a FAT directory can have in the DOS-sized builds.
#include <gtest/gtest.h>

#include <memory>

#include "disk/preview_marks.h"

namespace {

TEST(PreviewMarks, KeepsEveryPositionADosDirectoryHasAndNoMore) {
    const auto marks = std::make_unique<kova::PreviewMarks>();
    for (const uint32_t p : {0u, 7u, 8u, 4095u, 4096u, 65535u}) {
        EXPECT_FALSE(marks->Marked(p)) << p;
        EXPECT_TRUE(marks->Remember(p)) << p;
        EXPECT_TRUE(marks->Marked(p)) << p;
    }
    for (const uint32_t p : {1u, 6u, 9u, 4094u, 4097u, 65534u})
        EXPECT_FALSE(marks->Marked(p)) << "a neighbour of " << p;
    for (const uint32_t p : {65536u, 65537u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(marks->Remember(p)) << p;
        EXPECT_FALSE(marks->Marked(p)) << p;
    }
}

}  // namespace
