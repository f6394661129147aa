#include "features/class_list/view/class_list_filters.h"

#include <algorithm>

namespace veltra {

QList<ClassListEnrollmentModel> applyClassListFilters(const QList<ClassListEnrollmentModel> &classLists,
                                                      const QString &searchText, ClassFilter filter, ClassSort sort) {
    const QString query = searchText.trimmed().toLower();
    QList<ClassListEnrollmentModel> kept;
    for (const ClassListEnrollmentModel &e : classLists) {
        const ClassListModel &c = e.classList();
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
            return compareClassListText(key(a.classList()), key(b.classList())) < 0;
        });
        break;
    case ClassSort::name:
        std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
            return compareClassListText(a.classList().className(), b.classList().className()) < 0;
        });
        break;
    case ClassSort::examCount:
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto &a, const auto &b) { return a.examCount() > b.examCount(); });
        break;
    }
    return kept;
}

int compareClassListText(const std::optional<QString> &a, const std::optional<QString> &b) {
    // Lower-cased, then by UTF-16 code unit: the empty text sorts first.
    return QString::compare(a.value_or(QString()).toLower(), b.value_or(QString()).toLower(), Qt::CaseSensitive);
}

}  // namespace veltra
