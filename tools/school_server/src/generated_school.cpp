/*
 * Builds a whole school in memory as JSON rows, drawing names, classes, enrolments and exams from
 * one pseudo-random sequence with a fixed start. Row counts are worked out first, then the tables
 * are filled in turn, and later rows refer to earlier ones through ids computed from loop
 * counters, not looked up. The single generator is shared by all steps, so adding, removing or
 * moving a draw changes the random values that come after it. Each row passes through one helper
 * that adds the audit columns before storing it.
 */
#include "generated_school.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bcrypt_hash.h"
#include "time_text.h"

namespace school_server {

namespace {

using Json = nlohmann::ordered_json;

// splitmix64: tiny, and unlike the standard distributions it gives the same sequence
// with every standard library.
class Random {
public:
    // Equal seeds give equal sequences, because the state below is all that a draw depends on.
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // The state advances by a fixed odd constant, and the shifts and multiplications scramble only
    // the copy that is returned. Unsigned arithmetic wraps around, so overflow is well defined
    // here.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [lo, hi].
    long long between(long long lo, long long hi) {
        // hi must not be below lo: with hi = lo - 1 the divisor would be zero. For between(7, 12)
        // the divisor is 6, the remainder is 0 to 5 and the result is 7 to 12.
        return lo + static_cast<long long>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }

    // chance(40) holds for the 40 values 1 to 40 out of 100, so 0 never holds and 100 always does.
    bool chance(int percent) { return between(1, 100) <= percent; }

