#pragma once

#include "core/widgets/card.h"
#include "features/exam_session/model/exam_session_item_model.h"
#include "features/exam_session/view/answer_status.h"

#include <QPlainTextEdit>

#include <optional>

class QBoxLayout;

namespace veltra {

class AnswerBuffer;
class AnswerField;
class AnswerStatusLabel;
class AppButton;
class Chip;
class ClampedLabel;

// The question text: read-only, in a scrolling area whose scroll bar is always shown and can be
// dragged. Long texts scroll; nothing in it can be selected or copied.
class QuestionDescriptionPanel : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit QuestionDescriptionPanel(QWidget *parent = nullptr);
    void setDescription(const std::optional<QString> &description);

    static QString shownText(const std::optional<QString> &description);
};

// The current question: its heading and points, the description above the answer field (2 : 3),
// then the status line and Previous, Next and, on the last question (on every question in
// Submit Only mode), Submit. Below 620 logical pixels the status line stands above the buttons.
class QuestionEditor : public Card {
    Q_OBJECT
public:
    static constexpr int wideBarWidth = 620;

    struct Values {
        ExamSessionItemModel item;
        int number = 1;
        int count = 1;
        AnswerBuffer *buffer = nullptr;
        AutosaveStatus status{};
        bool answerLocked = false;
        bool isSubmitted = false;
        bool submitOnly = false;
        bool isSubmitting = false;
        bool hasPrevious = false;
        bool hasNext = false;
        bool hasSubmit = false;
    };

    explicit QuestionEditor(QWidget *parent = nullptr);

    void setValues(const Values &values);
    // Only the status line (a keystroke on this question).
    void setStatus(const AutosaveStatus &status);

    AnswerField *answerField() const { return answer_; }

signals:
    void previousRequested();
    void nextRequested();
    void submitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClampedLabel *heading_;
    Chip *points_;
    QuestionDescriptionPanel *description_;
    AnswerField *answer_;
    QWidget *bar_;
    QBoxLayout *barLayout_;
    AnswerStatusLabel *status_;
    AppButton *previous_;
    AppButton *next_;
    AppButton *submit_;
    std::optional<qint64> shownItemId_;
};

}  // namespace veltra
