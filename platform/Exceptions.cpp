/*
 * The exception base keeps its message both as QString and as UTF-8 bytes, so what() can hand out
 * a pointer that lives as long as the exception.
 */
#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>

Exception::Exception(QString message) : FMessage(std::move(message)), FWhat(FMessage.toUtf8()) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message)
{
    FMessage = message;
    FWhat = message.toUtf8();
}

void Abort()
{
    throw EAbort();
}

void RaiseLastOSError(const QString& what)
{
    // errno is saved before any string is built, because that work may change it.
    const int code = errno;
    throw EOSError(what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code)), code);
}

QString ExceptionClassName(const std::exception& e)
{
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->ClassName();
    return QStringLiteral("Exception");
}

QString ExceptionMessage(const std::exception& e)
{
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}
