#include "server_client/Fetch.h"

#include "common/XmlText.h"
#include "server_client/NServer.h"
#include "server_client/NServerTask.h"
#include "server_client/TextConvert.h"

#include <QLocale>
#include <QRegularExpression>

TNStringMatrix::TNStringMatrix(int AFieldCount, int ARowCount)
    : FFields(qMax(0, AFieldCount)), FRows(qMax(0, ARowCount)), FCells(qsizetype(FFields) * FRows)
{
}

const QString& TNStringMatrix::At(int AField, int ARow) const
{
    if (AField < 0 || AField >= FFields || ARow < 0 || ARow >= FRows)
        RaiseBoundsError();
    return FCells[qsizetype(ARow) * FFields + AField];
}

void TNStringMatrix::Set(int AField, int ARow, QString AValue)
{
    if (AField < 0 || AField >= FFields || ARow < 0 || ARow >= FRows)
        RaiseBoundsError();
    FCells[qsizetype(ARow) * FFields + AField] = std::move(AValue);
}

QString EncodeFetchList(const QVariant& AList)
{
    if (AList.isNull() || !AList.isValid())
        return QStringLiteral("emptyArray");
    const QVariantList items = AList.canConvert<QVariantList>() && AList.typeId() != QMetaType::QString
                                   ? AList.toList()
                                   : QVariantList{AList};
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
// a separator ends.
template <typename Store>
void WalkRows(const QString& AText, Store AStore)
{
    QString value;
    const QChar* p = AText.constData();
    const QChar* end = p + AText.size();
    bool literal = false;
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        if (c == u'\r')
            continue;
        if (literal) {
            value += *p;
            literal = false;
        } else if (c == u'\\') {
            literal = true;
        } else if (c == u';' || c == u'\n') {
            AStore(value, c == u'\n');
            value.resize(0);
        } else {
            value += *p;
        }
    }
}

} // namespace

void DecodeFetchRows(const QString& AText, TNStringMatrix& AResult)
{
    int field = 0, row = 0;
    WalkRows(AText, [&](const QString& value, bool endOfRow) {
        AResult.Set(field, row, value);
        if (endOfRow) {
            field = 0;
            ++row;
        } else {
            ++field;
        }
    });
}

void DecodeFetchValues(const QString& AText, QStringList& AResult)
{
    int pos = 0;
    WalkRows(AText, [&](const QString& value, bool endOfRow) {
        if (pos < 0 || pos >= AResult.size())
            RaiseBoundsError();
        AResult[pos] = value;
        pos = endOfRow ? 0 : pos + 1;
    });
}

QString DataVersionToText(double AValue)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(AValue, 'f', 4).remove(QRegularExpression(QStringLiteral("[.,]?0+$")));
}

double DataVersionFromText(const QString& AText)
{
    bool ok = false;
    double value = QLocale().toDouble(AText.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(AText.trimmed(), &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(AText));
    return value;
}

TNStringMatrix TNServer::Fetch(const QString& ProviderName, const QVariant& paramNames, const QVariant& paramValues,
                               const QVariant& fields, const QVariant& indexFieldNames,
                               const QVariant& indexFieldValues, int maxRows, const QVariant& headFields,
                               QStringList& header, bool& finished, double& dataVersion, int& recordCount,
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
    task->SetTaskAttr(QStringLiteral("dataVersion"), DataVersionToText(dataVersion));
    task->SetTaskAttr(QStringLiteral("zip_result"), ServerCompression() ? QStringLiteral("1") : QStringLiteral("0"));
    const QString reply = task->ExecSync();

    const QString quote = QStringLiteral("\"");
    recordCount = ExtractIntVal(reply, QStringLiteral("recordCount=\""), quote);
    const int fieldCount = ExtractIntVal(reply, QStringLiteral("fieldCount=\""), quote);
    const int rowCount = ExtractIntVal(reply, QStringLiteral("rowCount=\""), quote);
    const int headerCount = ExtractIntVal(reply, QStringLiteral("headerCount=\""), quote);
    const int deletedCount = ExtractIntVal(reply, QStringLiteral("deletedCount=\""), quote);
    dataVersion = DataVersionFromText(ExtractVal(reply, QStringLiteral("dataVersion=\""), quote));
    finished = ExtractVal(reply, QStringLiteral("finished=\""), quote) == QLatin1String("1");

    QString section;
    header = QStringList(qMax(0, headerCount), QString());
    if (ExtractTagCData(reply, QStringLiteral("HEADER"), section))
        DecodeFetchValues(section, header);
    deletedRecords = QStringList(qMax(0, deletedCount), QString());
    if (ExtractTagCData(reply, QStringLiteral("DELETED"), section))
        DecodeFetchValues(section, deletedRecords);
    TNStringMatrix rows(fieldCount, rowCount);
    if (ExtractTagCData(reply, QStringLiteral("RESULT"), section))
        DecodeFetchRows(section, rows);
    return rows;
}
