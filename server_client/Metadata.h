#pragma once
// The description of a provider's fields, header fields and parameters.

#include <QString>
#include <QVariant>
#include <QVector>

enum TNDataType { dtString = 0, dtDateTime = 1, dtLong = 2, dtCurrency = 3, dtBCD = 4, dtBinary = 5 };

struct TNServerFieldDef {
    QString Name;
    TNDataType DataType = dtString;
    int Length = 0;
    int Scale = 0;
    bool unused = false;
};

struct TNServerMetadata {
    QVector<TNServerFieldDef> Fields;
    QVector<TNServerFieldDef> Header;
    QVector<TNServerFieldDef> Params;

    // A root with the children "fields", "header" and "params" (all required),
    // one element per field with attributes type, name, len and scale.
    void LoadFromXML(const QString& AXML);
    // Three lists (fields, header, params), each of four lists (types, names,
    // lengths, scales) indexed by field number.
    void LoadFromVariant(const QVariant& AData);
};
