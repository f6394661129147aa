#pragma once

#include "features/exam_list/model/exam_list_item_model.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace veltra {

// One question of the session with the answer saved for it.
struct ExamSessionItemModel {
    static ExamSessionItemModel fromJoinedRow(const platform::sqlite::Row &row);
    static ExamSessionItemModel fromJoinedRow(const QVariantMap &row);
    static ExamSessionItemModel fromLookup(const ExamListItemModel::Lookup &value);

    qint64 id = 0;
    std::optional<QString> description;
    std::optional<qint64> points;
    std::optional<QString> responseText;

    bool isAnswered() const { return responseText && !responseText->trimmed().isEmpty(); }
};

}  // namespace veltra
