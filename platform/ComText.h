#pragma once
// Text forms of the component runtime's identifiers and result codes.

#include "platform/ComBase.h"

#include <QString>

#include <cstddef>
#include <optional>

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
QString GuidToString(const GUID& guid);
// The GUID of a text in the form above (braces optional, any case); none
// when malformed.
std::optional<GUID> StringToGuid(const QString& text);
// A fresh random GUID (version 4).
GUID CreateGuid();
// A short English text for the code, with the code in hexadecimal.
QString HResultMessage(HRESULT hr);

std::size_t qHash(const GUID& guid, std::size_t seed = 0) noexcept;
