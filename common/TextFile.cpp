/*
 * Reads whole text files into memory and decodes them by byte-order mark, then as UTF-8, then as
 * Windows-1251, and splits the text into lines.
 */
#include "common/TextFile.h"

#include "common/FileErrors.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QStringDecoder>

QString DecodeTextBytes(const QByteArray& bytes)
{
    const auto startsWith = [&](const char* bom, int n) {
        return bytes.size() >= n && bytes.startsWith(QByteArrayView(bom, n));
    };
    // The mark is checked against its exact bytes and dropped before decoding.
    if (startsWith("\xEF\xBB\xBF", 3))
        return QString::fromUtf8(bytes.mid(3));
    if (startsWith("\xFF\xFE", 2)) {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        return decoder(QByteArrayView(bytes).sliced(2));
    }
    if (startsWith("\xFE\xFF", 2)) {
        QStringDecoder decoder(QStringConverter::Utf16BE);
        return decoder(QByteArrayView(bytes).sliced(2));
    }
    // A separate decoder is used so that its error flag can be checked; one invalid sequence
    // anywhere sends the whole buffer to Windows-1251, and an empty buffer yields empty text.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return FromWindows1251(bytes);
}

QString ReadTextFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseFOpenError(fileName, file.errorString());
    const QByteArray bytes = file.readAll();
    // A failed read raises here instead of decoding a partial buffer.
    if (file.error() != QFileDevice::NoError)
        RaiseReadError(fileName, file.errorString());
    return DecodeTextBytes(bytes);
}

QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // CR LF counts as one break, so "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives "a",
        // "", "b"; an empty text gives no lines.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}
