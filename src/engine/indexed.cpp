// The indexed walk (see indexed.h).
#include "engine/indexed.h"

#include <type_traits>

#include "engine/day_number.h"

namespace kova {
namespace {

// One file of the read.
struct Noted {
    StampOrder Day;
    uint32_t Position;  // in the search of FileMask
    StampValue Time;
    ByteCount Size;
    uint32_t NameAt;    // in the name pool
    TextLength NameLength;
    uint8_t Attr;
    bool Gone;          // erased or marked: no longer in the search
};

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

bool Before(const Noted& a, const Noted& b) {
    return a.Day < b.Day || (a.Day == b.Day && a.Position < b.Position);
}

// Moves the note at root down to its place in the heap of the first n.
void SiftDown(Notes& f, size_t root, size_t n) {
    const Noted moving = f.At(root);
    for (;;) {
        size_t child = 2 * root + 1;
        if (child >= n) break;
        Noted larger = f.At(child);
        if (child + 1 < n) {
            const Noted right = f.At(child + 1);
            if (Before(larger, right)) {
                larger = right;
                ++child;
            }
        }
        if (!Before(moving, larger)) break;
        f.Set(root, larger);
        root = child;
    }
    f.Set(root, moving);
}

// In place, by day number and then position (positions are unique, so the
// order is total and no stability is needed).
void Sort(Notes& f) {
    const size_t n = f.Count();
    for (size_t i = n / 2; i-- > 0;) SiftDown(f, i, n);
    for (size_t end = n; end-- > 1;) {
        const Noted last = f.At(end);
        f.Set(end, f.At(0));
        f.Set(0, last);
        SiftDown(f, 0, end);
    }
}

// Notes every entry of FileMask that is not passed over; false when memory
// ran out.
bool Read(Engine& en, Notes& files, Lent& names) {
    Platform& os = en.p.os;
    SearchEntry e;
    uint32_t position = 0;
    os.FindFirstEntry(en.p.FileMask, kMaskOrdinaryFiles, e);
    for (; os.LastDosError() == kDosOk; ++position) {
        if (!PassedOver(en, e, position)) {
            size_t nameAt = 0;
            if (!names.Append(e.Name.data, e.Name.len, nameAt)) return false;
            Noted n;
            n.Day = OrderOf(e.Time);
            n.Position = position;
            n.Time = e.Time;
            n.Size = e.Size;
            n.NameAt = static_cast<uint32_t>(nameAt);
            n.NameLength = e.Name.len;
            n.Attr = e.Attr;
            n.Gone = false;
            if (!files.Add(n)) return false;
        }
        os.FindNextEntry(e);
    }
    return true;
}

SearchEntry EntryOf(const Noted& n, const Lent& names) {
    SearchEntry e;
    e.Attr = n.Attr;
    e.Time = n.Time;
    e.Size = n.Size;
    names.Get(n.NameAt, e.Name.data, n.NameLength);
    e.Name.len = n.NameLength;
    return e;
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
        if (note.Day != en.s.Candidate) break;
        if (note.Gone || note.Time != stamp) continue;
        const bool processed = TreatFile(en, EntryOf(note, names), note.Position, firstOfGroup);
        firstOfGroup = false;
        if (processed && leaves) {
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
            if (!at.Gone && at.Day > en.s.LowerBound) break;
        }
        if (cursor == n) EndRunNoGroupLeft(en);
        en.s.Candidate = at.Day;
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
    Sort(files);
    Walk(en, files, names);
}

}  // namespace kova
