// The indexed walk (see indexed.h).
#include "engine/indexed.h"

#include <type_traits>

#include "disk/cluster.h"
#include "engine/day_number.h"
#include "engine/sort_in_place.h"

namespace kova {
namespace {

// One file of the read as a DOS-sized build keeps it, as small as a note
// can be while the walk needs no second look at the directory: its stamp,
// its size in clusters, its place among the noted files (which breaks ties
// of day numbers in search order), its read-only bit, and its 8.3 name as
// a directory entry holds it, blank-padded and without the dot; 19 bytes,
// so that 30,000 files fit in what DOS has free. Its day number is worked
// out again for each comparison, which costs less than the 4 bytes would.
// A file whose size in clusters or whose name the note cannot give back
// exactly (past 65,534 clusters, a size whose rounding passes the largest
// count, a name with a closing dot) is found again by name when it is
// treated: a search of the directory, which costs as much as the directory
// is long.
#pragma pack(push, 1)
struct NameNote {
    StampValue Time;
    uint16_t Clusters;    // kFoundAgain: the entry is found again by name
    uint16_t Order;       // bits 0-14: place among the noted files; bit 15: read-only
    char Name[11];        // Name[0] is 0 once the file is gone: erased or marked
};
#pragma pack(pop)
constexpr uint16_t kFoundAgain = 0xFFFF;
constexpr uint16_t kReadOnlyBit = 0x8000;
constexpr uint32_t kMostNamed = 0x8000;  // places a NameNote holds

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

using Noted = std::conditional_t<std::is_same_v<CorePlatform, HostedPlatform>, PlaceNote, NameNote>;

[[maybe_unused]] StampOrder DayOf(const NameNote& n) { return OrderOf(n.Time); }
[[maybe_unused]] StampOrder DayOf(const PlaceNote& n) { return OrderOf(n.Time); }

[[maybe_unused]] bool IsGone(const NameNote& n) { return n.Name[0] == 0; }
[[maybe_unused]] bool IsGone(const PlaceNote& n) { return n.Gone != 0; }
[[maybe_unused]] void SetGone(NameNote& n) { n.Name[0] = 0; }
[[maybe_unused]] void SetGone(PlaceNote& n) { n.Gone = 1; }

// Where an entry of the search stands: the count of entries before it, or
// the platform's place where the walk asks the platform for the entry.
[[maybe_unused]] uint32_t PositionOf(Platform&, const SearchEntry&, uint32_t counted) { return counted; }
[[maybe_unused]] uint32_t PositionOf(HostedPlatform& os, const SearchEntry& e, uint32_t) { return os.PlaceOf(e); }

// The place that orders a note among those of one day number: search order.
[[maybe_unused]] uint32_t PlaceOf(const NameNote& n) { return n.Order & (kReadOnlyBit - 1u); }
[[maybe_unused]] uint32_t PlaceOf(const PlaceNote& n) { return n.Position; }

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

// A block of lent memory that grows by doubling from 4 KiB, and where the
// lender cannot double it, to the most the lender can still give. A lender
// that cannot give the first 4 KiB is too short of memory to be asked more.
class Lent {
public:
    explicit Lent(Memory& memory) : memory_(memory) {}
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    ~Lent() { memory_.Resize(block_, capacity_, 0); }

    size_t Used() const { return used_; }
    // Appends n bytes; false when memory is out.
    bool Append(const void* bytes, size_t n) {
        if (capacity_ - used_ < n && !Grow(n)) return false;
        Put(used_, bytes, n);
        used_ += n;
        return true;
    }
    void Get(size_t at, void* to, size_t n) const { Access::Get(memory_, block_, at, to, n); }
    void Put(size_t at, const void* from, size_t n) { Access::Put(memory_, block_, at, from, n); }

private:
    static constexpr size_t kFirstBlock = 4096;

