#include "core/services/bcrypt.h"
#include "features/exam_list/model/exam_list_item_model.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace veltra;
using namespace std::chrono_literals;
using A = ExamListAvailability;

namespace {

// Reads text the way the model does. The result is dereferenced unchecked, so pass only text that
// parses; a bare date does too.
DateTime at(const char *text) { return *ExamListItemModel::tryParseDateTime(QString::fromLatin1(text)); }

// A two-hour exam without attempt columns. Values in extra replace the defaults, and a null
// QVariant stands for a NULL column.
QVariantMap examRow(QVariantMap extra = {}) {
    QVariantMap row{{"id", 42},
                    {"classlist_id", 7},
                    {"term", "Midterm exam"},
                    {"start_date_time", "2026-03-01 08:00:00"},
                    {"end_date_time", "2026-03-01 10:00:00"},
                    {"time_limit", 60},
                    {"item_count", 3}};
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    return row;
}

// The columns of an attempt by user 5; the row counts as attempted because attempt_user_id is not
// null. extra is applied last and can replace even the statuses given as arguments.
QVariantMap attempt(int examStatus, int transmission, QVariantMap extra = {}) {
    QVariantMap row{{"attempt_user_id", 5}, {"local_exam_status_id", examStatus},
                    {"local_transmission_status_id", transmission}};
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    return row;
}

// On a shared key b wins. a is taken by value, so the caller's map stays as it was.
QVariantMap merged(QVariantMap a, const QVariantMap &b) {
    for (auto it = b.begin(); it != b.end(); ++it) a[it.key()] = it.value();
    return a;
}

// An exam from an hour to ten hours from now, its times written in Berlin's wall-clock time.
ExamListItemModel examStartingInAnHourInBerlin() {
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto berlinText = [&](qint64 secondsFromNow) {
        return now.addSecs(secondsFromNow).toTimeZone(berlin).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    return ExamListItemModel::fromJoinedRow(
        examRow({{"start_date_time", berlinText(3600)}, {"end_date_time", berlinText(10 * 3600)}}));
}

}  // namespace

TEST(ExamListItemModel, ReadsRowAndDerivesProperties) {
    // A blank term falls back to the id, and a null user id means no attempt even though the
    // column is there.
    auto m = ExamListItemModel::fromJoinedRow(examRow({{"term", "   "}, {"attempt_user_id", QVariant()}}));
    EXPECT_EQ(m.title(), "Exam 42");
    EXPECT_FALSE(m.hasAttempt);
    EXPECT_EQ(m.itemCount, 3);
    EXPECT_EQ(ExamListItemModel::fromJoinedRow(examRow({{"term", " Midterm exam "}})).title(), "Midterm exam");
    // A number in the text column is refused, not converted to text.
    EXPECT_THROW(ExamListItemModel::fromJoinedRow(examRow({{"term", 12}})), std::invalid_argument);

    const auto mid = ExamListItemModel::fromJoinedRow(examRow());
    EXPECT_TRUE(mid.matchesSearch("MID"));
    EXPECT_TRUE(mid.matchesSearch("   "));
    // Trimmed to "term", which is found inside "Midterm": a match may lie anywhere in the title,
    // not just at the start of a word.
    EXPECT_TRUE(mid.matchesSearch(" term "));
    EXPECT_FALSE(mid.matchesSearch("final"));
}

TEST(ExamListItemModel, AvailabilityRules) {
    // Both bounds belong to the exam: at them it is available, one microsecond outside it is not.
    const DateTime start = at("2026-03-01 08:00:00");
    const DateTime end = at("2026-03-01 10:00:00");
    const DateTime inside = at("2026-03-01 09:00:00");
    struct Case {
        const char *name;
        QVariantMap row;
        DateTime now;
        A expected;
    };
    // For an unsent attempt the dates do not matter: a finished one is pending an hour before the
    // start, and one left open asks for a reopen a day after the end. A date with a leading space
    // does not parse and sets no bound. The UTC case drops the default end, which is local time:
    // in a zone eight hours ahead it would be 02:00 UTC, before the 08:00 UTC start.
    const Case cases[] = {
        {"just before start", examRow(), start - 1us, A::upcoming},
        {"at start", examRow(), start, A::available},
        {"at end", examRow(), end, A::available},
        {"just after end", examRow(), end + 1us, A::ended},
        {"padded start is no bound", examRow({{"start_date_time", " 2026-03-01 08:00:00"}}), start - 1h, A::available},
        {"utc start", examRow({{"start_date_time", "2026-03-01T08:00:00Z"}, {"end_date_time", QVariant()}}),
         fromQDateTime(QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc())) - 1us, A::upcoming},
        {"server closed, no attempt", examRow({{"exam_status_id", 1}}), inside, A::closed},
        {"server closed, transmitted", merged(examRow({{"exam_status_id", 1}}), attempt(1, 1)), inside, A::submitted},
        {"transmitted, reopenable", merged(examRow(), attempt(1, 1)), inside, A::reopenAvailable},
        {"transmitted, after end", merged(examRow(), attempt(1, 1)), end + 1us, A::submitted},
        {"transmitted, reopened before", merged(examRow(), attempt(0, 1, {{"reopen_minutes", 10}})), inside,
         A::submitted},
        {"left open", merged(examRow(), attempt(0, 0)), end + 24h, A::reopenRequired},
        {"left open, status none", merged(examRow(), attempt(0, 0, {{"local_exam_status_id", QVariant()}})), inside,
         A::reopenRequired},
        {"open after a reopen", merged(examRow(), attempt(0, 0, {{"reopen_minutes", 30}})), inside, A::closed},
        {"open, reopened stamp", merged(examRow(), attempt(0, 0, {{"last_reopened_at", "2026-03-01T09:00:00.000"}})),
         inside, A::closed},
        {"open, blank reopened stamp", merged(examRow(), attempt(0, 0, {{"last_reopened_at", "  "}})), inside,
         A::reopenRequired},
        {"pending", merged(examRow(), attempt(1, 0)), start - 1h, A::pendingSubmission},
        {"no bounds", examRow({{"start_date_time", QVariant()}, {"end_date_time", ""}}), inside, A::available},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExamListItemModel::fromJoinedRow(c.row).availability(c.now), c.expected) << c.name;
}

