#include "core/services/sync_body_reader.h"

#include "core/services/database_sync_service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>

using namespace veltra;

namespace {

const DatabaseSyncTable &table(const QString &name) {
    for (const auto &t : DatabaseSyncService::tables())
        if (t.tableName == name) return t;
    throw std::logic_error("no such table");
}

// The message of the failed reading, or empty when the body was read.
QString failure(const std::string &body, const QString &tableName = QStringLiteral("exam_items")) {
    try {
        readSyncRecords(QByteArray::fromStdString(body), table(tableName), nullptr);
    } catch (const DatabaseSyncException &e) {
        return e.message();
    }
    return {};
}

// The stored text of exam_items.description for one record.
std::string described(const std::string &value) {
    const SyncRows rows = readSyncRecords(
        QByteArray::fromStdString(R"({"data":[{"id":1,"description":)" + value + "}]}"), table("exam_items"), nullptr);
    std::string text;
    rows.forEachRow([&](const std::vector<SyncRows::Cell> &cells) { text = std::string(cells.at(2).text); });
    return text;
}

std::string repeated(const std::string &piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// A column value nested `levels` arrays deep.
std::string nested(int levels) { return repeated("[", levels) + repeated("]", levels); }

// An object of n members, {"k0":0,"k1":0,...}.
std::string wide(int n) {
    std::string out = "{";
    for (int i = 0; i < n; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return out + "}";
}

TEST(SyncBodyReaderTest, AcceptsExactlyTheJsonThatAJsonParserAccepts) {
    // Bodies changed at random, one to three bytes at a time: each must be read or refused as
    // invalid JSON just as a full parser decides.
    const std::vector<std::string> seeds = {
        R"({"data":[{"id":1,"description":"x\u00e9\n","points":[1,2.5,-3e2,{"k":null}],"exam_id":true},{"id":"2","x":{}}],"n":[]})",
        R"([{"id":3,"points":12345678901234567890123,"description":-0.0,"exam_id":1E-7,"created_by":"\ud83d\ude00"}])",
        R"({"data":[]})", "[]", "{}", "42", "\"s\"", "null", "[{\"id\":1}]", "-1.5e3"};
    const std::string alphabet = "{}[]\",:\\0123456789eE+-.tfnulrsa \n\x01\xc3\xa9\xff";
    int invalid = 0;
    const auto check = [&invalid](const std::string &body) {
        const bool refused = failure(body).startsWith(QStringLiteral("Invalid JSON in sync response for exam_items"));
        invalid += refused;
        EXPECT_EQ(refused, !nlohmann::json::accept(body)) << nlohmann::json(body).dump();
        return refused == !nlohmann::json::accept(body);
    };
    // Edges of the document as a whole, which simdjson reads differently at the root.
    for (const char *body : {"null\n", " null ", "nullx", "null null", "[1] x", "{} ]", "\"a\" \"b\"", "42 ", "4 2", ""})
        check(body);
    std::mt19937 random(28);
    for (int i = 0; i < 20000; ++i) {
        std::string body = seeds[random() % seeds.size()];
        for (int edits = 1 + int(random() % 3); edits > 0 && !body.empty(); --edits) {
            const size_t at = random() % body.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0: body.erase(at, 1); break;
            case 1: body.insert(at, 1, c); break;
            default: body[at] = c;
            }
        }
        if (!check(body)) break;
    }
    EXPECT_GT(invalid, 1000) << "the changes make invalid JSON often enough to tell";
}

TEST(SyncBodyReaderTest, ArraysAndObjectsKeepTheJsonTextTheyAlwaysHad) {
    const char *values[] = {
        R"({"home":"a@x","n":[1,2.5]})",
        R"( { "spaced" : [ 1 , 2 ] } )",
        R"({"a":1,"b":2,"a":3})",                              // a key twice: first place, last value
        R"({"o":{"x":1,"x":{"y":2,"y":3}},"p":[{"q":1,"q":2}],"o":{"z":0}})",
        R"(["\"quote\\ \/ \b\f\n\r\t \u0001 \u001f \u007f é \u20ac \ud83d\ude00"])",
        R"([1.0,0.1,-0.0,1E5,1e300,2.5e-7,123456789012345678901234567890,-92233720368547758090])",
        R"([9223372036854775807,-9223372036854775808,18446744073709551615,0,-0])",
        R"([true,false,null,[],{},[[]],{"":{}}])",
    };
    for (const char *value : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(described(value), nlohmann::ordered_json::parse(value).dump());
    }
}

TEST(SyncBodyReaderTest, ATeacherPasswordIsHashedFromItsTextForm) {
    const struct {
        const char *value;
        const char *text;
    } cases[] = {
        {R"("  open sesame ")", "open sesame"}, {"1234", "1234"}, {"-7", "-7"}, {"12.5", "12.5"}, {"1.0", "1.0"},
        {"18446744073709551615", "18446744073709551615"}, {"true", "1"}, {"false", "0"},
        {R"(["a", 1])", R"(["a",1])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        PasswordHashes hashes;
        readSyncRecords(QByteArray("[{\"id\":1,\"exam_password\":") + c.value + "}]", table("exams"), &hashes);
        ASSERT_EQ(hashes.entries.size(), 1u);
        EXPECT_EQ(hashes.entries.front().key, QString::fromUtf8(c.text));
    }
}

TEST(SyncBodyReaderTest, DepthAndMemberLimitsFailTheTableAndNameTheLimit) {
    const QString depth = QStringLiteral("exam_items sync failed: the answer nests arrays or objects deeper than 64 levels");
    const QString members = QStringLiteral("exam_items sync failed: an object in the answer has more than 10000 members");
    // Levels: the body object 1, "data" 2, the record 3, the column value from 4.
    const std::string record = R"({"data":[{"id":1,"description":)";
    struct Case {
        const char *name;
        std::string body;
        QString message;  // empty: read
    };
    const Case cases[] = {
        {"a column value at the deepest level", record + nested(kMaxJsonDepth - 3) + "}]}", {}},
        {"one level deeper", record + nested(kMaxJsonDepth - 2) + "}]}", depth},
        {"a bare list one level deeper", R"([{"id":1,"description":)" + nested(kMaxJsonDepth - 1) + "}]", depth},
        {"200,000 levels in a column value", record + nested(200000) + "}]}", depth},
        {"200,000 levels in a member that is dropped", R"({"data":[{"id":1,"x":)" + nested(200000) + "}]}", depth},
        {"200,000 levels beside data", R"({"meta":)" + nested(200000) + R"(,"data":[]})", depth},
        {"an object of the most members", record + wide(kMaxJsonMembers) + "}]}", {}},
        {"one member more", record + wide(kMaxJsonMembers + 1) + "}]}", members},
        {"300,000 members in a column value", record + wide(300000) + "}]}", members},
        {"300,000 members in a dropped member", R"({"data":[{"id":1,"x":)" + wide(300000) + "}]}", members},
        {"a record of 10,001 members", "[" + wide(kMaxJsonMembers + 1).insert(1, R"("id":1,)") + "]", members},
        {"a body object of 10,001 members", wide(kMaxJsonMembers + 1), members},
        // A limit is met before a fault later on: reading stops at once.
        {"deep, then broken", record + nested(100) + R"(,"points":tru}]})", depth},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(c.body), c.message);
    }
}

}  // namespace
