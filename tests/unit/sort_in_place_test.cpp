// The core's sort: every order of every size comes out as std::sort has
// it, also through items reached only by copies, and an order made to
// defeat it (McIlroy's adversary, which drives any plain quicksort to n^2
// comparisons) costs no more than O(n log n).
#include "engine/sort_in_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using kova::ItemsInPlace;
using kova::SortInPlace;

// A key with many equals, and the place it came from to make the order
// total, as the indexed walk's day numbers and positions do.
struct Item {
    int64_t key;
    uint32_t place;
};

bool Less(const Item& a, const Item& b) { return a.key < b.key || (a.key == b.key && a.place < b.place); }

// Items the sort may reach only through copies, one at a time.
struct ItemsByCopy {
    std::vector<Item>& items;
    Item At(size_t i) const { return items.at(i); }
    void Set(size_t i, const Item& t) { items.at(i) = t; }
};

std::vector<Item> Layout(const std::string& kind, size_t n) {
    std::mt19937 random(7);
    std::vector<Item> v(n);
    for (size_t i = 0; i < n; ++i) {
        const auto k = static_cast<int64_t>(i);
        int64_t key = 0;
        if (kind == "random") key = static_cast<int64_t>(random() % (n + 1));
        if (kind == "ascending") key = k;
        if (kind == "descending") key = -k;
        if (kind == "one key") key = 5;
        if (kind == "two keys") key = k % 2;
        if (kind == "organ pipe") key = std::min(k, static_cast<int64_t>(n) - k);
        if (kind == "sawtooth") key = k % 17;
        if (kind == "far keys") key = (k % 3 == 0 ? INT64_MIN : INT64_MAX) + (k % 3 == 0 ? k : -k);
        v[i] = Item{key, static_cast<uint32_t>(random())};
    }
    return v;
}

TEST(SortInPlace, EveryOrderOfEverySizeComesOutSorted) {
    const char* kinds[] = {"random", "ascending", "descending", "one key", "two keys", "organ pipe", "sawtooth",
                           "far keys"};
    for (const char* kind : kinds) {
        for (const size_t n : {0u, 1u, 2u, 3u, 16u, 17u, 18u, 100u, 1000u, 20000u}) {
            std::vector<Item> v = Layout(kind, n);
            std::vector<Item> expected = v;
            std::sort(expected.begin(), expected.end(), Less);
            ItemsInPlace<Item> items{v.data()};
            SortInPlace(items, v.size(), Less);
            ASSERT_TRUE(std::equal(v.begin(), v.end(), expected.begin(), expected.end(),
                                   [](const Item& a, const Item& b) { return a.key == b.key && a.place == b.place; }))
                << kind << ", " << n << " items";
            std::vector<Item> copied = Layout(kind, n);
            ItemsByCopy byCopy{copied};
            SortInPlace(byCopy, copied.size(), Less);
            ASSERT_TRUE(std::is_sorted(copied.begin(), copied.end(), Less)) << kind << ", " << n << " items by copy";
        }
    }
}

// McIlroy, "A Killer Adversary for Quicksort" (1999): every item starts as
// "gas", above every value; when two gas items meet, one is frozen to the
// next solid value, the other kept as the likely pivot. The values settle
// as the sort asks, so the order is consistent, and it is the worst that
// quicksort can meet.
TEST(SortInPlace, AnOrderMadeToDefeatItTakesNoMoreThanNLogN) {
    const size_t n = 8192;
    const int gas = static_cast<int>(n);
    std::vector<int> value(n, gas);
    int solid = 0, candidate = -1;
    long comparisons = 0;
    const auto less = [&](int x, int y) {
        ++comparisons;
        if (value[static_cast<size_t>(x)] == gas && value[static_cast<size_t>(y)] == gas)
            value[static_cast<size_t>(x == candidate ? x : y)] = solid++;
        if (value[static_cast<size_t>(x)] == gas)
            candidate = x;
        else if (value[static_cast<size_t>(y)] == gas)
            candidate = y;
        return value[static_cast<size_t>(x)] < value[static_cast<size_t>(y)];
    };
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    ItemsInPlace<int> items{order.data()};
    SortInPlace(items, n, less);
    const double nLogN = static_cast<double>(n) * std::log2(static_cast<double>(n));
    EXPECT_LT(static_cast<double>(comparisons), 8 * nLogN) << comparisons << " comparisons";
    for (size_t i = 1; i < n; ++i)
        EXPECT_LE(value[static_cast<size_t>(order[i - 1])], value[static_cast<size_t>(order[i])]) << i;
}

}  // namespace
