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

// The two ways to the bytes of a lent block, chosen by the build
// (platform/config.h): in place, or through the lender's copies.
struct InPlace {
    static void Get(Memory&, const void* block, size_t at, void* to, size_t n) {
        __builtin_memcpy(to, static_cast<const char*>(block) + at, n);
    }
    static void Put(Memory&, void* block, size_t at, const void* from, size_t n) {
        __builtin_memcpy(static_cast<char*>(block) + at, from, n);
    }
};
struct ByCopy {
    static void Get(Memory& m, const void* block, size_t at, void* to, size_t n) { m.Read(block, at, to, n); }
    static void Put(Memory& m, void* block, size_t at, const void* from, size_t n) { m.Write(block, at, from, n); }
};
using Access = std::conditional_t<kLentMemoryInPlace, InPlace, ByCopy>;

// A block of lent memory that grows by doubling.
class Lent {
public:
    explicit Lent(Memory& memory) : memory_(memory) {}
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    ~Lent() { memory_.Resize(block_, capacity_, 0); }

    size_t Used() const { return used_; }
    // Appends n bytes; false when memory is out.
    bool Append(const void* bytes, size_t n, size_t& at) {
        if (capacity_ - used_ < n) {
            size_t wanted = capacity_ == 0 ? 4096 : capacity_;
            while (wanted - used_ < n) wanted *= 2;
            void* grown = memory_.Resize(block_, capacity_, wanted);
            if (grown == nullptr) return false;
            block_ = grown;
            capacity_ = wanted;
        }
        at = used_;
        used_ += n;
        Put(at, bytes, n);
        return true;
    }
    void Get(size_t at, void* to, size_t n) const { Access::Get(memory_, block_, at, to, n); }
    void Put(size_t at, const void* from, size_t n) { Access::Put(memory_, block_, at, from, n); }

private:
    Memory& memory_;
    void* block_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

// The noted files, one record each.
class Notes {
public:
    explicit Notes(Memory& memory) : lent_(memory) {}
    size_t Count() const { return lent_.Used() / sizeof(Noted); }
    bool Add(const Noted& n) {
        size_t at = 0;
        return lent_.Append(&n, sizeof n, at);
    }
    Noted At(size_t i) const {
        Noted n;
        lent_.Get(i * sizeof(Noted), &n, sizeof n);
        return n;
    }
    void Set(size_t i, const Noted& n) { lent_.Put(i * sizeof(Noted), &n, sizeof n); }

private:
    Lent lent_;
};

// The note of an entry found at position; false when memory ran out.
[[maybe_unused]] bool NoteOf(Platform&, const SearchEntry& e, uint32_t position, Lent& names, WholeNote& n) {
    size_t nameAt = 0;
    if (!names.Append(e.Name.data, e.Name.len, nameAt)) return false;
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
[[maybe_unused]] bool NoteOf(HostedPlatform&, const SearchEntry& e, uint32_t position, Lent&, PlaceNote& n) {
    n.Time = e.Time;
    n.Position = position & 0x7FFFFFFFu;
    n.Gone = 0;
    return true;
}

// The entry a note stands for, as the search returned it; false where the
// platform no longer has it.
[[maybe_unused]] bool EntryOf(Platform&, const WholeNote& n, const Lent& names, SearchEntry& e) {
    e.Attr = n.Attr;
    e.Time = n.Time;
    e.Size = n.Size;
    names.Get(n.NameAt, e.Name.data, n.NameLength);
    e.Name.len = n.NameLength;
    return true;
}
[[maybe_unused]] bool EntryOf(HostedPlatform& os, const PlaceNote& n, const Lent&, SearchEntry& e) {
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
bool Read(Engine& en, Notes& files, Lent& names) {
    CorePlatform& os = en.p.os;
    SearchEntry e;
    uint32_t counted = 0;
    os.FindFirstEntry(en.p.FileMask, kMaskOrdinaryFiles, e);
    for (; os.LastDosError() == kDosOk; ++counted) {
        const uint32_t position = PositionOf(os, e, counted);
        if (!PassedOver(en, e, position)) {
            Noted n;
            if (!NoteOf(os, e, position, names, n) || !files.Add(n)) return false;
        }
        os.FindNextEntry(e);
    }
    return true;
}

// One group: every file still in the search whose stamp is the group's,
// in search order.
void TreatGroup(Engine& en, Notes& f, size_t first, const Lent& names) {
    const size_t n = f.Count();
    const StampValue stamp = f.At(first).Time;
    const bool leaves = !en.p.Mode->Keep || en.p.Mode->Preview;
    bool firstOfGroup = true;
    for (size_t j = first; j < n; ++j) {
        Noted note = f.At(j);
        if (DayOf(note) != en.s.Candidate) break;
        if (note.Gone || note.Time != stamp) continue;
        SearchEntry e;
        if (!EntryOf(en.p.os, note, names, e)) {
            note.Gone = true;
            f.Set(j, note);
            continue;
        }
        const Treated treated = TreatFile(en, e, note.Position, firstOfGroup);
        if (treated == Treated::KeptOut) {
            note.Gone = true;
            f.Set(j, note);
            continue;
        }
        firstOfGroup = false;
        if (treated == Treated::Processed && leaves) {
            note.Gone = true;
            f.Set(j, note);
        }
        AfterEntry(en);
    }
}

[[noreturn]] void Walk(Engine& en, Notes& f, const Lent& names) {
    const size_t n = f.Count();
    size_t cursor = 0;  // everything before it has left or lies at or below the bound
    for (;;) {
        Noted at = {};
        for (; cursor < n; ++cursor) {
            at = f.At(cursor);
            if (!at.Gone && DayOf(at) > en.s.LowerBound) break;
        }
        if (cursor == n) EndRunNoGroupLeft(en);
        en.s.Candidate = DayOf(at);
        BeginGroup(en, at.Time);
        TreatGroup(en, f, cursor, names);
        AfterGroup(en);
    }
}

}  // namespace

bool RunIndexed(Engine& en, Memory& memory) {
    Notes files(memory);
    Lent names(memory);
    if (!Read(en, files, names)) return false;
    SortInPlace(files, files.Count(), Before);
    Walk(en, files, names);
}

}  // namespace kova
