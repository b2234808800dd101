#pragma once
// The application error: what the user is to read, with details, the server's
// raw response and the parameters with which the user may tell the server to
// skip this error on a retry.

#include "platform/Exceptions.h"
#include "common/XmlNode.h"

#include <memory>
#include <vector>

// HRESULT E_ABORT: marks a lost server connection.
constexpr int32_t E_ABORT_CODE = int32_t(0x80004004);

struct TIgnoreParam {
    QString Code;
    QString Param;
    TIgnoreParam() = default;
    TIgnoreParam(QString code, QString param) : Code(std::move(code)), Param(std::move(param)) {}
    static TIgnoreParam Create(const QString& code, const QString& param) { return TIgnoreParam(code, param); }
    bool operator==(const TIgnoreParam&) const = default;
};

class TIgnoreParams : public std::vector<TIgnoreParam> {
public:
    int Count() const { return int(size()); }
    void Add(const TIgnoreParam& p) { push_back(p); }
    // Reads the IGNORE_PARAMS container below data; false when there is none.
    bool Load(const TXmlNode& data);
    // Appends <ignore_exception id="code" [param="param"]/> to taskData.
    static TXmlNode AssignParam(const TXmlNode& taskData, const QString& code);
    static TXmlNode AssignParam(const TXmlNode& taskData, const QString& code, const QString& param);
};

class ENError : public Exception {
public:
    ENError(const QString& source, const QString& msg, const QString& info, int code);
    ENError(const QString& msg, const QString& info);
    // Splits msg at "<ALTERMSG>" and "<EXINFO>"; Message keeps the whole text.
    ENError(const QString& msg, int code);
    ENError(const ENError& other);
    ENError& operator=(const ENError& other);
    ~ENError() override;

    static ENError CreateFromServerResult(const QString& msg);

    QString ClassName() const override { return QStringLiteral("ENError"); }

    QString Msg() const { return FMsg.isEmpty() ? Message() : FMsg; }
    QString Info() const { return FInfo; }
    QString AlterMsg() const { return FInfo; }
    QString Params() const { return FParams; }
    void SetParams(const QString& params) { FParams = params; }
    int Code() const { return FCode; }
    bool Ignorable() const { return FIgnorable; }
    // Null until CreateFromServerResult or the first AddIgnoreParam.
    const TIgnoreParams* IgnoreParams() const { return FIgnoreParams.get(); }
    QString ResponseData() const { return FResponseData; }
    bool IsServerConnectionInvalid() const { return FCode == E_ABORT_CODE; }

    void AddIgnoreParam(const QString& code, const QString& param);
    void AssignIgnoreParams(const TXmlNode& taskData, bool codeOnly) const;

private:
    int FCode = -1;
    QString FMsg;
    QString FInfo;
    QString FParams;
    std::unique_ptr<TIgnoreParams> FIgnoreParams;
    bool FIgnorable = false;
    QString FResponseData;
};

// The text a user reads for an exception: an application error's own text
// (never the server's raw answer), else the message.
QString GetErrorMessage(const std::exception& E);
