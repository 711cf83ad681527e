// Writing JSON: strings, numbers and objects, for the report's lines.
//
// Names and paths become JSON strings that give back their exact bytes. A
// Linux name is bytes, not text: where they are valid UTF-8 they are
// written as they are, and each byte that is not is written as the code
// point U+DC80 plus its value less 80h (U+DCE9 for E9h), as a lone
// surrogate escape — the form os.fsdecode gives in Python, so that
// os.fsencode returns the name. Control characters are escaped as JSON
// requires, and DEL and the C1 controls too, so that a report on a
// terminal cannot act on it.
//
// A report can hold a million objects, so the writing costs little per
// member: the bytes that need no escape are copied a run at a time,
// numbers are made without a text of their own on the heap, and a member
// is made on the stack and added to its object in one piece.
#ifndef KOVA_PLATFORM_HOST_RUN_JSON_TEXT_H
#define KOVA_PLATFORM_HOST_RUN_JSON_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kova::host {

// Appends the bytes as one JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view bytes);

// How many of the first bytes are printable ASCII that a JSON string holds
// as it is (all of them, for most names).
size_t PlainAsciiLength(std::string_view bytes);

// A number as JSON writes it: decimal, a minus sign before it when
// negative.
class JsonNumber {
public:
    explicit JsonNumber(int64_t value);
    std::string_view Text() const { return {digits_, length_}; }

private:
    char digits_[20];  // 19 digits and a sign at most
    size_t length_;
};

// One object, its members in the order they are added. The keys are the
// program's own words, which need no escape.
class JsonObject {
public:
    JsonObject() = default;
    // An object of the report, which says first what it is; with room for
    // the whole of a file's object from the start.
    explicit JsonObject(std::string_view type);

    JsonObject& Number(std::string_view key, int64_t value);
    // A count that may be unknown (-1 or less): null then.
    JsonObject& Known(std::string_view key, int64_t value);
    JsonObject& String(std::string_view key, std::string_view bytes);
    // A value that is JSON already: null, true, an object made apart.
    JsonObject& Raw(std::string_view key, std::string_view json);

    // The members without the braces.
    const std::string& Members() const { return text_; }
    // The object as a line of its own, LF at its end; made of the
    // members' own text, which it takes.
    std::string Line() &&;

private:
    void Member(std::string_view key, std::string_view value, bool quoted);
    std::string text_;
};

}  // namespace kova::host

#endif