    // Room for n more bytes.
    bool Grow(size_t n) {
        size_t wanted = capacity_ == 0 ? kFirstBlock : capacity_;
        while (wanted - used_ < n) wanted *= 2;
        if (GrowTo(wanted)) return true;
        if (capacity_ == 0) return false;
        const size_t most = memory_.MostLendable(block_, capacity_);
        return most > capacity_ && most - used_ >= n && GrowTo(most);
    }
    bool GrowTo(size_t size) {
        void* grown = memory_.Resize(block_, capacity_, size);
        if (grown == nullptr) return false;
        block_ = grown;
        capacity_ = size;
        return true;
    }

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
    bool Add(const Noted& n) { return lent_.Append(&n, sizeof n); }
    Noted At(size_t i) const {
        Noted n;
        lent_.Get(i * sizeof(Noted), &n, sizeof n);
        return n;
    }
    void Set(size_t i, const Noted& n) { lent_.Put(i * sizeof(Noted), &n, sizeof n); }

private:
    Lent lent_;
};

// The 11 bytes of a name of up to 8 and up to 3 characters, blank-padded;
// false for any other name. exact: the bytes give the name back as it is
// (not so for a closing dot, which DOSBox's FAT driver shows on a name
// without an extension, nor for a blank at the end of a part: the name is
// then found again by those bytes).
bool Packs(const Text& name, char (&to)[11], bool& exact) {
    __builtin_memset(to, ' ', sizeof to);
    TextLength i = 0;
    for (; i < name.len && name.data[i] != '.'; ++i) {
        if (i == 8) return false;
        to[i] = name.data[i];
    }
    exact = (i < name.len - 1 || i == name.len) && name.data[0] != ' ' && name.data[name.len - 1] != ' ' &&
            (i == 0 || name.data[i - 1] != ' ');
    if (i == 0) return false;
    if (i == name.len) return true;
    const TextLength ext = static_cast<TextLength>(name.len - i - 1);
    if (ext > 3) return false;
    for (TextLength k = 0; k < ext; ++k) {
        const char c = name.data[i + 1 + k];
        if (c == '.') return false;
        to[8 + k] = c;
    }
    return true;
}

// The name of 11 bytes: each part up to its last byte that is no blank
// (a blank inside a part is the name's own).
void Unpack(const char (&from)[11], Text& name) {
    int base = 8, ext = 11;
    while (base > 0 && from[base - 1] == ' ') --base;
    while (ext > 8 && from[ext - 1] == ' ') --ext;
    name.len = 0;
    for (int i = 0; i < base; ++i) name.Append(from[i]);
    if (ext > 8) name.Append('.');
    for (int i = 8; i < ext; ++i) name.Append(from[i]);
}

// A size as the whole clusters it takes, where the note can give it back:
// the treatment reads a size only rounded up to clusters (and the rounded
// size rounds to itself). Else kFoundAgain: a size past 65,534 clusters,
// one whose rounding passes the largest count, or no cluster size at all.
uint16_t ClustersOf(const Program& p, ByteCount size) {
    const ByteCount c = p.ClusterSize;
    if (c == 0 || size < 0) return kFoundAgain;
    const ByteCount rounded = RoundUpToCluster(p.ClusterSize, size);
    if (rounded % c != 0 || rounded / c >= kFoundAgain) return kFoundAgain;
    return static_cast<uint16_t>(rounded / c);
}

// The note of the entry that is the count-th noted; false past the places a
// note holds or for a name that is not 8.3 (no FAT directory has either).
[[maybe_unused]] bool NoteOf(const Program& p, const SearchEntry& e, uint32_t, size_t count, NameNote& n) {
    bool exact = false;
    if (count >= kMostNamed || !Packs(e.Name, n.Name, exact)) return false;
    n.Time = e.Time;
    n.Clusters = exact ? ClustersOf(p, e.Size) : kFoundAgain;
    n.Order = static_cast<uint16_t>(count | ((e.Attr & kAttrReadOnly) != 0 ? kReadOnlyBit : 0));
    return true;
}
[[maybe_unused]] bool NoteOf(const Program&, const SearchEntry& e, uint32_t position, size_t, PlaceNote& n) {
    n.Time = e.Time;
    n.Position = position & 0x7FFFFFFFu;
    n.Gone = 0;
    return true;
}

// The entry a note stands for, as the search returned it; false where the
// platform no longer has it.
[[maybe_unused]] bool EntryOf(const Program& p, Platform& os, const NameNote& n, SearchEntry& e) {
    Unpack(n.Name, e.Name);
    if (n.Clusters == kFoundAgain) {
        const Text name = e.Name;
        os.FindFirstEntry(name, kMaskOrdinaryFiles, e);
        return os.LastDosError() == kDosOk;
    }
    e.Time = n.Time;
    e.Size = static_cast<ByteCount>(n.Clusters) * p.ClusterSize;
    e.Attr = (n.Order & kReadOnlyBit) != 0 ? kAttrReadOnly : 0;
    return true;
}
[[maybe_unused]] bool EntryOf(const Program&, HostedPlatform& os, const PlaceNote& n, SearchEntry& e) {
    return os.EntryAt(n.Position, e);
}

// Where the stamp of the group a note leads comes from: a place note keeps
// it; a name note's entry is made or found again (into e), false where it
// is no longer there.
[[maybe_unused]] bool LeadOf(const Program&, HostedPlatform&, const PlaceNote& n, SearchEntry&, StampValue& stamp,
                            bool& found) {
    stamp = n.Time;
    found = false;
    return true;
}
[[maybe_unused]] bool LeadOf(const Program& p, Platform& os, const NameNote& n, SearchEntry& e, StampValue& stamp,
                            bool& found) {
    found = EntryOf(p, os, n, e);
    stamp = e.Time;
    return found;
}

// Whether a note may be of the group of stamp before its entry is at hand.
[[maybe_unused]] bool MayBeOf(const PlaceNote& n, StampValue stamp) { return n.Time == stamp; }
[[maybe_unused]] bool MayBeOf(const NameNote& n, StampValue stamp) { return n.Clusters == kFoundAgain || n.Time == stamp; }

// The notes ahead of the one being treated whose entries the hosted
// platform is told of: it keeps the entries in search order, and the walk
// takes them in stamp order, far apart in its memory. DOS is told nothing.
constexpr size_t kToldAhead = 16;
[[maybe_unused]] void TellAhead(Platform&, const Notes&, size_t) {}
template <typename Held>
void TellAhead(HostedPlatform& os, const Held& f, size_t at) {
    if (at + kToldAhead < f.Count()) os.EntrySoon(f.At(at + kToldAhead).Position);
}

// By day number and then position: positions are unique, so the order is
// total and the sort need not be stable.
bool Before(const Noted& a, const Noted& b) {
    const StampOrder x = DayOf(a), y = DayOf(b);
    return x < y || (x == y && PlaceOf(a) < PlaceOf(b));
}

// Notes every entry of FileMask that is not passed over; false when memory
// ran out or an entry cannot be noted.
bool Read(Engine& en, Notes& files) {
    CorePlatform& os = en.p.os;
    SearchEntry e;
    uint32_t counted = 0;
    os.FindFirstEntry(en.p.FileMask, kMaskOrdinaryFiles, e);
    for (; os.LastDosError() == kDosOk; ++counted) {
        const uint32_t position = PositionOf(os, e, counted);
        if (!PassedOver(en, e, position)) {
            Noted n;
            if (!NoteOf(en.p, e, position, files.Count(), n) || !files.Add(n)) return false;
        }
        os.FindNextEntry(e);
    }
    return true;
}

// The group the note at first leads: every file still in the search whose
// stamp is the lead's, in search order. False, with the lead marked gone
// and no group begun, where the lead's file is no longer there.
bool TreatGroup(Engine& en, Notes& f, size_t first) {
    SearchEntry e;
    StampValue stamp = 0;
    bool leadFound = false;
    Noted note = f.At(first);
    if (!LeadOf(en.p, en.p.os, note, e, stamp, leadFound)) {
        SetGone(note);
        f.Set(first, note);
        return false;
    }
    BeginGroup(en, stamp);
    const size_t n = f.Count();
    const bool leaves = !en.p.Mode->Keep || en.p.Mode->Preview;
    bool firstOfGroup = true;
    for (size_t j = first; j < n; ++j) {
        note = f.At(j);
        if (DayOf(note) != en.s.Candidate) break;
        if (IsGone(note) || !MayBeOf(note, stamp)) continue;
        TellAhead(en.p.os, f, j);
        if (!(j == first && leadFound) && !EntryOf(en.p, en.p.os, note, e)) {
            SetGone(note);
            f.Set(j, note);
            continue;
        }
        if (e.Time != stamp) continue;
        const Treated treated = TreatFile(en, e, PlaceOf(note), firstOfGroup);
        if (treated == Treated::KeptOut) {
            SetGone(note);
            f.Set(j, note);
            continue;
        }
        firstOfGroup = false;
        if (treated == Treated::Processed && leaves) {
            SetGone(note);
            f.Set(j, note);
        }
        AfterEntry(en);
    }
    return true;
}

[[noreturn]] void Walk(Engine& en, Notes& f) {
    const size_t n = f.Count();
    size_t cursor = 0;  // everything before it has left or lies at or below the bound
    for (;;) {
        for (; cursor < n; ++cursor) {
            const Noted at = f.At(cursor);
            if (!IsGone(at) && AboveBound(en.s, DayOf(at))) {
                en.s.Candidate = DayOf(at);
                break;
            }
        }
        if (cursor == n) EndRunNoGroupLeft(en);
        if (TreatGroup(en, f, cursor)) AfterGroup(en);
    }
}

}  // namespace

bool RunIndexed(Engine& en, Memory& memory) {
    Notes files(memory);
    if (!Read(en, files)) return false;
    SortInPlace(files, files.Count(), Before);
    Walk(en, files);
}

}  // namespace kova
