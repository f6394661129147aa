#pragma once

#include <QString>

#include <optional>

namespace veltra::exam_list {

// What the access dialogs hand back. Passwords are trimmed and never blank; whether one is right
// is for the state machine to decide.
struct StartAccessInput {
    QString password;
    std::optional<qint64> permitNumber;
};
struct ReopenAccessInput {
    QString password;
};
struct ExtensionAccessInput {
    QString password;
};

// The permit number typed in the start dialog: the trimmed text read as a decimal whole number
// ("007" is 7), or none when it is empty, not such a number, or beyond 64 bits. None never
// blocks the start.
std::optional<qint64> parsePermitNumber(const QString &text);

}  // namespace veltra::exam_list
