// The indexed walk (see indexed.h).
#include "engine/indexed.h"

#include <type_traits>

#include "engine/day_number.h"
#include "engine/sort_in_place.h"

namespace kova {
namespace {

// One file of the read, all that its treatment needs, its name in the
// name pool: what a DOS-sized build keeps.
struct WholeNote {
    StampOrder Day;
    uint32_t Position;  // in the search of FileMask
    StampValue Time;
    ByteCount Size;
    uint32_t NameAt;    // in the name pool
    TextLength NameLength;
    uint8_t Attr;
    bool Gone;          // erased or marked: no longer in the search
};

// One file of the read as a hosted build keeps it: its stamp, which is its
// order too, and the place the platform gives the entry back by
// (hosted_platform.h); 12 bytes a file, no name.
#pragma pack(push, 4)
struct PlaceNote {
    StampValue Time;
    uint32_t Position : 31;  // the platform's place, in search order
    uint32_t Gone : 1;       // erased or marked: no longer in the search
};
#pragma pack(pop)

using Noted = std::conditional_t<std::is_same_v<CorePlatform, HostedPlatform>, PlaceNote, WholeNote>;

[[maybe_unused]] StampOrder DayOf(const WholeNote& n) { return n.Day; }
[[maybe_unused]] StampOrder DayOf(const PlaceNote& n) { return OrderOf(n.Time); }

// Where an entry of the search stands: the count of entries before it, or
// the platform's place where the walk asks the platform for the entry.
[[maybe_unused]] uint32_t PositionOf(Platform&, const SearchEntry&, uint32_t counted) { return counted; }
[[maybe_unused]] uint32_t PositionOf(HostedPlatform& os, const SearchEntry& e, uint32_t) { return os.PlaceOf(e); }

// A block of memory that grows by doubling.
class Grown {
public:
    explicit Grown(Memory& memory) : memory_(memory) {}
    Grown(const Grown&) = delete;
    Grown& operator=(const Grown&) = delete;
    ~Grown() { memory_.Resize(data_, capacity_, 0); }

    char* Data() const { return static_cast<char*>(data_); }
    size_t Used() const { return used_; }
    // Room for n more bytes at the end, at offset; false when memory is out.
    bool Take(size_t n, size_t& offset) {
        if (capacity_ - used_ < n) {
            size_t wanted = capacity_ == 0 ? 4096 : capacity_;
            while (wanted - used_ < n) wanted *= 2;
            void* grown = memory_.Resize(data_, capacity_, wanted);
            if (grown == nullptr) return false;
            data_ = grown;
            capacity_ = wanted;
        }
        offset = used_;
        used_ += n;
        return true;
    }

private:
    Memory& memory_;
    void* data_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

// The note of an entry found at position; false when memory ran out.
[[maybe_unused]] bool NoteOf(Platform&, const SearchEntry& e, uint32_t position, Grown& names, WholeNote& n) {
    size_t nameAt = 0;
    if (!names.Take(e.Name.len, nameAt)) return false;
    __builtin_memcpy(names.Data() + nameAt, e.Name.data, e.Name.len);
    n.Day = OrderOf(e.Time);
    n.Position = position;
    n.Time = e.Time;
    n.Size = e.Size;
    n.NameAt = static_cast<uint32_t>(nameAt);
    n.NameLength = e.Name.len;
    n.Attr = e.Attr;
    n.Gone = false;
    return true;
}
[[maybe_unused]] bool NoteOf(HostedPlatform&, const SearchEntry& e, uint32_t position, Grown&, PlaceNote& n) {
    n.Time = e.Time;
    n.Position = position & 0x7FFFFFFFu;
    n.Gone = 0;
    return true;
}

// The entry a note stands for, as the search returned it; false where the
// platform no longer has it.
[[maybe_unused]] bool EntryOf(Platform&, const WholeNote& n, const Grown& names, SearchEntry& e) {
    e.Attr = n.Attr;
    e.Time = n.Time;
    e.Size = n.Size;
    e.Name.Append(names.Data() + n.NameAt, n.NameLength);
    return true;
}
[[maybe_unused]] bool EntryOf(HostedPlatform& os, const PlaceNote& n, const Grown&, SearchEntry& e) {
    return os.EntryAt(n.Position, e);
}

// By day number and then position: positions are unique, so the order is
// total and the sort need not be stable.
bool Before(const Noted& a, const Noted& b) {
    const StampOrder x = DayOf(a), y = DayOf(b);
    return x < y || (x == y && a.Position < b.Position);
}

// Notes every entry of FileMask that is not passed over; false when memory
// ran out.
bool Read(Engine& en, Grown& files, Grown& names) {
    CorePlatform& os = en.p.os;
    SearchEntry e;
    uint32_t counted = 0;
    os.FindFirstEntry(en.p.FileMask, kMaskOrdinaryFiles, e);
    for (; os.LastDosError() == kDosOk; ++counted) {
        const uint32_t position = PositionOf(os, e, counted);
        if (!PassedOver(en, e, position)) {
            Noted n;
            size_t slot = 0;
            if (!NoteOf(os, e, position, names, n) || !files.Take(sizeof(Noted), slot)) return false;
            __builtin_memcpy(files.Data() + slot, &n, sizeof n);
        }
        os.FindNextEntry(e);
    }
    return true;
}

// One group: every file still in the search whose stamp is the group's,
// in search order.
void TreatGroup(Engine& en, Noted* f, size_t n, size_t first, const Grown& names) {
    const StampValue stamp = f[first].Time;
    const bool leaves = !en.p.Mode->Keep || en.p.Mode->Preview;
    bool firstOfGroup = true;
    for (size_t j = first; j < n && DayOf(f[j]) == en.s.Candidate; ++j) {
        if (f[j].Gone || f[j].Time != stamp) continue;
        SearchEntry e;
        if (!EntryOf(en.p.os, f[j], names, e)) {
            f[j].Gone = true;
            continue;
        }
        const bool processed = TreatFile(en, e, f[j].Position, firstOfGroup);
        firstOfGroup = false;
        if (processed && leaves) f[j].Gone = true;
        AfterEntry(en);
    }
}

[[noreturn]] void Walk(Engine& en, Noted* f, size_t n, const Grown& names) {
    size_t cursor = 0;  // everything before it has left or lies at or below the bound
    for (;;) {
        while (cursor < n && (f[cursor].Gone || DayOf(f[cursor]) <= en.s.LowerBound)) ++cursor;
        if (cursor == n) EndRunNoGroupLeft(en);
        en.s.Candidate = DayOf(f[cursor]);
        BeginGroup(en, f[cursor].Time);
        TreatGroup(en, f, n, cursor, names);
        AfterGroup(en);
    }
}

}  // namespace

bool RunIndexed(Engine& en, Memory& memory) {
    Grown files(memory);
    Grown names(memory);
    if (!Read(en, files, names)) return false;
    Noted* f = reinterpret_cast<Noted*>(files.Data());
    const size_t n = files.Used() / sizeof(Noted);
    ItemsInPlace<Noted> items{f};
    SortInPlace(items, n, Before);
    Walk(en, f, n, names);
}

}  // namespace kova
