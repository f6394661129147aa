#include "features/exam_session/view/answer_field.h"

#include "features/exam_session/view/answer_buffer.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>

#include <algorithm>

namespace veltra {

namespace {

// Whether the text breaks into lines only between characters: no block has white space or a
// line-break opportunity. Wrapping at word boundaries first, Qt lays each line of such a block
// out twice and measures the rest of the word each time, which grows with the square of its
// length; wrapping anywhere gives the same lines.
bool breaksOnlyBetweenCharacters(const QTextDocument *document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); })) return false;
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
        if (!text.isEmpty() && lines.toNextBoundary() != text.size()) return false;
    }
    return true;
}

QTextOption::WrapMode wrapModeFor(const QTextDocument *document) {
    return breaksOnlyBetweenCharacters(document) ? QTextOption::WrapAnywhere
                                                 : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

}  // namespace

AnswerField::AnswerField(QWidget *parent) : QPlainTextEdit(parent), empty_(new QTextDocument(this)) {
    empty_->setDocumentLayout(new QPlainTextDocumentLayout(empty_));
    empty_->setUndoRedoEnabled(false);
    setDocument(empty_);
    setPlaceholderText(QStringLiteral("Type your answer here"));
    setAccessibleName(QStringLiteral("Answer"));
    // Keyboard selection stays (Shift+arrows); the mouse only places the cursor.
    setTextInteractionFlags(Qt::TextEditable | Qt::TextSelectableByKeyboard);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &AnswerField::recordSelection);
    connect(this, &QPlainTextEdit::selectionChanged, this, &AnswerField::recordSelection);
}

void AnswerField::showBuffer(AnswerBuffer *buffer) {
    if (buffer == buffer_) return;
    if (buffer_) disconnect(buffer_, nullptr, this, nullptr);
    disconnect(contentsConnection_);
    buffer_ = nullptr;
    // Before the document is shown: shown, it is laid out in the field's wrap mode.
    if (buffer) setWordWrapMode(wrapModeFor(buffer->document()));
    setDocument(buffer ? buffer->document() : empty_);
    if (!buffer) return;
    QTextCursor cursor(buffer->document());
    const int last = buffer->document()->characterCount() - 1;
    cursor.setPosition(qBound(0, buffer->anchor(), last));
    cursor.setPosition(qBound(0, buffer->position(), last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    buffer_ = buffer;
    // After the buffer has checked the change (it connected first).
    contentsConnection_ = connect(buffer->document(), &QTextDocument::contentsChanged, this, [this] {
        // Laid out again at once when it changes, before the frame is drawn.
        if (buffer_) setWordWrapMode(wrapModeFor(buffer_->document()));
        recordSelection();
    });
    // destroyed() comes before the buffer's document goes: let go of it in time.
    connect(buffer, &QObject::destroyed, this, [this] { setDocument(empty_); });
    connect(buffer, &AnswerBuffer::reverted, this, [this] {
        QTextCursor c(document());
        const int last = document()->characterCount() - 1;
        c.setPosition(qBound(0, buffer_->anchor(), last));
        c.setPosition(qBound(0, buffer_->position(), last), QTextCursor::KeepAnchor);
        setTextCursor(c);
    });
}

void AnswerField::recordSelection() {
    if (!buffer_ || document() != buffer_->document()) return;
    const QTextCursor cursor = textCursor();
    buffer_->refresh(cursor.anchor(), cursor.position());
}

void AnswerField::keyPressEvent(QKeyEvent *event) {
    if (!NoBulkTextInputFormatter::allowsInsertion(event->text())) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void AnswerField::inputMethodEvent(QInputMethodEvent *event) {
    if (!NoBulkTextInputFormatter::allowsInsertion(event->commitString())) {
        // Drop the composition with it, so the input method starts afresh.
        QInputMethodEvent cleared(QString(), {});
        QPlainTextEdit::inputMethodEvent(&cleared);
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

bool AnswerField::canInsertFromMimeData(const QMimeData *source) const {
    return source && source->hasText() && NoBulkTextInputFormatter::allowsInsertion(source->text());
}

void AnswerField::insertFromMimeData(const QMimeData *source) {
    if (!canInsertFromMimeData(source)) return;
    // Only the plain text, whatever else came with it.
    QMimeData plain;
    plain.setText(source->text());
    QPlainTextEdit::insertFromMimeData(&plain);
}

QMimeData *AnswerField::createMimeDataFromSelection() const { return new QMimeData; }

void AnswerField::mousePressEvent(QMouseEvent *event) {
    // The middle button pastes the X11 primary selection; it does nothing here.
    if (event->button() == Qt::MiddleButton) return event->accept();
    QPlainTextEdit::mousePressEvent(event);
}

void AnswerField::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::MiddleButton) return event->accept();
    QPlainTextEdit::mouseReleaseEvent(event);
}

void AnswerField::mouseDoubleClickEvent(QMouseEvent *event) {
    // No word selection: a second click only places the cursor again.
    QPlainTextEdit::mousePressEvent(event);
}

}  // namespace veltra
