#pragma once

#include "features/class_list/model/class_list_enrollment_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace veltra {

// The exam filter of the class list screen, in the order of its selector.
enum class ClassFilter { all, withExams, noExams };
// The sort keys of the class list screen, in the order of its menu.
enum class ClassSort { code, name, examCount };

// The enrollments the class list screen shows for a search text, a filter and a sort key: the
// search (trimmed, lower-cased) is a substring of the lower-cased code or name, the filter
// looks at the exam count, and the sort has no secondary key.
QList<ClassListEnrollmentModel> applyClassListFilters(const QList<ClassListEnrollmentModel> &classLists,
                                                      const QString &searchText, ClassFilter filter, ClassSort sort);

// Absent counts as empty; both lower-cased, then compared by character code (empty first).
int compareClassListText(const std::optional<QString> &a, const std::optional<QString> &b);

}  // namespace veltra
