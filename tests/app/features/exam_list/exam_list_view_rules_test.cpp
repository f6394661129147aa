/*
 * Drives the rules behind the exam list as plain function calls, with no widget involved: schedule
 * and limit texts, filtering, sorting and the parsing of a permit number. Exams are built from
 * rows of raw column values through the model's own row reader, so blank, missing and malformed
 * columns are interpreted there before a rule sees them. The current time is passed in as a fixed
 * value, which keeps the results the same on any day. The tables are checked with EXPECT, so one
 * failing case does not hide the ones after it, and each failure prints the input or label of its
 * case.
 */
#include "features/exam_list/view/exam_access_input.h"
#include "features/exam_list/view/exam_list_filters.h"
#include "features/exam_list/view/exam_list_format.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace veltra;
using namespace veltra::exam_list;

namespace {

// Fills in a class list id when the row has none, so a case needs to name only the columns it is
// about. An id given by the caller is kept.
ExamListItemModel exam(QVariantMap row) {
    if (!row.contains(QStringLiteral("classlist_id"))) row[QStringLiteral("classlist_id")] = 7;
    return ExamListItemModel::fromJoinedRow(row);
}

// A default-constructed QVariant stands for a column without a value, which the schedule table
// tests separately from empty and blank text.
ExamListItemModel scheduled(const QVariant &start, const QVariant &end) {
    return exam({{"id", 1}, {"start_date_time", start}, {"end_date_time", end}});
}

// Keeps the order of the list, so one comparison checks both which exams passed the filter and how
// they were sorted.
QStringList idsOf(const QList<ExamListItemModel> &exams) {
    QStringList out;
    for (const auto &e : exams) out << QString::number(e.id);
    return out;
}

}  // namespace

