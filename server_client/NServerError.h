#pragma once
// Server error objects: a result text that reports an error ("error:",
// "exception:" or "TAV-") becomes an INServerError, which the registered
// handlers may resolve (ignore and redo, reconnect, re-login) before it is
// raised as ENError.

#include "common/ENError.h"
#include "server_client/NServerJob.h"

#include <QString>
#include <exception>
#include <memory>
#include <vector>

class INServerError;
using INServerErrorPtr = std::shared_ptr<INServerError>;

class INServerError {
public:
    virtual ~INServerError() = default;
    virtual QString GetSourceType() = 0;
    virtual QString GetSourceData() = 0;
    virtual QString GetMessage() = 0;
    virtual QString GetExInfo() = 0;
    virtual QString GetParams() = 0;
    virtual int GetCode() = 0;
    virtual bool GetIgnorable() = 0;
    virtual bool HasIgnoreParams() = 0;
    virtual int GetIgnoreParamCount() = 0;
    virtual QString GetIgnoreParamCode(int AIndex) = 0;
    virtual QString GetIgnoreParamValue(int AIndex) = 0;
    virtual QString GetErrorXML() = 0;
    virtual bool GetHandled() = 0;
    virtual void SetHandled(bool AValue) = 0;
    // Appends "ignore_exception" entries to the job's task document.
    virtual void AssignIgnoreParams(const INServerJobPtr& ATarget, bool ACodeOnly) = 0;
    virtual ENError CreateException() = 0;
    [[noreturn]] virtual void RaiseException() = 0;
    // Silent abort when handled, else RaiseException.
    [[noreturn]] virtual void RaiseOrAbort() = 0;
    // Nothing when E is empty; E when not handled; else a silent abort.
    virtual void ReraiseOrAbort(std::exception_ptr& E) = 0;
    // The handlers; then, with ARaise and no redo, RaiseOrAbort.
    virtual void Handle(const INServerJobPtr& AJob, bool& Redo, bool ARaise) = 0;
    // The exception a job failed with on this side, as it was raised; null
    // for an error the server reported. RaiseException nests it in the
    // ENError it raises (std::rethrow_if_nested reaches it).
    virtual std::exception_ptr GetCause() { return nullptr; }
};

class TNServerErrorIntf : public INServerError, public std::enable_shared_from_this<TNServerErrorIntf> {
public:
    TNServerErrorIntf(const QString& ASourceType, const QString& ASourceData, const QString& AMessage, int ACode);
    // "<prefix>:<error document>"; raises on a malformed document.
    static std::shared_ptr<TNServerErrorIntf> CreateFromXML(const QString& ASource);
    // The error of an exception a job failed with on this side: the fields
    // of its client-side error text (ExceptionToResult), the exception as
    // the cause.
    static std::shared_ptr<TNServerErrorIntf> CreateFromException(const std::exception_ptr& AError);

    QString GetSourceType() override { return FSourceType; }
    QString GetSourceData() override { return FSourceData; }
    QString GetMessage() override { return FMessage; }
    QString GetExInfo() override { return FExInfo; }
    QString GetParams() override { return FParams; }
    int GetCode() override { return FCode; }
    bool GetIgnorable() override { return FIgnorable; }
    bool HasIgnoreParams() override { return !FIgnoreParams.empty(); }
    int GetIgnoreParamCount() override { return int(FIgnoreParams.size()); }
    QString GetIgnoreParamCode(int AIndex) override { return FIgnoreParams.at(size_t(AIndex)).Code; }
    QString GetIgnoreParamValue(int AIndex) override { return FIgnoreParams.at(size_t(AIndex)).Param; }
    QString GetErrorXML() override;
    bool GetHandled() override { return FHandled; }
    void SetHandled(bool AValue) override { FHandled = FHandled || AValue; }
    void AssignIgnoreParams(const INServerJobPtr& ATarget, bool ACodeOnly) override;
    ENError CreateException() override;
    [[noreturn]] void RaiseException() override;
    [[noreturn]] void RaiseOrAbort() override;
    void ReraiseOrAbort(std::exception_ptr& E) override;
    void Handle(const INServerJobPtr& AJob, bool& Redo, bool ARaise) override;
    std::exception_ptr GetCause() override { return FCause; }

private:
    QString FSourceType;
    QString FSourceData;
    QString FMessage;
    QString FExInfo;
    QString FParams;
    bool FIgnorable = false;
    std::vector<TIgnoreParam> FIgnoreParams;
    int FCode = -1;
    bool FHandled = false;
    std::exception_ptr FCause;
};

// Classifies a result text; true with the error object when it reports one.
bool ParseServerError(const QString& AText, INServerErrorPtr& AError);
// Checks a finished job's result (a failure, errors and failed batch
// subtasks).
bool ParseJobResult(const INServerJobPtr& AJob, INServerErrorPtr& AError);
// The client-side error result of an exception ("exception:<ERROR .../>").
QString ExceptionToResult(const std::exception& E);
// The same for a caught exception (a std::exception; another kind is raised).
QString ExceptionToResult(const std::exception_ptr& AError);
