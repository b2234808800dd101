#pragma once
// Dataset fetch: the request's list encoding and the decoding of the
// delimited rows of a DATASETFETCH reply.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The rows of a fetch: a matrix of strings indexed [field, row]. Values are
// views into the reply text (shared, not copied) or into a buffer of the
// values that held escapes, so a fetch of many rows costs no allocation per value.
class TNStringMatrix {
public:
    TNStringMatrix() = default;
    TNStringMatrix(int AFieldCount, int ARowCount);

    int FieldCount() const { return FFields; }
    int RowCount() const { return FRows; }
    // Raise EVariantBoundsError outside the bounds.
    QString At(int AField, int ARow) const { return View(AField, ARow).toString(); }
    QStringView View(int AField, int ARow) const;
    void Set(int AField, int ARow, QStringView AValue);

private:
    friend void DecodeFetchRows(const QString&, QStringView, TNStringMatrix&);
    qsizetype Index(int AField, int ARow) const;

    struct TCell {
        qint32 Start = 0; // in FSource; below 0: -1 - start in FExtra
        qint32 Length = 0;
    };
    int FFields = 0;
    int FRows = 0;
    QString FSource;
    QString FExtra;
    QVector<TCell> FCells; // row-major
};

// Each element to text; line feed, ";" and "\" escaped by "\"; joined by ";".
// Null, empty or an empty list: "emptyArray". A single value is a list of one.
QString EncodeFetchList(const QVariant& AList);

// RESULT rows into [field, row]; a value is stored only when ";" or a line
// feed ends it; carriage returns are skipped; "\" makes the next character literal.
void DecodeFetchRows(const QString& AText, TNStringMatrix& AResult);
// The same for a part of AReply (the rows keep a shared reference to AReply).
void DecodeFetchRows(const QString& AReply, QStringView AText, TNStringMatrix& AResult);
// The CDATA of "<TAG><![CDATA[...]]></TAG>" in a fetch reply, as a view;
// empty when the start is absent; "Invalid XML format" without the end tag.
bool FetchSection(const QString& AReply, const QString& ATag, QStringView& AValue);
// HEADER and DELETED: values into one list whose position restarts at each line feed.
void DecodeFetchValues(QStringView AText, QStringList& AResult);
