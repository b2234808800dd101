/*
 * Turns an HRESULT into text: a fixed phrase for each code ComBase.h names, or "Error" for any
 * other, followed by the code as eight lowercase hex digits; for example, E_FAIL gives
 * "Unspecified error (0x80004005)".
 */
#include "platform/ComBase.h"

QString HResultMessage(HRESULT hr)
{
    const char* text = nullptr;
    switch (hr) {
    case S_OK: text = "Success"; break;
    case S_FALSE: text = "Success (false)"; break;
    case E_NOTIMPL: text = "Not implemented"; break;
    case E_NOINTERFACE: text = "No such interface supported"; break;
    case E_POINTER: text = "Invalid pointer"; break;
    case E_ABORT: text = "Operation aborted"; break;
    case E_FAIL: text = "Unspecified error"; break;
    case E_UNEXPECTED: text = "Catastrophic failure"; break;
    case E_OUTOFMEMORY: text = "Not enough memory"; break;
    case E_INVALIDARG: text = "Invalid argument"; break;
    case CLASS_E_NOAGGREGATION: text = "Class does not support aggregation"; break;
    case CLASS_E_CLASSNOTAVAILABLE: text = "Class not available from this library"; break;
    case REGDB_E_CLASSNOTREG: text = "Class not registered"; break;
    case TYPE_E_CANTLOADLIBRARY: text = "Error loading component library"; break;
    default: text = "Error"; break;
    }
    // The cast to uint32_t makes negative codes print as hex digits rather than with a minus sign.
    return QStringLiteral("%1 (0x%2)").arg(QLatin1String(text)).arg(uint32_t(hr), 8, 16, QLatin1Char('0'));
}