    template <typename T, size_t N>
    const T& pick(const std::array<T, N>& items) {
        // Both bounds are inclusive, hence N - 1. N comes from the array's type, so a list can
        // grow without a change here, though that alters which entries the same draws select.
        return items[static_cast<size_t>(between(0, N - 1))];
    }

private:
    std::uint64_t state_;
};

// Changing the seed changes every randomly drawn value, while the row counts and the ids built
// from counters stay the same.
constexpr std::uint64_t kSeed = 20260315;
// bcrypt takes a salt of exactly 16 bytes, so the array length must stay as it is.
constexpr std::array<unsigned char, 16> kSharedSalt{'v', 'e', 'l', 't', 'r', 'a', '-', 'g',
                                                    'e', 'n', 'e', 'r', 'a', 't', 'e', 'd'};

constexpr std::array<const char*, 32> kFirstNames{
    "Amara", "Bastian", "Celeste", "Dorian", "Esme",  "Felix",  "Gemma", "Henrik", "Imogen", "Jasper", "Keira",
    "Lucian", "Mireille", "Nico", "Odette", "Pavel", "Quinn",  "Rosalind", "Silas", "Tamsin", "Ulric", "Vera",
    "Wendell", "Xenia", "Yusuf", "Zara",   "Aurelio", "Brynn", "Cassius", "Delphine", "Emrys", "Fiora"};
constexpr std::array<const char*, 32> kLastNames{
    "Ashgrove", "Blackwood", "Caldera",  "Dunmore",  "Everly",   "Fairholm", "Greywell", "Harrowgate",
    "Ironside", "Juniper",   "Kestrel",  "Larkspur", "Merriweather", "Northcote", "Oakhurst", "Pennywhistle",
    "Quenby",   "Ravensworth", "Silverton", "Thornbury", "Underhill", "Vantongeren", "Westbrook", "Yarrow",
    "Zeller",   "Abbotsford", "Brightwater", "Coldstream", "Driftwood", "Elmsworth", "Foxley", "Glenrothes"};
constexpr std::array<const char*, 12> kSubjects{
    "Biology", "Chemistry", "Physics", "Mathematics", "World History", "Geography",
    "English Literature", "Economics", "Computer Science", "Music Theory", "Art History", "Civics"};
constexpr std::array<const char*, 6> kExamKinds{"Quiz", "Unit Test", "Midterm", "Essay", "Lab Report", "Final"};
constexpr std::array<const char*, 8> kPrompts{
    "Explain in your own words",
    "Describe with an example",
    "Compare and contrast",
    "Summarise the main arguments about",
    "Give two reasons for",
    "Discuss the importance of",
    "Outline the steps involved in",
    "Evaluate a common misconception about"};
constexpr std::array<const char*, 12> kTopics{
    "the key idea introduced in this unit",  "the experiment discussed in class",
    "the case study from last week",         "the model shown in the textbook diagram",
    "the historical source we analysed",     "the formula derived in the lesson",
    "the data set collected by your group",  "the reading assigned for homework",
    "the definition given in the glossary",  "the problem solved on the board",
    "the field trip observations",           "the article from the school library"};
constexpr std::array<int, 6> kTimeLimits{0, 20, 30, 45, 60, 90};  // 0: no time limit

// Fills with zeros on the left: padded(42, 5) gives "00042". A number that already has width
// digits or more is returned whole, never cut.
std::string padded(long long n, int width) {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return digits;
}

// Rounds to the nearest whole number but never goes below 1, so that a small scale still leaves
// something to refer to: 300 at scale 0.001 is 0.3, which rounds to 0 and becomes 1.
long long scaled(long long count, double scale) {
    return std::max(1LL, std::llround(static_cast<double>(count) * scale));
}

}  // namespace

// Starts from the defaults in GeneratedSize and scales only users, class lists and exams; the
// items per exam stay fixed. Scale 0.01 gives 50 users, 3 class lists and 20 exams.
GeneratedSize generatedSize(double scale) {
    GeneratedSize size;
    size.users = scaled(size.users, scale);
    size.classLists = scaled(size.classLists, scale);
    size.exams = scaled(size.exams, scale);
    // A student can't join more distinct classes than exist. Without this cap the loop that
    // collects distinct class ids would never end; with 3 class lists the 8 enrolments become 3.
    size.enrolmentsPerStudent = std::min(size.enrolmentsPerStudent, size.classLists);
    return size;
}

SchoolRows buildGeneratedSchool(std::time_t now, double scale) {
    const GeneratedSize size = generatedSize(scale);
    SchoolRows rows = emptySchool();
    Random random(kSeed);
    const int year = currentSchoolYearStart(now);
    const std::string opened = std::to_string(year) + "-08-01 08:00:00";
    const Audit audit{1, opened, 1, opened, std::nullopt, std::nullopt};
    // The table must be one of the keys made by emptySchool(), since the result of find() is used
    // unchecked. The audit columns are appended last because the JSON type keeps insertion order.
    auto addRow = [&rows, &audit](std::string_view table, Json row) {
        appendAudit(row, audit);
        rows.find(table)->second.push_back(std::move(row));
    };

    // Id 1 is the previous, inactive year and id 2 the current, active one. With year 2025 they
    // are SY2024-2025 and SY2025-2026. The rows below rely on id 2 being the current year.
    for (int i = 0; i < 2; ++i) {
        const std::string span = std::to_string(year - 1 + i) + "-" + std::to_string(year + i);
        addRow("school_years", Json{{"id", i + 1}, {"code", "SY" + span}, {"name", "School Year " + span},
                                    {"is_active", i}});
    }
    addRow("school_periods", Json{{"id", 1}, {"code", "SEM1"}, {"name", "First Semester"}, {"is_active", 1}});
    addRow("school_periods", Json{{"id", 2}, {"code", "SEM2"}, {"name", "Second Semester"}, {"is_active", 1}});

    // Computed once outside the loop, because each bcrypt hash is slow on purpose.
    const std::string sharedHash = bcryptHashWithSalt(kGeneratedPassword, kSharedSalt);
    // At least five digits, and more when the highest number needs them, so all names have equal
    // length: student00001 for 5000 users, student000001 for 100000.
    const int width = std::max(5, static_cast<int>(std::to_string(size.users).size()));
    for (long long n = 1; n <= size.users; ++n) {
        const long long userId = 100000 + n;
        // The enrolment loop computes this same 200000 + n again instead of reading it back, so
        // both places must change together.
        const long long studentId = 200000 + n;
        const std::string username = "student" + padded(n, width);
        const std::string userCode = "GEN-" + padded(n, width);
        addRow("users", Json{{"id", userId},
                             {"user_code", userCode},
                             {"username", username},
                             {"password", sharedHash},
                             {"email_address", username + "@students.veltra-generated.test"},
                             {"is_active", 1}});
        // The middle name needs two draws when present and one when absent. Entries in a braced
        // list are evaluated from left to right, so the order of the columns is also the order of
        // the draws.
        addRow("students", Json{{"id", studentId},
                                {"user_id", userId},
                                {"prefix", nullptr},
                                {"suffix", nullptr},
                                {"first_name", random.pick(kFirstNames)},
                                {"middle_name", random.chance(40) ? Json(random.pick(kFirstNames)) : Json(nullptr)},
                                {"last_name", random.pick(kLastNames)},
                                {"user_code", userCode}});
        addRow("student_credentials", Json{{"id", n},
                                           {"student_id", studentId},
                                           {"school_year_id", 2},
                                           {"educational_level_id", 3},
                                           {"department_id", random.between(1, 4)},
                                           {"course_id", nullptr},
                                           {"year_level_id", random.between(7, 12)},
                                           {"student_section_id", random.between(1, 12)},
                                           {"is_active", 1}});
    }

    for (long long c = 1; c <= size.classLists; ++c) {
        const std::string subject = random.pick(kSubjects);
        const long long grade = random.between(7, 12);
        // The class number is part of the name, which keeps names distinct even when subject and
        // grade repeat. Roughly nine classes in ten fall in the current year, the others in the
        // previous one.
        addRow("class_list", Json{{"id", c},
                                  {"name", subject + " " + std::to_string(grade) + " - Section " + std::to_string(c)},
                                  {"code", "GEN-C" + padded(c, 4)},
                                  {"school_year_id", random.chance(90) ? 2 : 1},
                                  {"school_period_id", random.between(1, 2)},
                                  {"teacher_employee_id", 9000 + random.between(1, 60)}});
    }

    // Runs on across all students, so the ids stay unique in the table: 5000 students with 8
    // classes each use 1 to 40000.
    long long enrolmentId = 1;
    std::vector<long long> picked;
    for (long long n = 1; n <= size.users; ++n) {
        picked.clear();
        // Draws again whenever a class is already in the list, so a student is never enrolled
        // twice in one class. This ends only because the count is capped at the number of class
        // lists.
        while (static_cast<long long>(picked.size()) < size.enrolmentsPerStudent) {
            const long long c = random.between(1, size.classLists);
            if (std::find(picked.begin(), picked.end(), c) == picked.end()) picked.push_back(c);
        }
        for (long long c : picked)
            addRow("class_list_students", Json{{"id", enrolmentId++}, {"class_list_id", c}, {"student_id", 200000 + n}});
    }

    // Declared outside the exam loop, so item ids are unique over all exams and do not restart at
    // 1.
    long long itemId = 1;
    for (long long e = 1; e <= size.exams; ++e) {
        const long long classId = random.between(1, size.classLists);
        // Days relative to today: exams start between 60 days ago and 30 days ahead, which gives a
        // mix of past and upcoming ones.
        const long long startDay = random.between(-60, 30);
        const int startHour = static_cast<int>(random.between(7, 14));
        const long long lengthDays = random.chance(70) ? 0 : random.between(1, 7);
        // The end always falls after the start. A one-day exam lasts 1 to 3 hours, so the latest
        // start at 14 ends by 17; a longer one ends at 17 on a later day.
        const int endHour = lengthDays == 0 ? startHour + static_cast<int>(random.between(1, 3)) : 17;
        const int timeLimit = random.pick(kTimeLimits);
        const std::string id = std::to_string(e);
        // Items are held back until the exam row is stored, because that row needs the sum of
        // their points. With 20 items of 1 to 10 points the score lies between 20 and 200.
        std::vector<Json> items;
        int score = 0;
        for (long long k = 1; k <= size.itemsPerExam; ++k) {
            const int points = static_cast<int>(random.between(1, 10));
            score += points;
            items.push_back(Json{{"id", itemId++},
                                 {"exam_id", e},
                                 {"description", std::string(random.pick(kPrompts)) + " " + random.pick(kTopics) +
                                                     " (question " + std::to_string(k) + ")."},
                                 {"points", points}});
        }
        // A time limit of 0 is written as null. The passwords follow from the exam id alone and
        // use no draws.
        addRow("exams",
               Json{{"id", e},
                    {"classlist_id", classId},
                    {"school_year_id", 2},
                    {"term", std::string(random.pick(kSubjects)) + " " + random.pick(kExamKinds) + " " + id},
                    {"start_date_time", localDateTimeText(localDayAt(now, static_cast<int>(startDay), startHour))},
                    {"end_date_time",
                     localDateTimeText(localDayAt(now, static_cast<int>(startDay + lengthDays), endHour))},
                    {"time_limit", timeLimit > 0 ? Json(timeLimit) : Json(nullptr)},
                    {"score", score},
                    {"time_limit_extension", random.chance(50) ? 10 : 15},
                    {"extension_password", "extend-" + id},
                    {"exam_password", "start-" + id},
                    {"reopen_password", "reopen-" + id},
                    {"exam_status_id", random.chance(5) ? 1 : 0},
                    {"transmission_status_id", 0}});
        // Moving is fine because the list is dropped at the end of this pass; addRow still adds
        // the audit columns to each item.
        for (Json& item : items) addRow("exam_items", std::move(item));
    }
    return rows;
}

}  // namespace school_server