// A range within one day names the date once, while 23:00 to 01:00 crosses midnight and so names
// both dates. With a single usable bound the text says Starts or Ends, and a date without a time
// counts as midnight.
TEST(ExamListFormat, ScheduleTexts) {
    struct Case {
        QVariant start, end;
        QString text;
    };
    const Case cases[] = {
        {{}, {}, "Schedule not set"},
        // Padded or malformed text is no bound at all.
        {" 2026-03-01 08:00:00", "2026-13-01 10:00:00", "Schedule not set"},
        {"", "   ", "Schedule not set"},
        {"2026-03-01 08:00:00", {}, "Starts Mar 1, 2026 8:00 AM"},
        {{}, "2026-03-01T17:05:00", "Ends Mar 1, 2026 5:05 PM"},
        {"2026-03-01 09:00:00", "2026-03-01 10:30:00", "Mar 1, 2026 | 9:00 AM - 10:30 AM"},
        {"2026-03-01 23:00:00", "2026-03-02 01:00:00", "Mar 1, 2026 11:00 PM - Mar 2, 2026 1:00 AM"},
        {"2026-12-24", {}, "Starts Dec 24, 2026 12:00 AM"},
        {"20260301T0900", "20260301T1200", "Mar 1, 2026 | 9:00 AM - 12:00 PM"},
        // Shown as written, whatever the zone: no conversion to local time.
        {"2026-03-01T09:00:00Z", "2026-03-01T10:30:00.5+05:00", "Mar 1, 2026 | 9:00 AM - 10:30 AM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatSchedule(scheduled(c.start, c.end)), c.text) << c.start.toString().toStdString() << " / "
                                                                     << c.end.toString().toStdString();
}

TEST(ExamListFormat, LimitTexts) {
    EXPECT_EQ(formatLimit(std::nullopt), "Not set");
    // Zero and negative limits read the same as a missing one, so 1 is the smallest value shown as
    // minutes.
    EXPECT_EQ(formatLimit(0), "Not set");
    EXPECT_EQ(formatLimit(-30), "Not set");
    EXPECT_EQ(formatLimit(1), "1 min");
    EXPECT_EQ(formatLimit(45), "45 min");
    // The largest 64-bit value must come through whole, which rules out narrowing to int or
    // arithmetic that could overflow.
    EXPECT_EQ(formatLimit(std::numeric_limits<qint64>::max()), "9223372036854775807 min");
}

TEST(ExamListFilters, FilterSearchAndSortTable) {
    // The optional is dereferenced at once, so this text must stay parseable. Noon on March 10
    // lies inside the 8:00 to 18:00 window below, after exam 3 has ended and before exam 2 starts.
    const DateTime now = *ExamListItemModel::tryParseDateTime(QStringLiteral("2026-03-10 12:00:00"));
    const QVariantMap today{{"start_date_time", "2026-03-10 08:00:00"}, {"end_date_time", "2026-03-10 18:00:00"}};
    // The first map is taken by value, so the shared window stays unchanged between exams. On a
    // key present in both maps the second one wins.
    auto with = [](QVariantMap a, const QVariantMap &b) {
        for (auto it = b.begin(); it != b.end(); ++it) a[it.key()] = it.value();
        return a;
    };
    // Ids follow list order, and the sort cases rely on that for ties: 1, 5, 6 and 7 share one
    // start and must come out in that order. A new exam affects every case that uses the "all"
    // filter.
    const std::vector<ExamListItemModel> exams{
        // available
        exam(with(today, {{"id", 1}, {"term", "Midterm exam"}, {"item_count", 10}, {"total_points", 20}})),
        // upcoming
        exam({{"id", 2}, {"term", "algebra quiz"}, {"start_date_time", "2026-03-11 08:00:00"}, {"item_count", 3},
              {"total_points", 50}}),
        // ended
        exam({{"id", 3}, {"term", "Final"}, {"start_date_time", "2026-03-01 08:00:00"},
              {"end_date_time", "2026-03-01 10:00:00"}, {"item_count", 30}, {"total_points", 5}}),
        // closed on the server; its start is blank, so it sorts with the exams without a start
        exam({{"id", 4}, {"term", "  "}, {"exam_status_id", 1}, {"start_date_time", "  "}}),
        // reopen required
        exam(with(today, {{"id", 5}, {"term", "Biology"}, {"attempt_user_id", 9}, {"local_exam_status_id", 0},
                          {"local_transmission_status_id", 0}})),
        // pending submission
        exam(with(today, {{"id", 6}, {"term", "Chemistry"}, {"attempt_user_id", 9}, {"local_exam_status_id", 1},
                          {"local_transmission_status_id", 0}})),
        // submitted (closed on the server, so not reopenable)
        exam(with(today, {{"id", 7}, {"term", "MIDI basics"}, {"exam_status_id", 1}, {"attempt_user_id", 9},
                          {"local_exam_status_id", 1}, {"local_transmission_status_id", 1}})),
        // reopen available, no start
        exam({{"id", 8}, {"term", "zoology"}, {"attempt_user_id", 9}, {"local_exam_status_id", 1},
              {"local_transmission_status_id", 1}}),
    };
    struct Case {
        const char *what;
        QString search;
        ExamFilter filter;
        ExamSort sort;
        QStringList ids;
    };
    // Titles starting alike are told apart further on: "midi basics" precedes "midterm exam"
    // because i comes before t. Exam 4 has a blank term, so it sorts and is found as "exam 4". In
    // the last case "mid" matches exams 1 and 7, but one is available and the other submitted, so
    // the closed filter leaves nothing.
    const Case cases[] = {
        {"schedule: earliest first, no start last", "", ExamFilter::all, ExamSort::schedule,
         {"3", "1", "5", "6", "7", "2", "4", "8"}},
        {"term: lower-cased title, by character code", "", ExamFilter::all, ExamSort::term,
         {"2", "5", "6", "4", "3", "7", "1", "8"}},
        {"items: largest first", "", ExamFilter::all, ExamSort::items, {"3", "1", "2", "4", "5", "6", "7", "8"}},
        {"points: largest first", "", ExamFilter::all, ExamSort::points, {"2", "1", "3", "4", "5", "6", "7", "8"}},
        {"available", "", ExamFilter::available, ExamSort::schedule, {"1"}},
        {"upcoming", "", ExamFilter::upcoming, ExamSort::schedule, {"2"}},
        {"pending", "", ExamFilter::pending, ExamSort::schedule, {"6"}},
        {"submitted", "", ExamFilter::submitted, ExamSort::schedule, {"7"}},
        {"closed takes ended, closed, reopen required and available", "", ExamFilter::closed, ExamSort::schedule,
         {"3", "5", "4", "8"}},
        {"search trimmed and case-insensitive", "  MID ", ExamFilter::all, ExamSort::term, {"7", "1"}},
        {"search on the fallback title", "exam 4", ExamFilter::all, ExamSort::term, {"4"}},
        {"search of blanks only is no search", "   ", ExamFilter::submitted, ExamSort::term, {"7"}},
        {"search and filter together", "mid", ExamFilter::closed, ExamSort::term, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(idsOf(applyFilters(exams, c.search, c.filter, c.sort, now)), c.ids) << c.what;
}

TEST(ExamListFilters, CompareDatePutsAbsentLast) {
    const auto t = ExamListItemModel::tryParseDateTime(QStringLiteral("2026-03-10 12:00:00"));
    // One microsecond later, a difference that would vanish if the comparison rounded to
    // milliseconds.
    const auto later = ExamListItemModel::tryParseDateTime(QStringLiteral("2026-03-10 12:00:00.000001"));
    EXPECT_EQ(compareDate(std::nullopt, std::nullopt), 0);
    // A positive result puts the first argument after the second, so a missing date follows any
    // real one, and two missing dates are equal.
    EXPECT_GT(compareDate(std::nullopt, t), 0);
    EXPECT_LT(compareDate(t, std::nullopt), 0);
    EXPECT_LT(compareDate(t, later), 0);
    EXPECT_GT(compareDate(later, t), 0);
    EXPECT_EQ(compareDate(t, t), 0);
}

TEST(ExamAccessInput, PermitNumber) {
    struct Case {
        QString text;
        std::optional<qint64> number;
    };
    // Outer blanks are trimmed and leading zeros dropped, but signs, letters and inner blanks
    // reject the whole text instead of yielding a partial number. The two long values straddle the
    // 64-bit limit: the maximum is accepted, and one more gives no number rather than a wrapped
    // one.
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"007", 7},
        {" 42 ", 42},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},
        {"12a", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(parsePermitNumber(c.text), c.number) << c.text.toStdString();
}
