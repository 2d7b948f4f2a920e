// The record's canonical form and chain hash (fixed texts: the same record hashes the same on any machine
// and any store), the time stamps, and the journal URLs.
#include "journal/Record.h"
#include "journal/JournalUrl.h"
#include "journal/Sha256.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace lorimet::journal;

namespace {

Record sample() {
    Record r;
    r.set(u"id", QStringLiteral("5f0c2c1e-0000-4000-8000-000000000001"));
    r.set(u"kind", QStringLiteral("analysis"));
    r.set(u"status", QStringLiteral("completed"));
    r.set(u"station", QStringLiteral("0b8e4a52-0000-4000-8000-000000000002"));
    r.set(u"seq", qint64(7));
    r.set(u"description", QStringLiteral("Проба 1\\r; вода\n"));
    r.set(u"bod_initial", 20.3);
    r.set(u"dilution", 2.0);
    r.set(u"signal_range", -0.0);
    r.set(u"invalidates", false);
    r.set(u"note", QString()); // absent
    r.lines = {{0, QStringLiteral(" 94.99 %нас 20.3\tx"), 94.99, 94.99, 0, 20.3},
               {500, QStringLiteral("a"), 1e-5, 0.1 + 0.2, -1.5, 20.0}};
    r.set(u"lines_sha256", linesDigest(r.lines));
    return r;
}

TEST(CanonicalForm, IsFixedTextInFieldOrderWithoutAbsentFields) {
    const Record r = sample();
    EXPECT_EQ(QString::fromUtf8(canonicalForm(r)),
              QStringLiteral("id=5f0c2c1e-0000-4000-8000-000000000001\nkind=analysis\nstatus=completed\n"
                             "station=0b8e4a52-0000-4000-8000-000000000002\nseq=7\n"
                             "description=Проба 1\\\\r; вода\\n\ndilution=2\nbod_initial=20.3\n"
                             "signal_range=0\ninvalidates=false\nlines_sha256=") +
                  linesDigest(r.lines) + u'\n');
    // Shortest texts that read back as the same double.
    EXPECT_EQ(canonicalNumber(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(canonicalNumber(1e-5), QStringLiteral("1e-05"));
    EXPECT_EQ(canonicalNumber(-0.0), QStringLiteral("0"));
}

TEST(CanonicalForm, HashChainsOnThePreviousHashAndEveryField) {
    const Record r = sample();
    // Fixed values, worked out from the texts by another SHA-256: changing the canonical form breaks every
    // journal written before.
    EXPECT_EQ(linesDigest(r.lines),
              QStringLiteral("873bbfb6b474b066f17a7d993cbd4cb56d64679fe11b91a21b5f6350c72f70ff"));
    EXPECT_EQ(chainHash(kChainStart, r),
              QStringLiteral("644a07c279395b5f43ccf6775752ff6fd4593390aa6db3c5861c5860a4030a0a"));
    Record changed = sample();
    changed.set(u"bod_initial", 20.30000001);
    EXPECT_NE(chainHash(kChainStart, changed), chainHash(kChainStart, r));
    EXPECT_NE(chainHash(QString(64, u'1'), r), chainHash(kChainStart, r));
    Record line = sample();
    line.lines[1].derivative = -1.4;
    EXPECT_NE(linesDigest(line.lines), linesDigest(r.lines));
    // prev_hash and hash are outside the form they seal.
    Record sealed = sample();
    sealed.set(u"prev_hash", kChainStart);
    sealed.set(u"hash", QStringLiteral("x"));
    EXPECT_EQ(canonicalForm(sealed), canonicalForm(r));
}

// The journal's SHA-256 (on the processor's instructions where it has them) against Qt's: every length
// around the block and padding boundaries, fed whole and in uneven pieces, and a long text.
TEST(Sha256, GivesQtsDigestForEveryLengthAndWayOfFeeding) {
    SCOPED_TRACE(Sha256::hasShaInstructions() ? "SHA instructions" : "Qt's code");
    QByteArray text(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>((i * 2654435761u) >> 13);
    auto qt = [](QByteArrayView bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    };
    for (qsizetype length = 0; length <= 200; ++length) {
        SCOPED_TRACE(length);
        const QByteArrayView part(text.constData(), length);
        Sha256 whole;
        whole.addData(part);
        EXPECT_EQ(whole.result(), qt(part));
        Sha256 pieces;
        for (qsizetype at = 0, step = 1; at < length; at += step, step = step % 70 + 7)
            pieces.addData(part.sliced(at, std::min(step, length - at)));
        EXPECT_EQ(pieces.result(), qt(part));
    }
    Sha256 big;
    big.addData(text);
    EXPECT_EQ(big.result(), qt(text));
    Sha256 abc;
    abc.addData("abc");
    EXPECT_EQ(abc.hexResult(),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// The digest against the text docs/journal.md gives, written out plainly here: the lines that need
// escaping, numbers of every shape, and enough of them to fill the digest's buffer several times over.
TEST(LinesDigest, IsTheSha256OfTheDocumentedLineTexts) {
    std::vector<RecordLine> lines = {
        {0, QStringLiteral("back\\slash"), 1, 2, 3, 4},
        {-5, QStringLiteral("cr\rlf\ntab\tend"), -0.0, -1.5, 1e-300, 1.7976931348623157e308},
        {86'400'000, QStringLiteral("Проба №1 — ё"), 0.1 + 0.2, 5e-324, -2.5e-7, 20.3},
        {1, QString(), 123456789.125, 1e21, 1e-5, 0},
    };
    for (int k = 0; k < 3000; ++k)
        lines.push_back(
            {k * 50LL, QStringLiteral(" 94.%1 %нас 20.3\\x").arg(k % 100), 94 + k / 7.0, 94, -k / 3.0, 20.3});
    QByteArray text;
    for (const RecordLine& l : lines) {
        QString raw = l.raw;
        raw.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'\n', QStringLiteral("\\n"))
            .replace(u'\r', QStringLiteral("\\r"))
            .replace(u'\t', QStringLiteral("\\t"));
        text += (QString::number(l.elapsedMs) + u'\t' + raw + u'\t' + canonicalNumber(l.signal) + u'\t' +
                 canonicalNumber(l.smoothed) + u'\t' + canonicalNumber(l.derivative) + u'\t' +
                 canonicalNumber(l.temperature) + u'\n')
                    .toUtf8();
    }
    EXPECT_GT(text.size(), 3 * 65536);
    EXPECT_EQ(linesDigest(lines),
              QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(linesDigest({}),
              QString::fromLatin1(QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex()));
}

TEST(IsoTime, AlwaysWritesTheOffsetAndMilliseconds) {
    const QDateTime utc(QDate(2026, 12, 6), QTime(9, 7, 25, 250), Qt::UTC);
    qputenv("TZ", "Europe/Moscow");
    tzset();
    EXPECT_EQ(isoTime(utc), QStringLiteral("2026-12-06T12:07:25.250+03:00"));
    qputenv("TZ", "UTC");
    tzset();
    EXPECT_EQ(isoTime(utc), QStringLiteral("2026-12-06T09:07:25.250+00:00"));
    qunsetenv("TZ");
    tzset();
}

struct UrlCase {
    const char* url;
    bool accepted;
    const char* pathOrMessage; // the SQLite path, or a part of the message
};

TEST(JournalUrls, ReadOrRefusedWithAMessage) {
    const UrlCase cases[] = {
        {"sqlite:lorimet.db", true, "/data/lorimet.db"},
        {"sqlite:sub/../other.db", true, "/data/other.db"},
        {"sqlite:/var/lab/j.db", true, "/var/lab/j.db"},
        {"sqlite:", false, "names no file"},
        {"postgresql://lab@db.example/lorimet?sslmode=require", true, ""},
        {"postgresql:///lorimet?host=/run/pg", true, ""},
        {"postgresql://lab:secret@db.example/lorimet", false, "~/.pgpass"},
        {"postgresql://db.example/lorimet?password=secret", false, "PGPASSFILE"},
        {"mysql://db/x", false, "neither"},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.url);
        QString error;
        const auto url = parseJournalUrl(QString::fromUtf8(c.url), QStringLiteral("/data"), error);
        ASSERT_EQ(url.has_value(), c.accepted) << error.toStdString();
        if (!c.accepted)
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.pathOrMessage))) << error.toStdString();
        else if (url->kind == JournalUrl::Kind::Sqlite)
            EXPECT_EQ(url->path, QString::fromUtf8(c.pathOrMessage));
        else
            EXPECT_EQ(url->connection, QString::fromUtf8(c.url));
    }
}

} // namespace
