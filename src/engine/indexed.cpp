// The indexed walk (see indexed.h).
#include "engine/indexed.h"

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

bool Before(const Noted& a, const Noted& b) {
    return a.Day < b.Day || (a.Day == b.Day && a.Position < b.Position);
}

void SiftDown(Noted* f, size_t root, size_t n) {
    for (;;) {
        size_t child = 2 * root + 1;
        if (child >= n) return;
        if (child + 1 < n && Before(f[child], f[child + 1])) ++child;
        if (!Before(f[root], f[child])) return;
        const Noted t = f[root];
        f[root] = f[child];
        f[child] = t;
        root = child;
    }
}

// In place, by day number and then position (positions are unique, so the
// order is total and no stability is needed).
void Sort(Noted* f, size_t n) {
    for (size_t i = n / 2; i-- > 0;) SiftDown(f, i, n);
    for (size_t end = n; end-- > 1;) {
        const Noted t = f[0];
        f[0] = f[end];
        f[end] = t;
        SiftDown(f, 0, end);
    }
}

// Notes every entry of FileMask that is not passed over; false when memory
// ran out.
bool Read(Engine& en, Grown& files, Grown& names) {
    Platform& os = en.p.os;
    SearchEntry e;
    uint32_t position = 0;
    os.FindFirstEntry(en.p.FileMask, kMaskOrdinaryFiles, e);
    for (; os.LastDosError() == kDosOk; ++position) {
        if (!PassedOver(en, e, position)) {
            size_t nameAt = 0, slot = 0;
            if (!names.Take(e.Name.len, nameAt) || !files.Take(sizeof(Noted), slot)) return false;
            __builtin_memcpy(names.Data() + nameAt, e.Name.data, e.Name.len);
            Noted n;
            n.Day = OrderOf(e.Time);
            n.Position = position;
            n.Time = e.Time;
            n.Size = e.Size;
            n.NameAt = static_cast<uint32_t>(nameAt);
            n.NameLength = e.Name.len;
            n.Attr = e.Attr;
            n.Gone = false;
            __builtin_memcpy(files.Data() + slot, &n, sizeof n);
        }
        os.FindNextEntry(e);
    }
    return true;
}

SearchEntry EntryOf(const Noted& n, const Grown& names) {
    SearchEntry e;
    e.Attr = n.Attr;
    e.Time = n.Time;
    e.Size = n.Size;
    e.Name.Append(names.Data() + n.NameAt, n.NameLength);
    return e;
}

// One group: every file still in the search whose stamp is the group's,
// in search order.
void TreatGroup(Engine& en, Noted* f, size_t n, size_t first, const Grown& names) {
    const StampValue stamp = f[first].Time;
    const bool leaves = !en.p.Mode->Keep || en.p.Mode->Preview;
    bool firstOfGroup = true;
    for (size_t j = first; j < n && f[j].Day == en.s.Candidate; ++j) {
        if (f[j].Gone || f[j].Time != stamp) continue;
        const bool processed = TreatFile(en, EntryOf(f[j], names), f[j].Position, firstOfGroup);
        firstOfGroup = false;
        if (processed && leaves) f[j].Gone = true;
        AfterEntry(en);
    }
}

[[noreturn]] void Walk(Engine& en, Noted* f, size_t n, const Grown& names) {
    size_t cursor = 0;  // everything before it has left or lies at or below the bound
    for (;;) {
        while (cursor < n && (f[cursor].Gone || f[cursor].Day <= en.s.LowerBound)) ++cursor;
        if (cursor == n) EndRunNoGroupLeft(en);
        en.s.Candidate = f[cursor].Day;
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
    Sort(f, n);
    Walk(en, f, n, names);
}

}  // namespace kova
