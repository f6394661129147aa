#include "core/services/json_text.h"

#include <nlohmann/json.hpp>

#include <unordered_map>

namespace veltra::json_text {

void appendQuoted(std::string &out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.push_back(hex[(c >> 4) & 0xf]);
                out.push_back(hex[c & 0xf]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

// nlohmann's shortest round-trip form ("1.0", "1e+300"); reals are rare in column values.
void appendReal(std::string &out, double value) { out += nlohmann::json(value).dump(); }

void ObjectMembers::start(std::string &out) {
    members_.clear();
    // Clearing a hash set costs its size: a large one is let go, so small objects stay cheap.
    if (keys_.bucket_count() > 64) keys_ = {};
    else keys_.clear();
    duplicate_ = false;
    objectStart_ = out.size();
    out.push_back('{');
}

void ObjectMembers::key(std::string &out, std::string_view key) {
    if (!members_.empty()) out.push_back(',');
    Member m{key, out.size(), 0, 0};
    appendQuoted(out, key);
    out.push_back(':');
    m.valueStart = out.size();
    members_.push_back(m);
    if (!keys_.insert(key).second) duplicate_ = true;
}

void ObjectMembers::valueWritten(const std::string &out) { members_.back().end = out.size(); }

void ObjectMembers::finish(std::string &out) {
    out.push_back('}');
    if (!duplicate_) return;
    std::unordered_map<std::string_view, size_t> last;
    for (size_t i = 0; i < members_.size(); ++i) last[members_[i].key] = i;
    std::string rebuilt = "{";
    std::unordered_set<std::string_view> written;
    for (const Member &m : members_) {
        if (!written.insert(m.key).second) continue;
        const Member &value = members_[last.at(m.key)];
        if (rebuilt.size() > 1) rebuilt.push_back(',');
        rebuilt.append(out, m.start, m.valueStart - m.start);
        rebuilt.append(out, value.valueStart, value.end - value.valueStart);
    }
    rebuilt.push_back('}');
    out.replace(objectStart_, std::string::npos, rebuilt);
}

}  // namespace veltra::json_text
