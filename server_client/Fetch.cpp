/*
 * Encodes request lists and decodes the DATASETFETCH reply. Fetch sends the task, reads the counts
 * from the reply's attributes and sizes the header list, the deleted list and the matrix from
 * them. FetchSection then finds each CDATA section and WalkRows splits it into values.
 * DecodeFetchValues copies those values into a list, and DecodeFetchRows stores them into the
 * matrix. Matrix cells refer into the reply kept in FSource, or into FExtra for values that had to
 * be rebuilt.
 */
#include "server_client/Fetch.h"

#include "platform/Exceptions.h"
#include "common/XmlText.h"
#include "server_client/NServer.h"
#include "server_client/NServerTask.h"
#include "server_client/TextConvert.h"

// Negative counts become 0. The cell count is multiplied as qsizetype so that a large field count
// times row count cannot overflow int.
TNStringMatrix::TNStringMatrix(int AFieldCount, int ARowCount)
    : FFields(qMax(0, AFieldCount)), FRows(qMax(0, ARowCount)), FCells(qsizetype(FFields) * FRows)
{
}

// Cells are row-major and the indexes are checked first. With 3 fields, field 1 of row 2 is cell
// 2*3+1 = 7; any index outside the counts raises the bounds error.
qsizetype TNStringMatrix::Index(int AField, int ARow) const
{
    if (AField < 0 || AField >= FFields || ARow < 0 || ARow >= FRows)
        RaiseBoundsError();
    return qsizetype(ARow) * FFields + AField;
}

QStringView TNStringMatrix::View(int AField, int ARow) const
{
    const TCell& cell = FCells[Index(AField, ARow)];
    // A negative start holds an FExtra offset: Start -6 decodes to -1 - (-6) = 5.
    if (cell.Start < 0)
        return QStringView(FExtra).mid(-1 - qsizetype(cell.Start), cell.Length);
    return QStringView(FSource).mid(cell.Start, cell.Length);
}

void TNStringMatrix::Set(int AField, int ARow, QStringView AValue)
{
    const qsizetype i = Index(AField, ARow);
    // The value starts at the current end of FExtra and is stored as -1 - offset, so offset 0
    // becomes -1 and never looks like a start in FSource. Text an earlier Set gave the cell stays
    // in FExtra.
    FCells[i] = {qint32(-1 - FExtra.size()), qint32(AValue.size())};
    FExtra.append(AValue);
}

QString EncodeFetchList(const QVariant& AList)
{
    // Null or invalid input gives the marker, but a list holding one empty string gives an empty
    // text.
    if (AList.isNull() || !AList.isValid())
        return QStringLiteral("emptyArray");
    // A string stays one item even though it could convert to a list. Example: ["a;b", "c"]
    // becomes a\;b;c.
    const QVariantList items =
        AList.canConvert<QVariantList>() && AList.typeId() != QMetaType::QString ? AList.toList() : QVariantList{AList};
    if (items.isEmpty())
        return QStringLiteral("emptyArray");
    QString text;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            text += QLatin1Char(';');
        for (QChar c : items[i].toString()) {
            if (c == QLatin1Char('\n') || c == QLatin1Char(';') || c == QLatin1Char('\\'))
                text += QLatin1Char('\\');
            text += c;
        }
    }
    return text;
}

namespace {

// Walks row-encoded text; calls AStore(value, endOfRow) for every value that
// a separator ends. Values without escapes or carriage returns are passed as
// views of the text; the others are assembled in a buffer first.
template <typename Store>
void WalkRows(QStringView AText, Store AStore)
{
    const QChar* p = AText.data();
    const QChar* const end = p + AText.size();
    const QChar* start = p;
    // pending collects the pieces of a value once an escape or a carriage return has split it, and
    // assembled says the value must come from pending rather than from the text.
    QString pending;
    bool assembled = false;
    while (p < end) {
        const char16_t c = p->unicode();
        if (c == u';' || c == u'\n') {
            // Trace of a;b\;c, a line feed, then d;: a is a view, b;c is assembled and ends the
            // row, and d is a view. Text after the last separator is never stored.
            if (assembled) {
                pending.append(start, p - start);
                AStore(QStringView(pending), c == u'\n');
                // resize(0) keeps the capacity for the next escaped value. A view of pending is
                // valid only until here, so the store must copy it.
                pending.resize(0);
                assembled = false;
            } else {
                AStore(QStringView(start, p - start), c == u'\n');
            }
            start = ++p;
        } else if (c == u'\\') {
            pending.append(start, p - start);
            assembled = true;
            ++p;
            // Carriage returns between a backslash and the escaped character are skipped. A
            // backslash at the very end escapes nothing.
            while (p < end && p->unicode() == u'\r')
                ++p;
            if (p < end)
                pending.append(*p++);
            start = p;
        } else if (c == u'\r') {
            pending.append(start, p - start);
            assembled = true;
            start = ++p;
        } else {
            ++p;
        }
    }
}

} // namespace

void DecodeFetchRows(const QString& AText, TNStringMatrix& AResult)
{
    DecodeFetchRows(AText, QStringView(AText), AResult);
}

