// Exceptions of the Orthova package. The package shares no code with the
// updater, so it carries its own two classes: the general exception and the
// operating-system error.
#pragma once

#include <QString>
#include <QtGlobal>
#include <stdexcept>

namespace orthova {

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }
    virtual QString ClassName() const { return QStringLiteral("Exception"); }

private:
    QString FMessage;
};

// An operating-system failure: the system's own text plus what we were doing.
class EOSError : public Exception {
public:
    EOSError(int code, const QString& systemText, const QString& additionalInfo)
        : Exception(QStringLiteral("System Error.  Code: %1.\n%2%3")
                        .arg(code)
                        .arg(systemText, additionalInfo.isEmpty() ? QString() : "\n" + additionalInfo)),
          FErrorCode(code), FAdditionalInfo(additionalInfo)
    {
    }
    int ErrorCode() const { return FErrorCode; }
    const QString& AdditionalInfo() const { return FAdditionalInfo; }
    QString ClassName() const override { return QStringLiteral("EOSError"); }

private:
    int FErrorCode;
    QString FAdditionalInfo;
};

// Qt cannot carry an exception out of a slot or an event handler: the host
// program would abort. The package's handlers run their bodies through
// CatchAtEdge, which drops what escapes with a warning to the host's message
// handler; the overlay stays usable.
template <class F>
void CatchAtEdge(F&& ABody) noexcept
{
    try {
        ABody();
    } catch (const std::exception& e) {
        qWarning("Orthova: %s", e.what());
    } catch (...) {
        qWarning("Orthova: unknown exception");
    }
}

} // namespace orthova
