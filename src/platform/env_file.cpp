#include "platform/env_file.h"

#include <QFile>
#include <QStringList>

namespace veltra::platform {

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Replaces $NAME and ${NAME} with earlier values, or with nothing.
QString expand(const QString &raw, const QHash<QString, QString> &known) {
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // A backslash before $ gives a plain $, so \$HOME comes out as $HOME and is not looked up.
        if (c == u'\\' && i + 1 < raw.size() && raw.at(i + 1) == u'$') {
            out += u'$';
            ++i;
            continue;
        }
        if (c != u'$') {
            out += c;
            continue;
        }
        if (i + 1 < raw.size() && raw.at(i + 1) == u'{') {
            const qsizetype close = raw.indexOf(u'}', i + 2);
            if (close < 0) {
                out += c;
                continue;
            }
            out += known.value(raw.mid(i + 2, close - i - 2));
            i = close;
            continue;
        }
        qsizetype j = i + 1;
        while (j < raw.size() && isNameChar(raw.at(j))) ++j;
        if (j == i + 1) {
            out += c;
            continue;
        }
        out += known.value(raw.mid(i + 1, j - i - 1));
        // The loop's ++i must land on the character after the name: for $AB/x, j is 3, i becomes 2
        // and the slash is read next.
        i = j - 1;
    }
    return out;
}

// Value part of a line, with comments, quotes and expansion applied.
QString parseValue(const QString &rawValue, const QHash<QString, QString> &known, bool &unclosedQuote) {
    const QString v = rawValue.trimmed();
    if (!v.isEmpty() && (v.front() == u'"' || v.front() == u'\'')) {
        const QChar quote = v.front();
        // The first matching quote ends the value and whatever follows is dropped: "a" # note
        // gives a. An empty pair closes at index 1.
        const qsizetype close = v.indexOf(quote, 1);
        if (close > 0) {
            QString inner = v.mid(1, close - 1);
            if (quote == u'\'') return inner;
            // Done before expansion, so a \n inside an inserted value stays as it is.
            inner.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            return expand(inner, known);
        }
        // An unbalanced quote is kept as part of an unquoted value.
        unclosedQuote = true;
    }
    QString unquoted = v;
    // Without quotes, a # starts a comment even with no space before it: a#b gives a.
    const qsizetype hash = unquoted.indexOf(u'#');
    if (hash >= 0) unquoted = unquoted.left(hash).trimmed();
    return expand(unquoted, known);
}

}  // namespace

QHash<QString, QString> parseEnvFile(const QString &text, QList<EnvFileProblem> *problems) {
    QHash<QString, QString> values;
    const auto report = [problems](int line, const char *reason) {
        if (problems) problems->append({line, QString::fromLatin1(reason)});
    };
    // A line ends at "\r\n", "\n" or a lone "\r".
    const QStringList lines =
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').split(u'\n');
    for (int number = 1; number <= lines.size(); ++number) {
        const QString trimmed = lines.at(number - 1).trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq < 0) {
            report(number, "no \"=\" in the line; the line is ignored");
            continue;
        }
        QString key = trimmed.left(eq).trimmed();
        if (key.startsWith(QStringLiteral("export "))) key = key.mid(7).trimmed();
        if (key.isEmpty()) {
            report(number, "no key before \"=\"; the line is ignored");
            continue;
        }
        if (values.contains(key)) continue;
        bool unclosedQuote = false;
        values.insert(key, parseValue(trimmed.mid(eq + 1), values, unclosedQuote));
        if (unclosedQuote) report(number, "the quote is not closed; the value is read with the quote in it");
    }
    return values;
}

EnvStore &EnvStore::instance() {
    static EnvStore store;
    return store;
}

void EnvStore::load(const QString &filePath) {
    QFile file(filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        throw EnvFileNotFoundError("environment file not found: " + filePath.toStdString());
    const QByteArray content = file.readAll();
    // Both throws come before loadFromString, so a failed load leaves the earlier values in place.
    if (content.trimmed().isEmpty())
        throw EnvFileEmptyError("environment file is empty: " + filePath.toStdString());
    loadFromString(QString::fromUtf8(content));
}

void EnvStore::loadFromString(const QString &text) {
    problems_.clear();
    values_ = parseEnvFile(text, &problems_);
    initialized_ = true;
}

void EnvStore::clear() {
    values_.clear();
    problems_.clear();
    initialized_ = false;
}

std::optional<QString> EnvStore::value(const QString &key) const {
    if (!initialized_) throw EnvNotInitializedError();
    const auto it = values_.constFind(key);
    // An absent key gives nullopt, while a key with nothing after "=" gives an empty string.
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

}  // namespace veltra::platform
