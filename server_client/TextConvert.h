#pragma once
// Number reading with the errors callers expect.

#include "platform/Exceptions.h"

#include <QString>
#include <QVariant>
#include <cstdint>

// Decimal integer; raises EConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString& AText);
int64_t StrToInt64(const QString& AText);

// An attribute value read as an integer: a missing (Null) value or text that
// is no integer raises EVariantTypeCastError.
int VariantToInt(const QVariant& AValue);

OST_DECLARE_EXCEPTION(EVariantTypeCastError, EConvertError)
OST_DECLARE_EXCEPTION(EVariantBoundsError, Exception)
// Raises EVariantBoundsError "Variant or safe array index out of bounds".
[[noreturn]] void RaiseBoundsError();
