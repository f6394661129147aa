/*
 * Describes the controls of the class list's filter bar and computes which enrolments to show for
 * their current values. The screen hands over the full loaded list each time; filtering copies the
 * matches into a new list and then sorts that copy, so the loaded list stays intact for the next
 * change.
 */
#include "features/class_list/view/class_list_filters.h"

#include <algorithm>

namespace veltra::class_list {

FilterBar::Options filterBarOptions() {
    FilterBar::Options o;
    o.searchHint = QStringLiteral("Search class code or name");
    // The position in this list is cast to ClassFilter by the screen, so entries must be added or
    // moved in both places together.
    o.choices = {{QStringLiteral("All"), QStringLiteral("grid_view")},
                 {QStringLiteral("With exams"), QStringLiteral("assignment")},
                 {QStringLiteral("No exams"), QStringLiteral("inbox")}};
    o.checkMarkOnSelected = true;
    // Positions here are likewise cast to ClassSort.
    o.sortChoices = {{QStringLiteral("Sort by code"), QStringLiteral("Code")},
                     {QStringLiteral("Sort by name"), QStringLiteral("Name")},
                     {QStringLiteral("Sort by exam count"), QStringLiteral("Exams")}};
    o.sortToolTip = QStringLiteral("Sort class list");
    o.oneRowMinWidth = 920;
    o.searchWidth = 330;
    return o;
}

QList<ClassListEnrollmentModel> applyFilters(const QList<ClassListEnrollmentModel> &classLists,
                                             const QString &searchText, ClassFilter filter, ClassSort sort) {
    // A search of only spaces becomes empty here and then matches every enrolment.
    const QString query = searchText.trimmed().toLower();
    QList<ClassListEnrollmentModel> kept;
    for (const ClassListEnrollmentModel &e : classLists) {
        const ClassListModel &c = e.classList();
        // An absent code or name is read as empty text, which cannot contain a non-empty query, so
        // it never matches by itself.
        const bool matchesSearch = query.isEmpty() || c.classCode().value_or(QString()).toLower().contains(query) ||
                                   c.className().value_or(QString()).toLower().contains(query);
        bool matchesFilter = true;
        switch (filter) {
        case ClassFilter::all: break;
        case ClassFilter::withExams: matchesFilter = e.examCount() >= 1; break;
        case ClassFilter::noExams: matchesFilter = e.examCount() == 0; break;
        }
        if (matchesSearch && matchesFilter) kept.append(e);
    }
    // No secondary key: equal keys keep no particular order.
    switch (sort) {
    case ClassSort::code:
        std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
            // The name stands in only for an absent code, not for an empty one.
            const auto key = [](const ClassListModel &c) { return c.classCode() ? c.classCode() : c.className(); };
            return compareText(key(a.classList()), key(b.classList())) < 0;
        });
        break;
    case ClassSort::name:
        std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
            return compareText(a.classList().className(), b.classList().className()) < 0;
        });
        break;
    case ClassSort::examCount:
        // The comparison is reversed to put the largest count first: 0, 3, 1 becomes 3, 1, 0.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto &a, const auto &b) { return a.examCount() > b.examCount(); });
        break;
    }
    return kept;
}

// Returns a negative number, zero or a positive number, as QString::compare does. "Bio" and "bio"
// give 0, because both sides are lower-cased before the case-sensitive comparison.
int compareText(const std::optional<QString> &a, const std::optional<QString> &b) {
    // Lower-cased, then by UTF-16 code unit: the empty text sorts first.
    return QString::compare(a.value_or(QString()).toLower(), b.value_or(QString()).toLower(), Qt::CaseSensitive);
}

}  // namespace veltra::class_list
