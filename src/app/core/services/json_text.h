#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Compact JSON text in the form the client has always stored arrays and objects of the server's
// records (that of nlohmann's dump()), written piece by piece as a body is read.
namespace veltra::json_text {

// Escapes for the quote, the backslash and control characters; everything else as it is.
void appendQuoted(std::string &out, std::string_view text);
void appendReal(std::string &out, double value);

template <typename Integer>
void appendDecimal(std::string &out, Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, size_t(end - digits));
}

// The members of one object being written. A key given twice keeps its first place and its last
// value, as a JSON map does; that costs time linear in the object. Reused from object to object.
class ObjectMembers {
public:
    void start(std::string &out);
    // Writes the separator and "key":, then the caller writes the value. The key's characters
    // must stay in place until finish().
    void key(std::string &out, std::string_view key);
    void valueWritten(const std::string &out);
    void finish(std::string &out);

private:
    struct Member {
        std::string_view key;
        size_t start, valueStart, end;  // offsets in the output: `"key":`, then the value
    };
    std::vector<Member> members_;
    std::unordered_set<std::string_view> keys_;
    size_t objectStart_ = 0;
    bool duplicate_ = false;
};

}  // namespace veltra::json_text
