#include "common/Base64.h"
#include "common/tests/TestBytes.h"

#include <QList>

#include <gtest/gtest.h>

// Every text gives what QByteArray::fromBase64 gives: the clean ones take the
// fast way, the others the general one.
TEST(Base64, SameBytesAsQtForCleanAndUntidyTexts)
{
    QList<QByteArray> texts;
    for (qsizetype size : {0, 1, 2, 3, 4, 5, 99, 100000})
        texts << PatternBytes(size).toBase64() << PatternBytes(size).toBase64(QByteArray::OmitTrailingEquals);
    const QByteArray clean = PatternBytes(300).toBase64();
    texts << clean.left(clean.size() - 5)                // cut short: one character too many
          << clean.left(101) + "\r\n" + clean.mid(101)   // a line break
          << " " + clean + "\n"                          // blanks around
          << clean.left(40) + "=" + clean.mid(40)        // "=" inside
          << clean.left(40) + "\xd0\x96" + clean.mid(40) // a non-ASCII character (UTF-8)
          << clean + "==="                               // three "=" at the end
          << QByteArray("=") << QByteArray("A=") << QByteArray("QQ") << QByteArray("QUI") << QByteArray("!!!!")
          << clean.left(8) + "-_" + clean.mid(8); // the URL alphabet is not ours
    for (const QByteArray& text : texts) {
        EXPECT_EQ(DecodeBase64(text), QByteArray::fromBase64(text)) << text.left(60).constData();
        EXPECT_EQ(DecodeBase64(text.constData(), size_t(text.size())), QByteArray::fromBase64(text));
    }
    EXPECT_EQ(DecodeBase64(PatternBytes(100000).toBase64()), PatternBytes(100000));
}

// Clean texts go 32 characters at a time where the processor can: every
// byte value in every place of a block, and every length around a block,
// still gives Qt's bytes.
TEST(Base64, BlocksAgreeWithQtForEveryByteAndLength)
{
    const QByteArray clean = PatternBytes(3000).toBase64(QByteArray::OmitTrailingEquals);
    for (int value = 0; value < 256; ++value)
        for (qsizetype at : {qsizetype(0), qsizetype(7), qsizetype(31), qsizetype(32), qsizetype(63), qsizetype(1000),
                             clean.size() - 41, clean.size() - 9, clean.size() - 1}) {
            QByteArray text = clean;
            text[at] = char(value);
            ASSERT_EQ(DecodeBase64(text), QByteArray::fromBase64(text)) << value << " at " << at;
        }
    for (qsizetype size = 20; size < 140; ++size)
        for (const QByteArray& text :
             {PatternBytes(size).toBase64(), PatternBytes(size).toBase64(QByteArray::OmitTrailingEquals)})
            ASSERT_EQ(DecodeBase64(text), PatternBytes(size)) << size;
}
