#pragma once

#include "core/widgets/filter_bar.h"
#include "features/class_list/model/class_list_enrollment_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace veltra::class_list {

// The exam filter of the class list, in the selector's order.
enum class ClassFilter { all, withExams, noExams };
// The sort keys, in the sort menu's order.
enum class ClassSort { code, name, examCount };

// The class list's search field, its filter (in ClassFilter's order) and its sort menu (in
// ClassSort's order).
FilterBar::Options filterBarOptions();

// The enrollments the class list shows for a search text, a filter and a sort key: the search
// (trimmed, lower-cased) is a substring of the lower-cased code or name, the filter looks at
// the exam count, and the sort has no secondary key.
QList<ClassListEnrollmentModel> applyFilters(const QList<ClassListEnrollmentModel> &classLists,
                                             const QString &searchText, ClassFilter filter, ClassSort sort);

// Absent counts as empty; both lower-cased, then compared by character code (empty first).
int compareText(const std::optional<QString> &a, const std::optional<QString> &b);

}  // namespace veltra::class_list
