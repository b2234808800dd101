#pragma once
// Dataset fetch: the request's list encoding and the decoding of the
// delimited rows of a DATASETFETCH reply.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The rows of a fetch: a matrix of strings indexed [field, row].
class TNStringMatrix {
public:
    TNStringMatrix() = default;
    TNStringMatrix(int AFieldCount, int ARowCount);

    int FieldCount() const { return FFields; }
    int RowCount() const { return FRows; }
    // Raise EVariantBoundsError outside the bounds.
    const QString& At(int AField, int ARow) const;
    void Set(int AField, int ARow, QString AValue);

private:
    int FFields = 0;
    int FRows = 0;
    QVector<QString> FCells;   // row-major: row * FFields + field
};

// Each element to text; line feed, ";" and "\" escaped by "\"; joined by ";".
// Null, empty or an empty list: "emptyArray". A single value is a list of one.
QString EncodeFetchList(const QVariant& AList);

// RESULT rows into [field, row]; a value is stored only when ";" or a line
// feed ends it; carriage returns are skipped; "\" makes the next character literal.
void DecodeFetchRows(const QString& AText, TNStringMatrix& AResult);
// HEADER and DELETED: values into one list whose position restarts at each line feed.
void DecodeFetchValues(const QString& AText, QStringList& AResult);

// The decimal text of a data version in the user's number format, and back.
QString DataVersionToText(double AValue);
double DataVersionFromText(const QString& AText);
