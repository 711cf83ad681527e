// Sorting in place for the core, which has no heap and whose DOS program
// may not recurse (its stack is checked call chain by call chain): a
// quicksort whose partitions run through memory in order, the smaller part
// of each split first from a stack of the parts still to sort, so that
// the stack never holds more parts than a size has bits; a part split too
// often for its size (an order made to defeat the median of three) is
// heap-sorted instead, so no order of n items takes more than O(n log n)
// comparisons. Not stable: the order must be total where that matters.
//
// Items is reached by value, so that the items may also lie where the core
// reaches them only through copies: T At(size_t) const, void Set(size_t,
// const T&). less(a, b) is a strict weak order.
#ifndef KOVA_ENGINE_SORT_IN_PLACE_H
#define KOVA_ENGINE_SORT_IN_PLACE_H

#include <cstddef>
#include <cstdint>

namespace kova {

// Items of an array the core addresses in place.
template <class T>
struct ItemsInPlace {
    T* items;
    T At(size_t i) const { return items[i]; }
    void Set(size_t i, const T& t) { items[i] = t; }
};

namespace sort_detail {

template <class Items>
void Swap(Items& f, size_t a, size_t b) {
    const auto t = f.At(a);
    f.Set(a, f.At(b));
    f.Set(b, t);
}

// Moves the item at root down to its place in the heap of [at, at + n).
template <class Items, class Less>
void SiftDown(Items& f, size_t at, size_t root, size_t n, const Less& less) {
    const auto moving = f.At(at + root);
    for (;;) {
        size_t child = 2 * root + 1;
        if (child >= n) break;
        auto larger = f.At(at + child);
        if (child + 1 < n) {
            const auto right = f.At(at + child + 1);
            if (less(larger, right)) {
                larger = right;
                ++child;
            }
        }
        if (!less(moving, larger)) break;
        f.Set(at + root, larger);
        root = child;
    }
    f.Set(at + root, moving);
}

template <class Items, class Less>
void HeapSort(Items& f, size_t at, size_t n, const Less& less) {
    for (size_t i = n / 2; i-- > 0;) SiftDown(f, at, i, n, less);
    for (size_t end = n; end-- > 1;) {
        Swap(f, at, at + end);
        SiftDown(f, at, 0, end, less);
    }
}

template <class Items, class Less>
void InsertionSort(Items& f, size_t at, size_t n, const Less& less) {
    for (size_t i = 1; i < n; ++i) {
        const auto t = f.At(at + i);
        size_t j = i;
        for (; j > 0; --j) {
            const auto before = f.At(at + j - 1);
            if (!less(t, before)) break;
            f.Set(at + j, before);
        }
        f.Set(at + j, t);
    }
}

// Splits [at, at + n), n at least 3, around the median of its first,
// middle and last item: answers k with every item of [at, at + k) not
// after any of [at + k, at + n), both parts non-empty.
template <class Items, class Less>
size_t Partition(Items& f, size_t at, size_t n, const Less& less) {
    const size_t mid = at + (n - 1) / 2, last = at + n - 1;
    if (less(f.At(mid), f.At(at))) Swap(f, mid, at);
    if (less(f.At(last), f.At(mid))) Swap(f, last, mid);
    if (less(f.At(mid), f.At(at))) Swap(f, mid, at);
    const auto pivot = f.At(mid);
    size_t i = at, j = last;
    for (;;) {
        while (less(f.At(i), pivot)) ++i;
        while (less(pivot, f.At(j))) --j;
        if (i >= j) return j + 1 - at;
        Swap(f, i, j);
        ++i;
        --j;
    }
}

}  // namespace sort_detail

template <class Items, class Less>
void SortInPlace(Items& f, size_t n, const Less& less) {
    constexpr size_t kFew = 16;  // insertion-sorted
    struct Part {
        size_t at, n;
        uint8_t splits;  // left before the part is heap-sorted
    };
    Part pending[sizeof(size_t) * 8];
    size_t count = 0;
    uint8_t depth = 0;
    for (size_t m = n; m > 1; m /= 2) depth = static_cast<uint8_t>(depth + 2);
    Part p{0, n, depth};
    for (;;) {
        if (p.n <= kFew) {
            sort_detail::InsertionSort(f, p.at, p.n, less);
        } else if (p.splits == 0) {
            sort_detail::HeapSort(f, p.at, p.n, less);
        } else {
            const size_t k = sort_detail::Partition(f, p.at, p.n, less);
            const auto splits = static_cast<uint8_t>(p.splits - 1);
            const Part low{p.at, k, splits}, high{p.at + k, p.n - k, splits};
            const bool lowFirst = low.n < high.n;
            pending[count++] = lowFirst ? high : low;
            p = lowFirst ? low : high;
            continue;
        }
        if (count == 0) return;
        p = pending[--count];
    }
}

}  // namespace kova

#endif
