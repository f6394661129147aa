/*
 * Builds a session question from one row of a joined query. Both fromJoinedRow overloads wrap
 * their row in a lookup by column name and hand it to fromLookup, so the column names are written
 * once for SQLite rows and for variant maps.
 */
#include "features/exam_session/model/exam_session_item_model.h"

#include "platform/sqlite/connection.h"

namespace veltra {

ExamSessionItemModel ExamSessionItemModel::fromJoinedRow(const platform::sqlite::Row &row) {
    return fromLookup([&row](const QString &key) { return row.value(key); });
}

ExamSessionItemModel ExamSessionItemModel::fromJoinedRow(const QVariantMap &row) {
    return fromLookup([&row](const QString &key) { return row.value(key); });
}

// The lookup refers to the caller's row and is used only during this call; the model keeps values,
// not the lookup.
ExamSessionItemModel ExamSessionItemModel::fromLookup(const ExamListItemModel::Lookup &value) {
    using namespace reading;
    const auto text = [&value](const QString &key) { return optionalText(value(key), key); };
    ExamSessionItemModel m;
    m.id = intValue(value(QStringLiteral("item_id")));
    m.description = text(QStringLiteral("description"));
    m.points = tryParseInt(value(QStringLiteral("points")));
    m.responseText = text(QStringLiteral("response_text"));
    return m;
}

}  // namespace veltra
