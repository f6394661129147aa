#include "features/exam_session/view/answer_buffer.h"

#include "features/exam_session/view/answer_field.h"

#include <QPlainTextDocumentLayout>
#include <QTextDocument>
#include <QTimer>

namespace veltra {

namespace {

bool hasNonSpace(QStringView text) {
    for (QChar ch : text)
        if (!ch.isSpace()) return true;
    return false;
}

// The document's text exactly as typed, except that every line break is "\n": Enter makes a
// paragraph separator, Shift+Enter a line separator, and most places that show the answer later
// would render the latter as a space or nothing. (toPlainText() would also turn non-breaking
// spaces into ordinary ones.)
QString textOf(const QTextDocument *document) {
    QString text = document->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

}  // namespace

AnswerBuffer::AnswerBuffer(qint64 itemId, const QString &text, QObject *parent)
    : QObject(parent), itemId_(itemId), document_(new QTextDocument(this)), text_(text),
      hasContent_(hasNonSpace(text)) {
    document_->setDocumentLayout(new QPlainTextDocumentLayout(document_));
    document_->setUndoRedoEnabled(false);
    document_->setPlainText(text);
    revision_ = document_->revision();
    // A saved answer is taken up where it ends: typing after a reopen goes on after the old text.
    anchor_ = position_ = document_->characterCount() - 1;
    // text_ stays the stored answer byte for byte until the student changes it.
    connect(document_, &QTextDocument::contentsChanged, this, &AnswerBuffer::documentChanged);
}

void AnswerBuffer::refresh(int anchor, int position) {
    // Not before the text is checked (the cursor moves first), and not for a refused change:
    // its cursor goes back with its text.
    if (revertPending_ || restoring_ || document_->revision() != revision_) return;
    const bool moved = anchor != anchor_ || position != position_;
    if (!moved && version_ == notifiedVersion_) return;
    anchor_ = anchor;
    position_ = position;
    notifiedVersion_ = version_;
    emit changed();
}

void AnswerBuffer::documentChanged() {
    if (restoring_ || document_->revision() == revision_) return;
    revision_ = document_->revision();
    QString next = textOf(document_);
    if (!NoBulkTextInputFormatter::allowsChange(text_.size(), next.size())) {
        // Not while the document is still inside the edit that changed it.
        revertPending_ = true;
        QTimer::singleShot(0, this, &AnswerBuffer::restoreAcceptedText);
        return;
    }
    if (next == text_) return;
    text_ = std::move(next);
    hasContent_ = hasNonSpace(text_);
    ++version_;
}

void AnswerBuffer::restoreAcceptedText() {
    revertPending_ = false;
    if (textOf(document_) == text_) return;
    restoring_ = true;
    document_->setPlainText(text_);
    revision_ = document_->revision();
    restoring_ = false;
    emit reverted();
}

}  // namespace veltra
