#pragma once

#include "features/exam_session/view/answer_buffer.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QStringView>

class QTextDocument;

namespace veltra {

// Refuses every edit that would put more than one UTF-16 code unit into an answer at once, so
// text can only be typed, one character at a time, never pasted, dropped or committed in bulk.
struct NoBulkTextInputFormatter {
    // An edit that inserts text (a key, a paste, a drop, an input method commit): accepted when
    // it inserts at most one code unit, whatever it replaces.
    static bool allowsInsertion(QStringView inserted) { return inserted.size() <= 1; }
    // Any change, judged by its effect on the whole text: refused when it grew by more than one
    // code unit. Catches routes that bypass the field (an accessibility client writing text).
    static bool allowsChange(qsizetype oldLength, qsizetype newLength) { return newLength - oldLength <= 1; }
};

// The multi-line answer field. It shows and edits one AnswerBuffer at a time; switching
// questions switches the buffer, never its text. Plain text only; no mouse selection, context
// menu, drag and drop, undo or redo; every insertion passes NoBulkTextInputFormatter. Enter
// inserts a line break; Tab moves the focus on, so the keyboard is never trapped here.
class AnswerField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit AnswerField(QWidget *parent = nullptr);

    void showBuffer(AnswerBuffer *buffer);
    AnswerBuffer *buffer() const { return buffer_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    // Nothing leaves the field: copy, cut, drag and the X11 primary selection all get no text.
    QMimeData *createMimeDataFromSelection() const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void recordSelection();

    QPointer<AnswerBuffer> buffer_;
    QMetaObject::Connection contentsConnection_;
    // Shown while no buffer is: the field never points at a document that is gone.
    QTextDocument *empty_;
};

}  // namespace veltra