TEST(ExamListItemModel, RemainingReopenMinutes) {
    const DateTime end = at("2026-03-01 10:00:00");
    const auto withEnd = ExamListItemModel::fromJoinedRow(examRow());
    // Whole seconds are counted first and then rounded up to minutes: 1830 s give 31, 59 s give 1
    // and 61 s give 2.
    EXPECT_EQ(withEnd.remainingReopenMinutes(end - 30min - 30s), 31);
    EXPECT_EQ(withEnd.remainingReopenMinutes(end - 59s), 1);
    EXPECT_EQ(withEnd.remainingReopenMinutes(end - 61s), 2);
    EXPECT_EQ(withEnd.remainingReopenMinutes(end - 999999us), 0);  // less than a whole second
    EXPECT_EQ(withEnd.remainingReopenMinutes(end), 0);
    EXPECT_EQ(withEnd.remainingReopenMinutes(end + 1s), 0);

    // Without an end the minutes are the limit less the time used, 60 - 45 = 15. Going over, 60 -
    // 75, gives 0 and not -15, and without a limit there is nothing to give.
    const auto noEnd = [](QVariant limit, int used) {
        return ExamListItemModel::fromJoinedRow(
            examRow({{"end_date_time", QVariant()}, {"time_limit", limit}, {"minutes_used", used}}));
    };
    const DateTime any = at("2030-01-01");
    EXPECT_EQ(noEnd(60, 45).remainingReopenMinutes(any), 15);
    EXPECT_EQ(noEnd(60, 60).remainingReopenMinutes(any), 0);
    EXPECT_EQ(noEnd(60, 75).remainingReopenMinutes(any), 0);
    EXPECT_EQ(noEnd(QVariant(), 0).remainingReopenMinutes(any), 0);
}

