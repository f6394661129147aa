#pragma once

#include "core/services/api_request.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace veltra {

// How far this computer's clock is from the school server's, as the Date headers of the
// server's answers tell it at each synchronisation. A clock that is off opens exams at the
// wrong time, so beyond a tolerance the sign-in screen and the log say so; it never blocks
// anything.
class ServerClock : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kTolerance{120};

    // The server's time minus this computer's when the answer's headers arrived: positive when
    // this computer is behind. None without a readable Date header.
    static std::optional<std::chrono::seconds> offsetOf(const ApiResponse &response);
    // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT", or the obsolete forms "Sunday, 06-Nov-94
    // 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". UTC.
    static std::optional<QDateTime> parseHttpDate(const QByteArray &value);

    // "1 h 3 min behind the school server", "12 s ahead of the school server".
    static QString difference(std::chrono::seconds offset);
    // "This computer's clock is 1 h 3 min behind the school server. Tell IT before an exam
    // starts." when the offset is beyond the tolerance.
    static std::optional<QString> warning(std::optional<std::chrono::seconds> offset);

    // The offset of the last synchronisation that got a dated answer.
    std::optional<std::chrono::seconds> offset() const { return offset_; }
    // Records a synchronisation's offset; writes the warning to the log when there is one.
    void record(std::chrono::seconds offset);

signals:
    void changed();

private:
    std::optional<std::chrono::seconds> offset_;
};

}  // namespace veltra
