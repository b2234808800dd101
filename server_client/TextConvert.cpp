/*
 * Converts text and variants to integers after trimming surrounding whitespace, raising the
 * exception types and messages the header declares.
 */
#include "server_client/TextConvert.h"

#include "platform/Exceptions.h"

namespace {
[[noreturn]] void RaiseNotInteger(const QString& AText)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AText));
}
} // namespace

int StrToInt(const QString& AText)
{
    bool ok = false;
    // Example: " 42 " gives 42, while "4x" raises with the untrimmed text in the message.
    const int value = AText.trimmed().toInt(&ok);
    if (!ok)
        RaiseNotInteger(AText);
    return value;
}

int64_t StrToInt64(const QString& AText)
{
    bool ok = false;
    const qlonglong value = AText.trimmed().toLongLong(&ok);
    if (!ok)
        RaiseNotInteger(AText);
    return value;
}

int VariantToInt(const QVariant& AValue)
{
    if (AValue.isNull() || !AValue.isValid())
        throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (Null) into type (Integer)"));
    bool ok = false;
    // Every variant is read through its text form, so a double such as 2.5 raises instead of being
    // truncated.
    const int value = AValue.toString().trimmed().toInt(&ok);
    if (!ok)
        throw EVariantTypeCastError(
            QStringLiteral("Could not convert variant of type (UnicodeString) into type (Integer)"));
    return value;
}

void RaiseBoundsError()
{
    throw EVariantBoundsError(QStringLiteral("Variant or safe array index out of bounds"));
}
