#pragma once

#include <QObject>
#include <QString>

class QTextDocument;

namespace veltra {

// The answer of one question as the student sees and edits it: the text and the cursor or
// selection, with one change notification for either. Created with the stored answer; later
// states never write into it. The text it reports is the last one the input filter accepted.
class AnswerBuffer : public QObject {
    Q_OBJECT
public:
    AnswerBuffer(qint64 itemId, const QString &text, QObject *parent = nullptr);

    qint64 itemId() const { return itemId_; }
    const QString &text() const { return text_; }
    // Not empty once white space is trimmed from both ends.
    bool hasContent() const { return hasContent_; }

    QTextDocument *document() const { return document_; }
    int anchor() const { return anchor_; }
    int position() const { return position_; }
    // The field showing this buffer tells where its cursor is after every change of the text
    // or the cursor; one notification follows when the accepted text or the selection moved.
    void refresh(int anchor, int position);

signals:
    // The text or the selection changed.
    void changed();
    // A refused change was taken back; the field puts its cursor where it was.
    void reverted();

private:
    void documentChanged();
    void restoreAcceptedText();

    qint64 itemId_;
    QTextDocument *document_;
    QString text_;
    bool hasContent_ = false;
    int anchor_ = 0;
    int position_ = 0;
    int revision_ = 0;          // the document revision the text was last checked at
    quint64 version_ = 0;       // accepted text changes
    quint64 notifiedVersion_ = 0;
    bool restoring_ = false;
    bool revertPending_ = false;
};

}  // namespace veltra
