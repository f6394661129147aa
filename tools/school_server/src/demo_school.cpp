/*
 * Builds the demo school as JSON rows per table, dated relative to the moment passed in. Constant
 * lists of people, classes and exams hold the content; the builder walks them in turn and ends
 * every row with audit columns. Rows refer to each other by plain ids, so an id used in one list
 * has to exist in the list it points to. The sign-in accounts are drawn from the same people,
 * which keeps their plain passwords in step with the hashes in the users table. Removed entries
 * are still written, with an audit that marks the removal.
 */
#include "demo_school.h"

#include <algorithm>
#include <optional>
#include <string>

#include "bcrypt_hash.h"
#include "time_text.h"

namespace school_server {

namespace {

using Json = nlohmann::ordered_json;

// Author of the audits that don't come from a teacher. Neither this id nor the teacher ids from
// 7001 belong to anyone in people(), so the users table gets no row for them.
constexpr long long kAdminId = 1;
// The school year rows are written under these two ids, and classes, exams and placements refer to
// them.
constexpr long long kCurrentYearId = 2;
constexpr long long kPreviousYearId = 1;

// One entry feeds up to three tables: users and, when studentId is not 0, students and
// student_credentials. The list below fills the fields by position, so their order matters.
struct Person {
    long long userId;
    long long studentId;  // 0: the account has no student record
    std::string_view username;
    // Plain text. The users row receives only its bcrypt hash, while demoAccounts() passes on the
    // text itself.
    std::string_view password;
    // Each of the five name parts may be null, which becomes a JSON null in the student row.
    const char* prefix;
    const char* firstName;
    const char* middleName;
    const char* lastName;
    const char* suffix;
    // False for mara alone: her account and placement get is_active 0, yet student 513 stays
    // enrolled in class 1.
    bool active;
    // Section of the current placement. The registrar's 0 is not written anywhere, since an
    // account without a student gets no placement.
    long long section;
};

// User ids and student ids live in different ranges on purpose: the client keys class
// lists by the student id and exams by the user id, and equal numbers would hide a mix-up.
const std::vector<Person>& people() {
    // Built on the first call and shared from then on. The order of the entries also sets the
    // numbering of the current placements.
    static const std::vector<Person> list{
        {1001, 501, "alice", "alice123", nullptr, "Alice", "June", "Marlow", nullptr, true, 1},
        {1002, 502, "ben", "ben123", nullptr, "Benedict", "Chidi", "Okafor", "Jr.", true, 1},
        {1003, 503, "chloe", "chloe123", nullptr, "Chloe", nullptr, "Tanaka-Reyes", nullptr, true, 1},
        // A blank prefix, as some records of the school's database carry.
        {1004, 504, "daniel", "daniel123", " ", "Daniel", nullptr, "Abernathy", nullptr, true, 1},
        {1005, 505, "elena", "elena123", nullptr, "Elena", "Sofia", "Vasquez", nullptr, true, 2},
        {1006, 506, "farid", "farid123", nullptr, "Farid", nullptr, "Haddad", nullptr, true, 2},
        {1007, 507, "grace", "grace123", nullptr, "Grace", "Ingrid", "Lindqvist", nullptr, true, 2},
        {1008, 508, "hugo", "hugo123", nullptr, "Hugo", nullptr, "Bramwell", "III", true, 2},
        {1009, 509, "isla", "isla123", nullptr, "Isla", "Maeve", "Fenwick", nullptr, true, 3},
        {1010, 510, "jonah", "jonah123", nullptr, "Jonah", nullptr, "Whitcombe", nullptr, true, 3},
        {1011, 511, "kira", "kira123", nullptr, "Kira", "Aiko", "Nakamura", nullptr, true, 3},
        {1012, 512, "liam", "liam123", nullptr, "Liam", "Patrick", "O'Donnell", nullptr, true, 3},
        {1013, 513, "mara", "mara123", nullptr, "Mara", nullptr, "Quill", nullptr, false, 1},
        {1014, 0, "registrar", "registrar123", nullptr, nullptr, nullptr, nullptr, nullptr, true, 0},
    };
    return list;
}

// One class_list row together with its enrolments.
struct ClassSpec {
    long long id;
    const char* name;
    const char* code;
    long long schoolYearId;
    long long periodId;
    long long teacherId;
    // Student ids such as 501, not user ids such as 1001. Each one becomes a class_list_students
    // row.
    std::vector<long long> studentIds;
};

// Classes of the current year take the period that today falls in, so they are rebuilt from the
// argument on each call. Class 5 belongs to the previous year, is fixed to period 2 and must stay
// last, because the builder takes last year's students from the final entry.
std::vector<ClassSpec> classes(long long currentPeriodId) {
    return {
        {1, "Biology 10 - Section Ash", "BIO10-ASH", kCurrentYearId, currentPeriodId, 7001,
         {501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513}},
        {2, "Mathematics 10 - Section Ash", "MATH10-ASH", kCurrentYearId, currentPeriodId, 7002,
         {501, 502, 503, 504, 505, 506, 507, 508}},
        {3, "World History 10 - Section Birch", "HIST10-BIRCH", kCurrentYearId, currentPeriodId, 7003,
         {501, 505, 506, 507, 508, 509, 510, 511, 512}},
        {4, "English Literature 10 - Section Birch", "ENG10-BIRCH", kCurrentYearId, currentPeriodId,
         7004, {501, 503, 505, 507, 509, 511, 512}},
        {5, "Chemistry 9 - Section Cedar", "CHEM9-CEDAR", kPreviousYearId, 2, 7005,
         {501, 502, 504, 506, 508, 510, 512}},
    };
}

// An enrolment that was withdrawn on the server.
constexpr long long kWithdrawnClass = 4;
// A student id, and it has to appear in the list of class 4: the enrolment is marked as removed
// only when the loop meets this pair.
constexpr long long kWithdrawnStudent = 512;

// A local time of day, counted in days from today: {-1, 7} is yesterday at 07:00 and {3, 9} is
// 09:00 in three days. The default minute lets the list give just two values.
struct When {
    int dayOffset;
    int hour;
    int minute = 0;
};

struct ItemSpec {
    const char* description;
    int points;
    // A deleted question still gets its row, with the removal audit, but its points don't count
    // towards the exam's score.
    bool deleted = false;
};

// One exams row and its questions. The optional fields become JSON null when empty.
struct ExamSpec {
    long long id;
    // Class the exam belongs to. The builder derives the school year from it.
    long long classlistId;
    const char* term;
    std::optional<When> start;
    // Empty for exam 21, which has started and has no closing time.
    std::optional<When> end;
    std::optional<int> timeLimit;
    // Set for exams 16 and 21, the same two that have an extension password. Keep both fields in
    // step when adding an exam.
    std::optional<int> extensionMinutes;
    bool hasExtensionPassword;
    // Exam 15 alone has 1 here. Its window and time limit equal those of exam 11, so the status is
    // what tells the two situations apart.
    int statusId;
    // Marks the exam row alone as removed; its questions keep their ordinary audit unless they are
    // deleted themselves.
    bool deleted;
    std::vector<ItemSpec> items;
};

const std::vector<ExamSpec>& examSpecs() {
    // "Now" is any time of today: a window from yesterday morning to next week contains it.
    static const When kYesterday{-1, 7};
    // Together with yesterday's start this keeps an exam open for the whole of today, whatever the
    // hour at which the school is built.
    static const When kNextWeek{7, 17};
    // The entries are positional: after the time limit and the extension minutes come the
    // extension password flag, the status and the deleted flag, then the questions. Question ids
    // are handed out in this order, so inserting a question shifts the ids of all that follow.
    static const std::vector<ExamSpec> list{
        {demo_exam::kAvailableTimed, 1, "Cell Structure Quiz", kYesterday, kNextWeek, 30, std::nullopt,
         false, 0, false,
         {{"Name the organelle where most of the cell's ATP is produced and describe its structure briefly.", 5},
          {"Explain the difference between prokaryotic and eukaryotic cells. Give one example of each.", 5},
          {"What is the function of the cell membrane? Mention at least two ways substances cross it.", 5},
          {"Describe the role of ribosomes and explain why they are found both free in the cytoplasm and "
           "attached to the rough endoplasmic reticulum.", 10},
          {"Which structures are present in plant cells but not in animal cells? State the function of each.", 5}}},
        {demo_exam::kAvailableUntimed, 1, "Genetics Reflection Essay", kYesterday, When{2, 17}, std::nullopt,
         std::nullopt, false, 0, false,
         {{"In your own words, explain what a gene is and how it relates to DNA and chromosomes.", 10},
          {"A pea plant heterozygous for seed colour (Yy) is crossed with a homozygous recessive plant (yy). "
           "Describe the expected offspring ratios and explain your reasoning.", 10},
          {"Write a short reflection (150 to 250 words) on one ethical question raised by genetic testing.", 20}}},
        {demo_exam::kUpcoming, 1, "Ecology Unit Test", When{3, 9}, When{3, 11}, 60, std::nullopt, false, 0, false,
         {{"Define the terms population, community and ecosystem.", 5},
          {"Describe a food chain of four organisms from a local habitat and name each trophic level.", 5},
          {"Explain why only about ten percent of energy passes from one trophic level to the next.", 5},
          {"Describe one example of mutualism and one example of parasitism.", 5},
          {"How does the carbon cycle connect photosynthesis and respiration?", 5},
          {"Suggest two ways a town could reduce its impact on a nearby river ecosystem.", 5}}},
        {demo_exam::kEnded, 1, "Photosynthesis Check-in", When{-10, 8}, When{-9, 17}, 20, std::nullopt, false, 0,
         false,
         {{"Write the word equation for photosynthesis.", 2},
          {"Where in the chloroplast do the light-dependent reactions take place?", 2},
          {"Name two factors that limit the rate of photosynthesis and explain one of them.", 4},
          {"Why do the leaves of many trees change colour in autumn?", 2}}},
        {demo_exam::kServerClosed, 1, "Evolution Review", kYesterday, kNextWeek, 30, std::nullopt, false, 1, false,
         {{"Summarise the theory of natural selection in three or four sentences.", 5},
          {"What is the difference between homologous and analogous structures? Give an example of each.", 5},
          {"Explain how antibiotic resistance in bacteria is an example of evolution.", 5},
          {"What kinds of evidence do fossils provide for evolution?", 5}}},
        {demo_exam::kWithExtension, 1, "Human Anatomy Final", kYesterday, kNextWeek, 20, 10, true, 0, false,
         {{"Trace the path of a red blood cell from the right atrium back to the right atrium.", 10},
          {"Name the four chambers of the heart and the valves between them.", 5},
          {"Describe the roles of the small and the large intestine in digestion.", 5},
          {"Explain how the kidneys help regulate the water balance of the body.", 5},
          {"What is the difference between the central and the peripheral nervous system?", 5},
          {"Describe what happens to the diaphragm and the rib cage when you breathe in.", 5},
          {"Name three functions of the skeleton.", 5},
          {"Explain how a reflex arc works, using touching a hot object as the example.", 10}}},
        {demo_exam::kNoItems, 1, "Lab Safety Acknowledgement", kYesterday, kNextWeek, 10, std::nullopt, false, 0,
         false, {}},
        {demo_exam::kDeleted, 1, "Microscopy Practice", kYesterday, kNextWeek, 15, std::nullopt, false, 0, true,
         {{"Describe how to focus a specimen using the coarse and fine adjustment knobs.", 5},
          {"Why must a cover slip be lowered at an angle?", 5},
          {"Calculate the total magnification of a 10x eyepiece with a 40x objective lens.", 5}}},
        {21, 2, "Linear Equations Quiz", kYesterday, std::nullopt, 45, 15, true, 0, false,
         {{"Solve 3x + 7 = 22 and show each step.", 4},
          {"Solve 2x - 5 = 9.", 2, true},
          {"Find the slope and the y-intercept of the line 2y - 4x = 10.", 4},
          {"Write the equation of the line through the points (1, 3) and (4, 9).", 4},
          {"A phone plan costs 12 dollars per month plus 0.05 dollars per text message. Write an equation "
           "for the monthly cost and find the cost for 300 messages.", 6},
          {"Explain in words what it means for two linear equations to have no common solution.", 4}}},
        {22, 2, "Geometry Proofs", When{7, 10}, When{7, 12}, 50, std::nullopt, false, 0, false,
         {{"Prove that the base angles of an isosceles triangle are equal.", 10},
          {"Show that the angles of any triangle add up to 180 degrees.", 10},
          {"Explain why two lines perpendicular to the same line are parallel.", 5},
          {"Use the converse of the Pythagorean theorem to decide whether a triangle with sides 7, 24 "
           "and 25 is right-angled.", 5}}},
        {31, 3, "Ancient Civilisations Test", kYesterday, kNextWeek, 40, std::nullopt, false, 0, false,
         {{"Why did early civilisations develop along rivers? Refer to at least two examples.", 5},
          {"Describe the main features of Egyptian society under the pharaohs.", 5},
          {"What were the achievements of the Indus Valley civilisation in town planning?", 5},
          {"Explain the significance of the Code of Hammurabi.", 5},
          {"Compare Athenian democracy with the government of the Roman Republic.", 10},
          {"Choose one ancient invention and explain its lasting influence.", 5}}},
        {32, 3, "Industrial Revolution Essay", When{-20, 8}, When{-19, 17}, 60, std::nullopt, false, 0, false,
         {{"Why did the Industrial Revolution begin in Britain?", 10},
          {"Describe working conditions in early factories and one reform that changed them.", 10},
          {"Discuss how railways changed daily life in the nineteenth century.", 10}}},
        {41, 4, "Poetry Analysis", kYesterday, When{14, 17}, std::nullopt, std::nullopt, false, 0, false,
         {{"Choose a poem we read this term and describe its speaker and situation.", 5},
          {"Identify two examples of imagery in the poem and explain their effect.", 5},
          {"How does the form of the poem (line length, rhyme, stanzas) support its meaning?", 10}}},
        {51, 5, "Periodic Table Quiz", When{-200, 9}, When{-200, 11}, 30, std::nullopt, false, 0, false,
         {{"How are the elements arranged in the modern periodic table?", 4},
          {"Why do elements in the same group have similar chemical properties?", 4},
          {"Name the alkali metals and describe how they react with water.", 4},
          {"What trend in atomic radius do you see across a period? Explain it.", 4},
          {"Write the electron configuration of sodium.", 4}}},
    };
    return list;
}

// Building a JSON string from a null pointer is undefined, so null is turned into a JSON null
// first. A blank such as Daniel's prefix " " is not null and stays a string.
Json textOrNull(const char* s) { return s ? Json(s) : Json(nullptr); }

}  // namespace

const std::vector<DemoAccount>& demoAccounts() {
    // Filled once from people(), in the same order. The views stay valid for the whole run,
    // because they point to string literals.
    static const std::vector<DemoAccount> accounts = [] {
        std::vector<DemoAccount> out;
        for (const auto& p : people()) out.push_back({p.username, p.password, p.active, p.studentId != 0});
        return out;
    }();
    return accounts;
}

SchoolRows buildDemoSchool(std::time_t now) {
    // The rows start from the tables emptySchool() provides; everything below only appends to
    // them.
    SchoolRows rows = emptySchool();
    const int year = currentSchoolYearStart(now);
    // With a school year starting in 2024 this gives 2024-08-01 08:00:00, and the line below gives
    // the same day of 2023.
    const std::string yearOpened = std::to_string(year) + "-08-01 08:00:00";
    const std::string lastYearOpened = std::to_string(year - 1) + "-08-01 08:00:00";
    // Three pairs of user and time. The last pair is empty for a row that still exists; filling it
    // is what marks a row as removed.
    const Audit base{kAdminId, yearOpened, kAdminId, yearOpened, std::nullopt, std::nullopt};
    const Audit lastYear{kAdminId, lastYearOpened, kAdminId, lastYearOpened, std::nullopt, std::nullopt};
    // Yesterday at 16:00 local time, used both as the last change and as the removal time of the
    // withdrawn or deleted rows.
    const std::string yesterday = localDateTimeText(localDayAt(now, -1, 16));
    const Audit removedYesterday{kAdminId, yearOpened, kAdminId, yesterday, kAdminId, yesterday};

    // Takes the row by value, so the audit columns can be added at its end before it is moved into
    // the table. The lookup result is used unchecked: the name must be a table that emptySchool()
    // has created.
    auto addRow = [&rows](std::string_view table, Json row, const Audit& audit) {
        appendAudit(row, audit);
        rows.find(table)->second.push_back(std::move(row));
    };

    // School years and periods.
    for (const auto& [id, start, active] :
         {std::tuple{kPreviousYearId, year - 1, 0}, std::tuple{kCurrentYearId, year, 1}}) {
        // For 2024 the span is 2024-2025, which gives the code SY2024-2025.
        const std::string span = std::to_string(start) + "-" + std::to_string(start + 1);
        addRow("school_years",
               Json{{"id", id}, {"code", "SY" + span}, {"name", "School Year " + span}, {"is_active", active}},
               id == kPreviousYearId ? lastYear : base);
    }
    // First semester August to December, second from January.
    std::tm nowTm{};
    localtime_r(&now, &nowTm);
    // tm_mon counts from 0, so 7 is August: August to December give period 1, while January to
    // July give period 2.
    const long long currentPeriodId = nowTm.tm_mon >= 7 ? 1 : 2;
    addRow("school_periods", Json{{"id", 1}, {"code", "SEM1"}, {"name", "First Semester"}, {"is_active", 1}}, base);
    addRow("school_periods", Json{{"id", 2}, {"code", "SEM2"}, {"name", "Second Semester"}, {"is_active", 1}}, base);
    // The summer term is inactive, and no class refers to it.
    addRow("school_periods", Json{{"id", 3}, {"code", "SUMMER"}, {"name", "Summer Term"}, {"is_active", 0}}, base);

    // Accounts and students. Hashing a dozen cost-10 passwords takes about a second.
    std::vector<std::string> passwords;
    for (const auto& p : people()) passwords.emplace_back(p.password);
    // The result has one hash per password in the same order, so hashes[i] belongs to people()[i].
    // That is why the loop below runs over an index.
    const std::vector<std::string> hashes = bcryptHashAll(passwords);
    // Runs on through both placement loops: the 13 students get 1 to 13 for the current year, and
    // the seven students of last year's class get 14 to 20.
    long long credentialId = 1;
    for (size_t i = 0; i < people().size(); ++i) {
        const Person& p = people()[i];
        // Written to both the users row and the students row, so the two agree. In 2024 alice gets
        // STU-2024-501, and the registrar, who has no student id, gets EMP-1014.
        const std::string userCode = p.studentId != 0 ? "STU-" + std::to_string(year) + "-" + std::to_string(p.studentId)
                                                      : "EMP-" + std::to_string(p.userId);
        const std::string domain = p.studentId != 0 ? "@students.veltra-demo.test" : "@staff.veltra-demo.test";
        addRow("users",
               Json{{"id", p.userId},
                    {"user_code", userCode},
                    {"username", p.username},
                    {"password", hashes[i]},
                    {"email_address", std::string(p.username) + domain},
                    {"is_active", p.active ? 1 : 0}},
               base);
        // The registrar ends here, with an account but neither a student record nor a placement.
        if (p.studentId == 0) continue;
        addRow("students",
               Json{{"id", p.studentId},
                    {"user_id", p.userId},
                    {"prefix", textOrNull(p.prefix)},
                    {"suffix", textOrNull(p.suffix)},
                    {"first_name", textOrNull(p.firstName)},
                    {"middle_name", textOrNull(p.middleName)},
                    {"last_name", textOrNull(p.lastName)},
                    {"user_code", userCode}},
               base);
        // Placement in the current year. A student of last year's class gets a second, inactive
        // row further down.
        addRow("student_credentials",
               Json{{"id", credentialId++},
                    {"student_id", p.studentId},
                    {"school_year_id", kCurrentYearId},
                    {"educational_level_id", 3},
                    {"department_id", 2},
                    {"course_id", nullptr},
                    {"year_level_id", 10},
                    {"student_section_id", p.section},
                    {"is_active", p.active ? 1 : 0}},
               base);
    }

    // Class lists and enrolments.
    const std::vector<ClassSpec> classList = classes(currentPeriodId);
    // Counts across all classes, so it follows the order of the lists: class 1 takes 1 to 13,
    // class 2 takes 14 to 21, and the last class ends at 44.
    long long enrolmentId = 1;
    for (const ClassSpec& c : classList) {
        // Rows of last year's class, and its enrolments below, carry the dates of that year.
        const Audit& audit = c.schoolYearId == kCurrentYearId ? base : lastYear;
        addRow("class_list",
               Json{{"id", c.id},
                    {"name", c.name},
                    {"code", c.code},
                    {"school_year_id", c.schoolYearId},
                    {"school_period_id", c.periodId},
                    {"teacher_employee_id", c.teacherId}},
               audit);
        for (long long studentId : c.studentIds) {
            // Both ids must match: student 512 leaves class 4 but remains enrolled in classes 1, 3
            // and 5. The row is written either way and keeps its enrolment id.
            const bool withdrawn = c.id == kWithdrawnClass && studentId == kWithdrawnStudent;
            addRow("class_list_students",
                   Json{{"id", enrolmentId++}, {"class_list_id", c.id}, {"student_id", studentId}},
                   withdrawn ? removedYesterday : audit);
        }
    }
    // Students of last year's class also have last year's placement.
    for (long long studentId : classList.back().studentIds) {
        // Same levels as the current placement but one year lower, 9 instead of 10, and inactive,
        // so each student has at most one active placement.
        addRow("student_credentials",
               Json{{"id", credentialId++},
                    {"student_id", studentId},
                    {"school_year_id", kPreviousYearId},
                    {"educational_level_id", 3},
                    {"department_id", 2},
                    {"course_id", nullptr},
                    {"year_level_id", 9},
                    {"student_section_id", 3},
                    {"is_active", 0}},
               lastYear);
    }

    // Exams and their questions.
    long long itemId = 101;
    for (const ExamSpec& e : examSpecs()) {
        // Teachers prepare an exam a week before it starts, at most two weeks before today.
        const int preparedDay = std::min(-14, (e.start ? e.start->dayOffset : 0) - 7);
        // The smaller offset is the earlier day. An exam that started yesterday gives -8, so -14
        // is used; exam 51, at -200, gives -207. Without a start the exam counts as starting
        // today, which also ends at -14.
        const std::string prepared = localDateTimeText(localDayAt(now, preparedDay, 15, 30));
        const Audit examAudit{7001, prepared, 7001, prepared, std::nullopt, std::nullopt};
        // Has to agree with classes(), where class 5 is the one class of the previous year.
        // Another old class would need to be added here too.
        const long long schoolYearId = e.classlistId == 5 ? kPreviousYearId : kCurrentYearId;
        // Turns an offset into local date and time text. A missing start or end becomes a JSON
        // null instead of a made-up date.
        auto when = [now](const std::optional<When>& w) {
            return w ? Json(localDateTimeText(localDayAt(now, w->dayOffset, w->hour, w->minute))) : Json(nullptr);
        };
        // Exam 21 has questions of 4, 2, 4, 4, 6 and 4 points; the 2 belongs to a deleted one, so
        // the score is 22. Exam 17 has no questions and scores 0.
        int score = 0;
        for (const ItemSpec& item : e.items)
            if (!item.deleted) score += item.points;
        const std::string id = std::to_string(e.id);
        // The passwords end in the exam id, so they differ between exams and stay the same from
        // run to run. The extension password is null unless the exam asks for one.
        addRow("exams",
               Json{{"id", e.id},
                    {"classlist_id", e.classlistId},
                    {"school_year_id", schoolYearId},
                    {"term", e.term},
                    {"start_date_time", when(e.start)},
                    {"end_date_time", when(e.end)},
                    {"time_limit", orNull(e.timeLimit)},
                    {"score", score},
                    {"time_limit_extension", orNull(e.extensionMinutes)},
                    {"extension_password", e.hasExtensionPassword ? Json("extend" + id) : Json(nullptr)},
                    {"exam_password", "start" + id},
                    {"reopen_password", "reopen" + id},
                    {"exam_status_id", e.statusId},
                    {"transmission_status_id", 0}},
               e.deleted ? removedYesterday : examAudit);
        // The ids continue across exams: exam 11 takes 101 to 105 and exam 12 takes 106 to 108.
        // Deleted questions use up an id as well.
        for (const ItemSpec& item : e.items) {
            addRow("exam_items",
                   Json{{"id", itemId++}, {"exam_id", e.id}, {"description", item.description}, {"points", item.points}},
                   item.deleted ? removedYesterday : examAudit);
        }
    }
    return rows;
}

}  // namespace school_server
