#pragma once

#include "core/database/date_time.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace veltra {

class ClampedLabel;
class IconLabel;

// What the status line says about the current answer; the first rule that holds wins.
struct AutosaveStatus {
    struct Values {
        bool isSubmitting = false;
        bool submitOnly = false;
        bool answerLocked = false;
        std::optional<QString> saveError{};
        bool isSaving = false;
        bool hasPendingSave = false;
        std::optional<DateTime> savedAt{};
        bool isAnswered = false;
    };
    enum class Kind { submitting, submitOnly, locked, error, saving, pending, loaded, unanswered, saved };

    Kind kind;
    QString icon;
    QColor color;
    QString text;

    static AutosaveStatus fromValues(const Values &values);
    // "h:mm:ss a" in English (United States): 2:05:09 PM.
    static QString formatSavedAt(DateTime savedAt);
};

// The status line under the answer: an icon and one bold line in the same colour.
class AnswerStatusLabel : public QWidget {
    Q_OBJECT
public:
    explicit AnswerStatusLabel(QWidget *parent = nullptr);
    void setStatus(const AutosaveStatus &status);
    QString text() const;

private:
    IconLabel *icon_;
    ClampedLabel *text_;
    std::optional<AutosaveStatus::Kind> kind_;
};

}  // namespace veltra
