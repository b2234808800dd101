#pragma once
// The exception hierarchy of the programs. Every class reports its own class
// name, because log lines are written as "<class name>: <message>".

#include <QString>
#include <QByteArray>
#include <cstdint>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message = QString());
    ~Exception() override;

    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& message);

    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QByteArray FWhat;
};

#define OST_DECLARE_EXCEPTION(Name, Base)                                                                              \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        QString ClassName() const override { return QStringLiteral(#Name); }                                           \
    };

// The silent abort: ends the current operation; no dialog reports it.
class EAbort : public Exception {
public:
    explicit EAbort(QString message = QStringLiteral("Operation aborted")) : Exception(std::move(message)) {}
    QString ClassName() const override { return QStringLiteral("EAbort"); }
};

OST_DECLARE_EXCEPTION(EConvertError, Exception)
OST_DECLARE_EXCEPTION(EAssertionFailed, Exception)
OST_DECLARE_EXCEPTION(EFOpenError, Exception)
OST_DECLARE_EXCEPTION(EInOutError, Exception)

// An operating-system call failed; ErrorCode is the errno value.
class EOSError : public Exception {
public:
    EOSError(QString message, int errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }
    QString ClassName() const override { return QStringLiteral("EOSError"); }

private:
    int FErrorCode;
};

// A component-object call failed with an HRESULT.
class EOleSysError : public Exception {
public:
    EOleSysError(QString message, int32_t errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
    int32_t ErrorCode() const { return FErrorCode; }
    QString ClassName() const override { return QStringLiteral("EOleSysError"); }

private:
    int32_t FErrorCode;
};

// Raises the silent abort.
[[noreturn]] void Abort();

// Raises EOSError for the current errno, "<what>: <strerror>".
[[noreturn]] void RaiseLastOSError(const QString& what);

// Class name of any exception: our own report theirs, others "Exception".
QString ExceptionClassName(const std::exception& e);
// Message of any exception: our own as QString, others from what() as UTF-8.
QString ExceptionMessage(const std::exception& e);
