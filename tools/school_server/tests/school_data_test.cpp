/*
 * Checks the rows that buildDemoSchool and buildGeneratedSchool produce, without starting a
 * server. The demo tests compare accounts with demoAccounts() and examine the exam schedules at
 * several fixed times of day; the generated tests check table sizes, the shared password hash and
 * repeatability. Both kinds of school pass through expectConsistent, which relies on ids() and on
 * the rows holding each table listed in kTableEndpoints. Times are built and parsed in the local
 * zone, so they can be compared with now directly.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <set>
#include <string>

#include "bcrypt_hash.h"
#include "demo_school.h"
#include "endpoints.h"
#include "generated_school.h"

using namespace school_server;
using Json = nlohmann::ordered_json;

namespace {

std::time_t localTime(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // -1 leaves it to mktime to find out whether daylight saving applies on that date; a fixed 0
    // would move summer times by an hour in zones that have it.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Reads "YYYY-MM-DD HH:MM:SS" as local time; nullopt for null.
std::optional<std::time_t> parseLocal(const Json& value) {
    if (value.is_null()) return std::nullopt;
    std::tm tm{};
    const std::string text = value.get<std::string>();
    // sscanf returns the number of fields converted, so anything but 6 means the text was cut
    // short or has another form. The fields are read as written and moved to tm's base afterwards:
    // 2026-03 becomes tm_year 126 and tm_mon 2.
    EXPECT_EQ(std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                          &tm.tm_min, &tm.tm_sec),
              6)
        << text;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Returns a reference into rows, so rows must outlive its use. The table must be a key of rows; an
// id that is not there throws, which fails the test with the id and table named.
const Json& rowById(const SchoolRows& rows, std::string_view table, long long id) {
    for (const Json& row : rows.find(table)->second)
        if (row["id"] == id) return row;
    throw std::runtime_error("no row " + std::to_string(id) + " in " + std::string(table));
}

// The set folds repeated ids together, so ids 1, 2, 2 give a size of 2 against 3 rows;
// expectConsistent uses that difference to find duplicates.
std::set<long long> ids(const SchoolRows& rows, std::string_view table) {
    std::set<long long> out;
    for (const Json& row : rows.find(table)->second) out.insert(row["id"].get<long long>());
    return out;
}

// References between the tables point at rows that exist, ids are unique, and every
// record carries the columns the client copies, in the same order everywhere.
void expectConsistent(const SchoolRows& rows) {
    for (const auto& e : kTableEndpoints) {
        const Json& table = rows.find(e.table)->second;
        ASSERT_TRUE(table.is_array()) << e.table;
        EXPECT_EQ(ids(rows, e.table).size(), table.size()) << "duplicate ids in " << e.table;
        for (const Json& row : table) {
            // An empty row has no first or last key, so it must stop the check before begin() and
            // prev(end()) are read.
            ASSERT_FALSE(row.empty());
            // ordered_json keeps insertion order, which is what gives a first and last column
            // their meaning; plain json would sort the keys.
            EXPECT_EQ(row.begin().key(), "id") << e.table;
            EXPECT_EQ(std::prev(row.end()).key(), "deleted_at") << e.table;
            EXPECT_EQ(row.size(), table.front().size()) << e.table;
        }
    }
    // Collected once, so each reference below costs one set lookup; scanning the target table for
    // each of the 40000 generated class_list_students rows would be far slower.
    const auto users = ids(rows, "users");
    const auto students = ids(rows, "students");
    const auto classes = ids(rows, "class_list");
    const auto exams = ids(rows, "exams");
    const auto years = ids(rows, "school_years");
    for (const Json& s : rows.find("students")->second) EXPECT_TRUE(users.contains(s["user_id"])) << s;
    for (const Json& e : rows.find("class_list_students")->second) {
        EXPECT_TRUE(classes.contains(e["class_list_id"])) << e;
        EXPECT_TRUE(students.contains(e["student_id"])) << e;
    }
    for (const Json& c : rows.find("class_list")->second) EXPECT_TRUE(years.contains(c["school_year_id"])) << c;
    for (const Json& x : rows.find("exams")->second) EXPECT_TRUE(classes.contains(x["classlist_id"])) << x;
    for (const Json& i : rows.find("exam_items")->second) EXPECT_TRUE(exams.contains(i["exam_id"])) << i;
    for (const Json& c : rows.find("student_credentials")->second) EXPECT_TRUE(students.contains(c["student_id"])) << c;
}

}  // namespace

TEST(DemoSchool, AccountsCarryBcryptHashesOfTheDocumentedPasswords) {
    const SchoolRows rows = buildDemoSchool(std::time(nullptr));
    ASSERT_EQ(rows.find("users")->second.size(), demoAccounts().size());
    std::set<long long> usersWithStudent;
    for (const Json& s : rows.find("students")->second) usersWithStudent.insert(s["user_id"].get<long long>());

    for (const DemoAccount& account : demoAccounts()) {
        const Json* user = nullptr;
        // user stays null when no row matches, and the ASSERT below then stops before it is
        // dereferenced.
        for (const Json& row : rows.find("users")->second)
            if (row["username"] == account.username) user = &row;
        ASSERT_NE(user, nullptr) << account.username;
        const std::string hash = (*user)["password"];
        EXPECT_EQ(hash.substr(0, 7), "$2b$10$");
        EXPECT_TRUE(bcryptVerify(account.password, hash)) << account.username;
        // A wrong password must fail too, or a bcryptVerify that accepts everything would pass.
        EXPECT_FALSE(bcryptVerify(std::string(account.password) + "x", hash));
        EXPECT_EQ((*user)["is_active"], account.active ? 1 : 0);
        EXPECT_EQ(usersWithStudent.contains((*user)["id"].get<long long>()), account.hasStudent);
    }
}

TEST(DemoSchool, ExamsShowEverySituationAtAnyTimeOfTheDay) {
    // Early, midday and late: the schedules are placed relative to the day.
    for (const std::time_t now : {localTime(2026, 3, 15, 0, 5), localTime(2026, 3, 15, 12, 0),
                                  localTime(2026, 10, 31, 23, 55)}) {
        SCOPED_TRACE(now);
        const SchoolRows rows = buildDemoSchool(now);
        expectConsistent(rows);
        auto start = [&](long long id) { return parseLocal(rowById(rows, "exams", id)["start_date_time"]); };
        auto end = [&](long long id) { return parseLocal(rowById(rows, "exams", id)["end_date_time"]); };
        auto exam = [&](long long id) -> const Json& { return rowById(rows, "exams", id); };

        for (long long id : {demo_exam::kAvailableTimed, demo_exam::kAvailableUntimed, demo_exam::kWithExtension,
                             demo_exam::kNoItems, demo_exam::kServerClosed}) {
            EXPECT_LE(*start(id), now) << id;
            EXPECT_GE(*end(id), now) << id;
        }
        EXPECT_FALSE(exam(demo_exam::kAvailableTimed)["time_limit"].is_null());
        EXPECT_TRUE(exam(demo_exam::kAvailableUntimed)["time_limit"].is_null());
        EXPECT_GT(*start(demo_exam::kUpcoming), now);
        EXPECT_LT(*end(demo_exam::kEnded), now);
        EXPECT_EQ(exam(demo_exam::kServerClosed)["exam_status_id"], 1);
        EXPECT_GT(exam(demo_exam::kWithExtension)["time_limit_extension"].get<int>(), 0);
        EXPECT_EQ(exam(demo_exam::kWithExtension)["extension_password"], "extend16");
        EXPECT_FALSE(exam(demo_exam::kDeleted)["deleted_at"].is_null());

        std::map<long long, int> liveItems;
        // Deleted items are left out, so an exam whose items are all deleted counts as having
        // none.
        for (const Json& item : rows.find("exam_items")->second)
            if (item["deleted_at"].is_null()) ++liveItems[item["exam_id"].get<long long>()];
        for (const Json& e : rows.find("exams")->second) {
            const long long id = e["id"];
            EXPECT_EQ(e["exam_password"], "start" + std::to_string(id));
            EXPECT_EQ(e["reopen_password"], "reopen" + std::to_string(id));
            if (id == demo_exam::kNoItems) {
                // operator[] adds a missing id with count 0, so an exam without items compares as
                // 0.
                EXPECT_EQ(liveItems[id], 0);
            } else {
                EXPECT_GE(liveItems[id], 3) << id;
                EXPECT_LE(liveItems[id], 8) << id;
            }
        }
    }
}

TEST(GeneratedSchool, HasTheBenchmarkSizeAndSharesOneHash) {
    const SchoolRows rows = buildGeneratedSchool(std::time(nullptr), 1.0);
    const std::map<std::string, size_t> expected{{"users", 5000},       {"students", 5000},
                                                 {"class_list", 300},   {"class_list_students", 40000},
                                                 {"exams", 2000},       {"exam_items", 40000}};
    for (const auto& [table, count] : expected) EXPECT_EQ(rows.find(table)->second.size(), count) << table;
    expectConsistent(rows);

    const Json& users = rows.find("users")->second;
    EXPECT_TRUE(bcryptVerify(kGeneratedPassword, users.front()["password"].get<std::string>()));
    // bcrypt salts each hash, so hashing the same password separately per user would give
    // different texts. Equal texts show that one hash was reused, and verifying the first covers
    // them all.
    for (const Json& u : users) EXPECT_EQ(u["password"], users.front()["password"]);
    for (const Json& e : rows.find("exams")->second)
        for (const char* column : {"exam_password", "reopen_password", "extension_password"})
            EXPECT_FALSE(e[column].get<std::string>().empty());
}

TEST(GeneratedSchool, IsTheSameOnEveryRun) {
    const std::time_t now = localTime(2026, 5, 4, 9, 0);
    // now is fixed, so a difference can come only from state outside the arguments, such as a
    // random seed or the clock.
    EXPECT_EQ(renderBodies(buildGeneratedSchool(now, 0.1)), renderBodies(buildGeneratedSchool(now, 0.1)));
}
