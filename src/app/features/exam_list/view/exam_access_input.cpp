/*
 * Turns typed permit text into a number, with none for text that does not qualify.
 */
#include "features/exam_list/view/exam_access_input.h"

namespace veltra::exam_list {

std::optional<qint64> parsePermitNumber(const QString &text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty()) return std::nullopt;
    // Checked by hand because toLongLong would also accept a sign, as in "+7".
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

}  // namespace veltra::exam_list