void DecodeFetchRows(const QString& AReply, QStringView AText, TNStringMatrix& AResult)
{
    // With the shared reply, offsets measured from AReply's data are offsets into FSource.
    AResult.FSource = AReply;
    const QChar* const base = AReply.constData();
    int field = 0, row = 0;
    WalkRows(AText, [&](QStringView value, bool endOfRow) {
        const qsizetype i = AResult.Index(field, row);
        // A view into the reply is kept as offset and length. A view of WalkRows' buffer lies
        // outside the reply, so Set copies it into FExtra.
        const qsizetype offset = value.data() - base;
        if (offset >= 0 && offset <= AReply.size())
            AResult.FCells[i] = {qint32(offset), qint32(value.size())};
        else
            AResult.Set(field, row, value);
        // A line feed restarts at field 0 of the next row. More values than the counts allow raise
        // the bounds error in Index.
        if (endOfRow) {
            field = 0;
            ++row;
        } else {
            ++field;
        }
    });
}

bool FetchSection(const QString& AReply, const QString& ATag, QStringView& AValue)
{
    AValue = QStringView();
    const QString open = QLatin1Char('<') + ATag + QStringLiteral("><![CDATA[");
    const qsizetype start = AReply.indexOf(open);
    if (start < 0)
        return false;
    const qsizetype from = start + open.size();
    const qsizetype end = AReply.indexOf(QStringLiteral("]]>"), from);
    const QString close = QStringLiteral("</") + ATag + QLatin1Char('>');
    // The closing tag must follow the first ]]> after the opening directly.
    if (end < 0 || QStringView(AReply).mid(end + 3, close.size()) != close)
        throw Exception(QStringLiteral("Invalid XML format"));
    AValue = QStringView(AReply).mid(from, end - from);
    return true;
}

void DecodeFetchValues(QStringView AText, QStringList& AResult)
{
    int pos = 0;
    WalkRows(AText, [&](QStringView value, bool endOfRow) {
        // The list must already be sized. Example: HEADER a;b, a line feed, then c; fills
        // positions 0 and 1, and then c overwrites position 0.
        if (pos < 0 || pos >= AResult.size())
            RaiseBoundsError();
        AResult[pos] = value.toString();
        pos = endOfRow ? 0 : pos + 1;
    });
}

TNStringMatrix TNServer::Fetch(const QString& ProviderName, const QVariant& paramNames, const QVariant& paramValues,
                               const QVariant& fields, const QVariant& indexFieldNames,
                               const QVariant& indexFieldValues, int maxRows, const QVariant& headFields,
                               QStringList& header, bool& finished, TCurrency& dataVersion, int& recordCount,
                               QStringList& deletedRecords)
{
    INServerTaskPtr task = GetNServerTaskIntf(this, 1, QStringLiteral("DATASETFETCH"), QStringLiteral("fetch"));
    task->SetTaskAttr(QStringLiteral("providerName"), ProviderName);
    task->SetTaskAttr(QStringLiteral("paramNames"), EncodeFetchList(paramNames));
    task->SetTaskAttr(QStringLiteral("paramValues"), EncodeFetchList(paramValues));
    task->SetTaskAttr(QStringLiteral("fields"), EncodeFetchList(fields));
    task->SetTaskAttr(QStringLiteral("indexFieldNames"), EncodeFetchList(indexFieldNames));
    task->SetTaskAttr(QStringLiteral("indexFieldValues"), EncodeFetchList(indexFieldValues));
    task->SetTaskAttr(QStringLiteral("headFields"), EncodeFetchList(headFields));
    task->SetTaskAttr(QStringLiteral("maxRows"), QString::number(maxRows));
    // dataVersion goes out as the caller gave it and comes back replaced by the reply's value.
    task->SetTaskAttr(QStringLiteral("dataVersion"), CurrToStr(dataVersion));
    task->SetTaskAttr(QStringLiteral("zip_result"), ServerCompression() ? QStringLiteral("1") : QStringLiteral("0"));
    const QString reply = task->ExecSync();

    const QString quote = QStringLiteral("\"");
    recordCount = ExtractIntVal(reply, QStringLiteral("recordCount=\""), quote);
    const int fieldCount = ExtractIntVal(reply, QStringLiteral("fieldCount=\""), quote);
    const int rowCount = ExtractIntVal(reply, QStringLiteral("rowCount=\""), quote);
    const int headerCount = ExtractIntVal(reply, QStringLiteral("headerCount=\""), quote);
    const int deletedCount = ExtractIntVal(reply, QStringLiteral("deletedCount=\""), quote);
    dataVersion = StrToCurr(ExtractVal(reply, QStringLiteral("dataVersion=\""), quote));
    finished = ExtractVal(reply, QStringLiteral("finished=\""), quote) == QLatin1String("1");

    QStringView section;
    // Lists and matrix are sized from the reply's counts before decoding, because the decoders
    // only write into existing positions. An absent section leaves empty strings.
    header = QStringList(qMax(0, headerCount), QString());
    if (FetchSection(reply, QStringLiteral("HEADER"), section))
        DecodeFetchValues(section, header);
    deletedRecords = QStringList(qMax(0, deletedCount), QString());
    if (FetchSection(reply, QStringLiteral("DELETED"), section))
        DecodeFetchValues(section, deletedRecords);
    TNStringMatrix rows(fieldCount, rowCount);
    if (FetchSection(reply, QStringLiteral("RESULT"), section))
        DecodeFetchRows(reply, section, rows);
    return rows;
}