TEST(ExamListItemModel, ExtensionOutsideExam) {
    // The password only has to be non-blank here; nothing is compared with it.
    const QVariantMap config{{"time_limit_extension", 15}, {"extension_password", "$2b$..."}};
    const auto make = [&](QVariantMap a) {
        // The case's own map is merged last, so it can override the extension settings as well as
        // add the attempt.
        return ExamListItemModel::fromJoinedRow(merged(merged(examRow(), config), a));
    };
    EXPECT_TRUE(make(attempt(0, 0)).canExtendOutsideExam());
    // Extension minutes already recorded on the attempt mean that the extension is used up.
    EXPECT_FALSE(make(attempt(0, 0, {{"extension_minutes", 15}})).canExtendOutsideExam());
    EXPECT_FALSE(make(attempt(1, 1)).canExtendOutsideExam());
    EXPECT_FALSE(make(attempt(1, 0)).canExtendOutsideExam());
    EXPECT_FALSE(make({{"attempt_user_id", QVariant()}}).canExtendOutsideExam());
    EXPECT_FALSE(make(merged(attempt(0, 0), {{"extension_password", "  "}})).canExtendOutsideExam());
    EXPECT_FALSE(make(merged(attempt(0, 0), {{"time_limit_extension", 0}})).canExtendOutsideExam());
}

TEST(StoredPasswordCheck, HashAndLegacyValues) {
    // Cost 4 is the lowest that bcrypt allows, which keeps the test quick.
    const QString hash = bcryptHash(QStringLiteral("open sesame"), 4);
    struct Case {
        QVariant stored;
        const char *typed;
        bool expected;
    };
    // Both sides are trimmed, and upper and lower case differ. A value in hash form is left to
    // bcrypt, other text is compared directly. A missing or blank stored value matches nothing,
    // not even the same blanks typed in.
    const Case cases[] = {
        {hash, "open sesame", true},
        {hash, "  open sesame  ", true},
        {QStringLiteral("  ") + hash + QStringLiteral(" "), "open sesame", true},
        {hash, "Open sesame", false},
        {hash, "", false},
        {QStringLiteral("$2$05$CCCCCCCCCCCCCCCCCCCCC./N9VzPL1A6H8IWDNBlsxsyhL7PbpEui"), "abc", true},
        {QStringLiteral("$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"), "U*U", true},
        // The hash form with a broken body: bcrypt refuses it, and it is never compared as text.
        {QStringLiteral("$2b$05$!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"),
         "$2b$05$!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!", false},
        {QStringLiteral("Secret1"), " Secret1 ", true},
        {QStringLiteral(" Secret1 "), "Secret1", true},
        {QStringLiteral("Secret1"), "secret1", false},
        {QVariant(), "", false},
        {QStringLiteral(""), "", false},
        {QStringLiteral("   "), "   ", false},
    };
    // The cases have no names, so a failure prints the stored and the typed value.
    for (const auto &c : cases)
        EXPECT_EQ(storedPasswordMatches(c.stored, QString::fromLatin1(c.typed)), c.expected)
            << c.stored.toString().toStdString() << " / " << c.typed;
}

// An exam that starts in an hour of the school's time stays upcoming for a client started with a
// TZ eight hours ahead; without SCHOOL_TIME_ZONE that TZ would open it now.
TEST(ExamListItemModel, TheSchoolTimeZoneDecidesTheScheduleWhateverTzSays) {
    const auto exam = examStartingInAnHourInBerlin();
    veltra::test::ScopedTimeZone far("Etc/GMT-9");
    veltra::test::loadEnv(QStringLiteral("SCHOOL_TIME_ZONE=Europe/Berlin\n"));
    EXPECT_EQ(exam.availability(nowDateTime()), A::upcoming);
    veltra::test::loadEnv(QStringLiteral("APP_NAME=Test\n"));
    EXPECT_EQ(exam.availability(nowDateTime()), A::available);
}

// Without SCHOOL_TIME_ZONE a record read once follows a later change of TZ, in both directions.
TEST(ExamListItemModel, ARecordReadOnceFollowsTheTzOfEachCall) {
    veltra::test::loadEnv(QStringLiteral("APP_NAME=Test\n"));
    const auto exam = examStartingInAnHourInBerlin();
    for (const auto &[tz, expected] : {std::pair{"Europe/Berlin", A::upcoming}, std::pair{"Etc/GMT-9", A::available},
                                       std::pair{"Europe/Berlin", A::upcoming}}) {
        veltra::test::ScopedTimeZone zone(tz);
        EXPECT_EQ(exam.availability(nowDateTime()), expected) << tz;
    }
}
