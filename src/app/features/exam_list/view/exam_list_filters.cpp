#include "features/exam_list/view/exam_list_filters.h"

#include <algorithm>
#include <utility>

namespace veltra::exam_list {

const std::array<ExamFilterChoice, 6> &examFilterChoices() {
    static const std::array<ExamFilterChoice, 6> choices{{
        {ExamFilter::all, QStringLiteral("All"), QStringLiteral("grid_view")},
        {ExamFilter::available, QStringLiteral("Available"), QStringLiteral("play_arrow")},
        {ExamFilter::upcoming, QStringLiteral("Upcoming"), QStringLiteral("schedule")},
        {ExamFilter::pending, QStringLiteral("Pending"), QStringLiteral("outbox")},
        {ExamFilter::submitted, QStringLiteral("Submitted"), QStringLiteral("check")},
        {ExamFilter::closed, QStringLiteral("Closed"), QStringLiteral("lock")},
    }};
    return choices;
}

const std::array<ExamSortChoice, 4> &examSortChoices() {
    static const std::array<ExamSortChoice, 4> choices{{
        {ExamSort::schedule, QStringLiteral("Sort by schedule"), QStringLiteral("Schedule")},
        {ExamSort::term, QStringLiteral("Sort by term"), QStringLiteral("Term")},
        {ExamSort::items, QStringLiteral("Sort by items"), QStringLiteral("Items")},
        {ExamSort::points, QStringLiteral("Sort by points"), QStringLiteral("Points")},
    }};
    return choices;
}

bool filterAdmits(ExamFilter filter, ExamListAvailability availability) {
    using A = ExamListAvailability;
    switch (filter) {
    case ExamFilter::all: return true;
    case ExamFilter::available: return availability == A::available;
    case ExamFilter::upcoming: return availability == A::upcoming;
    case ExamFilter::pending: return availability == A::pendingSubmission;
    case ExamFilter::submitted: return availability == A::submitted;
    case ExamFilter::closed:
        return availability == A::closed || availability == A::reopenRequired || availability == A::reopenAvailable ||
               availability == A::ended;
    }
    return false;
}

int compareDate(const std::optional<DateTime> &a, const std::optional<DateTime> &b) {
    if (!a && !b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

QList<ExamListItemModel> applyFilters(const std::vector<ExamListItemModel> &exams, const QString &searchText,
                                     ExamFilter filter, ExamSort sort, DateTime now) {
    const QString query = searchText.trimmed().toLower();
    QList<ExamListItemModel> kept;
    for (const ExamListItemModel &exam : exams)
        if (exam.matchesSearch(query) && filterAdmits(filter, exam.availability(now))) kept.append(exam);

    switch (sort) {
    case ExamSort::schedule: {
        // Parse each start once, not once per comparison.
        std::vector<std::pair<std::optional<DateTime>, const ExamListItemModel *>> keyed;
        keyed.reserve(static_cast<std::size_t>(kept.size()));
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
            return QString::compare(a.title().toLower(), b.title().toLower(), Qt::CaseSensitive) < 0;
        });
        break;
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
