#include "platform/env_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using veltra::platform::EnvStore;
using veltra::platform::parseEnvFile;

namespace {

// One row is a whole file text and the single key looked up in it.
struct EnvCase {
    const char *name;
    const char *text;
    const char *key;
    const char *expected;  // nullptr: the key is absent
};

class EnvSyntax : public ::testing::TestWithParam<EnvCase> {};

TEST_P(EnvSyntax, ParsesLine) {
    const EnvCase &c = GetParam();
    const auto values = parseEnvFile(QString::fromUtf8(c.text));
    // Absent and empty are different results: "A=" has the key with an empty value, while a
    // commented line has no key at all.
    if (!c.expected) {
        EXPECT_FALSE(values.contains(QString::fromUtf8(c.key)));
    } else {
        // Checked first because value() returns an empty string for a missing key, which would
        // pass for an empty value.
        ASSERT_TRUE(values.contains(QString::fromUtf8(c.key)));
        EXPECT_EQ(values.value(QString::fromUtf8(c.key)).toStdString(), std::string(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvSyntax,
    ::testing::Values(
        EnvCase{"plain", "A=b", "A", "b"},
        EnvCase{"trimmed", "  A  =   spaced value   ", "A", "spaced value"},
        EnvCase{"first_equals_splits", "A=b=c", "A", "b=c"},
        EnvCase{"export_dropped", "export A=1", "A", "1"},
        EnvCase{"comment_line", "# A=1\nB=2", "A", nullptr},
        EnvCase{"inline_comment", "A=value # note", "A", "value"},
        EnvCase{"hash_in_double_quotes", "A=\"x # y\"", "A", "x # y"},
        EnvCase{"hash_in_single_quotes", "A='x # y' # z", "A", "x # y"},
        EnvCase{"double_quotes_newline", "A=\"one\\ntwo\"", "A", "one\ntwo"},
        EnvCase{"single_quotes_literal", "A='one\\ntwo $B'", "A", "one\\ntwo $B"},
        EnvCase{"expand_earlier", "B=x\nA=$B-y", "A", "x-y"},
        EnvCase{"expand_braces", "B=x\nA=\"${B}y\"", "A", "xy"},
        EnvCase{"expand_later_is_empty", "A=$B.\nB=x", "A", "."},
        EnvCase{"expand_unknown_is_empty", "A=${NOPE}z", "A", "z"},
        EnvCase{"line_without_equals_ignored", "JUSTTEXT\nA=1", "JUSTTEXT", nullptr},
        EnvCase{"first_occurrence_wins", "A=1\nA=2", "A", "1"},
        EnvCase{"unbalanced_quote_kept", "A=\"open", "A", "\"open"},
        EnvCase{"empty_value", "A=", "A", ""},
        EnvCase{"crlf_lines", "A=1\r\nB=2\r\n", "B", "2"},
        EnvCase{"cr_lines", "A=1\rB=2\r", "B", "2"},
        EnvCase{"empty_key_ignored", "=value", "", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EnvFileProblemsTest, LinesAreCountedAcrossEveryKindOfLineEnd) {
    // "\r\n" is one line end; a lone "\r" and a lone "\n" are one each.
    QList<veltra::platform::EnvFileProblem> problems;
    parseEnvFile(QStringLiteral("ONE\r\r\nTHREE\n\rFIVE\rSIX\r\nSEVEN"), &problems);
    QList<int> lines;
    for (const auto &p : problems) lines << p.line;
    EXPECT_EQ(lines, (QList<int>{1, 3, 5, 6, 7}));
}

TEST(EnvFileProblemsTest, EachUnreadableLineIsReportedByNumberWithoutItsText) {
    const QString text = QStringLiteral(
        "# comment\n"
        "API_BASE_URL http://10.0.0.5/\n"  // 2: no "="
        "\n"
        "API_KEY=\"s3cret\n"               // 4: unclosed quote, kept as it stands
        "=orphan\n"                       // 5: no key
        "GOOD=1\n"
        "export ONLYKEY\r\n"              // 7
        "GOOD=\"again\n");                // 8: a repeated key is not read at all
    QList<veltra::platform::EnvFileProblem> problems;
    const auto values = parseEnvFile(text, &problems);
    EXPECT_EQ(values.value(QStringLiteral("API_KEY")), QStringLiteral("\"s3cret"));
    EXPECT_EQ(values.value(QStringLiteral("GOOD")), QStringLiteral("1"));
    EXPECT_FALSE(values.contains(QStringLiteral("API_BASE_URL")));
    QList<int> lines;
    for (const auto &p : problems) {
        lines << p.line;
        // Neither values nor key names may appear in a reason, so that a report can be shown
        // without revealing a secret.
        for (const char *fragment : {"s3cret", "10.0.0.5", "orphan", "ONLYKEY", "API_"})
            EXPECT_FALSE(p.reason.contains(QLatin1String(fragment))) << p.reason.toStdString();
    }
    EXPECT_EQ(lines, (QList<int>{2, 4, 5, 7}));

    EnvStore store;
    store.loadFromString(text);
    EXPECT_EQ(store.problems(), problems);
    // A new load replaces the problems of the one before; they do not add up.
    store.loadFromString(QStringLiteral("A=1"));
    EXPECT_TRUE(store.problems().isEmpty());
}

TEST(EnvStoreTest, MissingEmptyAndUnloaded) {
    EnvStore store;
    // Reading before any load throws, while a missing key after a load is only an empty optional,
    // so a forgotten load cannot pass for a missing setting.
    EXPECT_THROW(store.value(QStringLiteral("A")), veltra::platform::EnvNotInitializedError);

    QTemporaryDir dir;
    EXPECT_THROW(store.load(dir.filePath(QStringLiteral(".env.prod"))), veltra::platform::EnvFileNotFoundError);

    QFile empty(dir.filePath(QStringLiteral("empty")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // A file of nothing but blanks counts as empty.
    empty.write("  \n");
    empty.close();
    EXPECT_THROW(store.load(empty.fileName()), veltra::platform::EnvFileEmptyError);
    // Neither failed load may leave the store looking ready.
    EXPECT_FALSE(store.isInitialized());

    store.loadFromString(QStringLiteral("A=1"));
    EXPECT_EQ(store.value(QStringLiteral("A")).value_or(QString()), QStringLiteral("1"));
    EXPECT_FALSE(store.value(QStringLiteral("B")).has_value());
}

}  // namespace
