/*
 * Chooses and orders the exams the list shows. applyFilters first keeps the exams that pass both
 * the search and the status filter, then sorts the kept ones by a single key. It works on copies
 * and leaves the loaded exams untouched. Every sort is stable, so exams with equal keys stay in
 * loaded order.
 */
#include "features/exam_list/view/exam_list_filters.h"

#include <algorithm>
#include <utility>

namespace veltra::exam_list {

FilterBar::Options filterBarOptions() {
    FilterBar::Options o;
    o.searchHint = QStringLiteral("Search exam term");
    // The entries carry no enum value, only a position, so adding or moving one here needs the
    // same change in ExamFilter; the sort entries below depend on ExamSort in the same way.
    o.choices = {{QStringLiteral("All"), QStringLiteral("grid_view")},
                 {QStringLiteral("Available"), QStringLiteral("play_arrow")},
                 {QStringLiteral("Upcoming"), QStringLiteral("schedule")},
                 {QStringLiteral("Pending"), QStringLiteral("outbox")},
                 {QStringLiteral("Submitted"), QStringLiteral("check")},
                 {QStringLiteral("Closed"), QStringLiteral("lock")}};
    o.checkMarkOnSelected = false;
    o.sortChoices = {{QStringLiteral("Sort by schedule"), QStringLiteral("Schedule")},
                     {QStringLiteral("Sort by term"), QStringLiteral("Term")},
                     {QStringLiteral("Sort by items"), QStringLiteral("Items")},
                     {QStringLiteral("Sort by points"), QStringLiteral("Points")}};
    o.sortToolTip = QStringLiteral("Sort exams");
    o.oneRowMinWidth = 980;
    o.searchWidth = 330;
    return o;
}

bool filterAdmits(ExamFilter filter, ExamListAvailability availability) {
    using A = ExamListAvailability;
    switch (filter) {
    case ExamFilter::all: return true;
    case ExamFilter::available: return availability == A::available;
    case ExamFilter::upcoming: return availability == A::upcoming;
    case ExamFilter::pending: return availability == A::pendingSubmission;
    case ExamFilter::submitted: return availability == A::submitted;
    // Closed gathers four states, so each availability is admitted by exactly one filter besides
    // all.
    case ExamFilter::closed:
        return availability == A::closed || availability == A::reopenRequired || availability == A::reopenAvailable ||
               availability == A::ended;
    }
    return false;
}

// Two absent starts count as equal, which the sort needs for a consistent order. Starts of 9:00,
// none and 8:00 on one day are sorted to 8:00, 9:00, none.
int compareDate(const std::optional<DateTime> &a, const std::optional<DateTime> &b) {
    if (!a && !b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

QList<ExamListItemModel> applyFilters(const std::vector<ExamListItemModel> &exams, const QString &searchText,
                                     ExamFilter filter, ExamSort sort, DateTime now) {
    // Prepared once for the whole loop; " Final Exam " becomes "final exam".
    const QString query = searchText.trimmed().toLower();
    QList<ExamListItemModel> kept;
    for (const ExamListItemModel &exam : exams)
        if (exam.matchesSearch(query) && filterAdmits(filter, exam.availability(now))) kept.append(exam);

    switch (sort) {
    case ExamSort::schedule: {
        // Parse each start once, not once per comparison.
        std::vector<std::pair<std::optional<DateTime>, const ExamListItemModel *>> keyed;
        keyed.reserve(static_cast<std::size_t>(kept.size()));
        // The pointers refer into kept, so it must not change until the copies below are made;
        // as_const also rules out a detach by this loop.
        for (const ExamListItemModel &exam : std::as_const(kept)) keyed.emplace_back(exam.startAt(), &exam);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return compareDate(a.first, b.first) < 0; });
        QList<ExamListItemModel> sorted;
        sorted.reserve(kept.size());
        for (const auto &entry : keyed) sorted.append(*entry.second);
        return sorted;
    }
    case ExamSort::term:
        std::stable_sort(kept.begin(), kept.end(), [](const ExamListItemModel &a, const ExamListItemModel &b) {
            // Lower-casing both sides makes case irrelevant, so "Midterm" and "midterm" are equal
            // and keep their loaded order.
            return QString::compare(a.title().toLower(), b.title().toLower(), Qt::CaseSensitive) < 0;
        });
        break;
    // Largest first, unlike the ascending schedule and term sorts: item counts 10, 40, 25 come out
    // as 40, 25, 10.
    case ExamSort::items:
        std::stable_sort(kept.begin(), kept.end(),
                         [](const ExamListItemModel &a, const ExamListItemModel &b) { return a.itemCount > b.itemCount; });
        break;
    case ExamSort::points:
        std::stable_sort(kept.begin(), kept.end(), [](const ExamListItemModel &a, const ExamListItemModel &b) {
            return a.totalPoints > b.totalPoints;
        });
        break;
    }
    return kept;
}

}  // namespace veltra::exam_list
