#pragma once

#include "core/widgets/filter_bar.h"
#include "features/exam_list/model/exam_list_item_model.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace veltra::exam_list {

// The status filter of the exam list, in the selector's order.
enum class ExamFilter { all, available, upcoming, pending, submitted, closed };
// The sort keys, in the sort menu's order.
enum class ExamSort { schedule, term, items, points };

// The exam list's search field, its status filter (in ExamFilter's order) and its sort menu (in
// ExamSort's order).
FilterBar::Options filterBarOptions();

// Whether the filter lets an exam of this availability through.
bool filterAdmits(ExamFilter filter, ExamListAvailability availability);

// The exams whose title contains the trimmed, lower-cased search text and whose availability
// at `now` the filter admits, in the order of the sort key. Equal keys keep the loaded order.
QList<ExamListItemModel> applyFilters(const std::vector<ExamListItemModel> &exams, const QString &searchText,
                                     ExamFilter filter, ExamSort sort, DateTime now);

// The order of two start instants for the schedule sort: negative when a comes first. An absent
// start comes after every present one.
int compareDate(const std::optional<DateTime> &a, const std::optional<DateTime> &b);

}  // namespace veltra::exam_list
