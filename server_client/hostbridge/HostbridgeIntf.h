#pragma once
// The server-interface library's classes and interfaces, as its clients use
// them. Operations are listed in slot order; the numbers in the comments are
// the operation's position among those the interface declares itself.
//
// Conventions: every operation returns an HRESULT; [in] strings are
// NUL-terminated UTF-16 the callee only reads; [out] strings, variants and
// reply buffers are the caller's (see Automation.h). After a failed call the
// object's IServiceErrorInfo gives the failure's text for the calling thread.

#include "platform/ComBase.h"
#include "server_client/hostbridge/Automation.h"

// The ORB of the process.
struct IORBProvider : IUnknown {
    static constexpr IID kIID = MakeGuid("{DEB23949-1C82-4F64-B16E-C4D4AE2EF84C}");
    /* 1 */ virtual HRESULT GetInitialized(VARIANT_BOOL* AValue) = 0;
    // Mode 1: client ORB; switches SSL off for the proxies created after it.
    // The ORB itself starts with the first proxy call of the process, so that
    // SSL settings made after this call still count.
    /* 2 */ virtual HRESULT Init(int32_t AMode) = 0;

protected:
    ~IORBProvider() = default;
};

// SSL of the ORB, obtained from the ORB object. Settings take effect when the
// ORB starts (the first proxy call of the process).
struct IORBSSLSettings : IUnknown {
    static constexpr IID kIID = MakeGuid("{A86FBD91-D414-4197-9031-AE64623F9658}");
    /* 1 */ virtual HRESULT GetUseSSL(VARIANT_BOOL* AValue) = 0;
    /* 2 */ virtual HRESULT SetUseSSL(VARIANT_BOOL AValue) = 0;
    /* 3 */ virtual HRESULT SetCAFile(const OLECHAR* APath) = 0;          // value D
    /* 4 */ virtual HRESULT SetCertificateFile(const OLECHAR* APath) = 0; // value A
    /* 5 */ virtual HRESULT SetKeyFile(const OLECHAR* APath) = 0;         // value B
    /* 6 */ virtual HRESULT SetKeyPassword(const OLECHAR* APassword) = 0; // value C

protected:
    ~IORBSSLSettings() = default;
};

// What every proxy has: where its server object is and the session it acts for.
struct IService : IUnknown {
    static constexpr IID kIID = MakeGuid("{7C0E3D52-5B7A-4F0B-9B8E-2F6A3C1D9E41}");
    /* 1 */ virtual HRESULT Ping() = 0;
    // One or more object URLs separated by ";", tried in turn.
    /* 2 */ virtual HRESULT SetLocation(const OLECHAR* ALocation) = 0;
    /* 3 */ virtual HRESULT GetLocation(BSTR* ALocation) = 0;
    /* 4 */ virtual HRESULT SetSessionID(int32_t ASessionID) = 0;
    /* 5 */ virtual HRESULT GetSessionID(int32_t* ASessionID) = 0;
    // Calls need an active proxy; activating again rebinds to the location.
    /* 6 */ virtual HRESULT SetActive(VARIANT_BOOL AActive) = 0;
    /* 7 */ virtual HRESULT GetActive(VARIANT_BOOL* AActive) = 0;
    // Longest wait for a call's reply in milliseconds; 0 waits as long as
    // it takes. A call that runs out fails with HB_E_TIMEOUT and is not sent
    // again (the server may have acted on it).
    /* 8 */ virtual HRESULT SetCallTimeout(int32_t AMilliseconds) = 0;

protected:
    ~IService() = default;
};

// The other limit of a proxy, obtained from it: locating an address (the
// connection and a locate request) in milliseconds, 0 for none. An address
// that does not answer within it gives way to the next one of the location.
struct IServiceLimits : IUnknown {
    static constexpr IID kIID = MakeGuid("{6F1B2C94-3D7E-4A85-B0C2-58E9D41A7F36}");
    /* 1 */ virtual HRESULT SetConnectTimeout(int32_t AMilliseconds) = 0;
    /* 2 */ virtual HRESULT GetConnectTimeout(int32_t* AMilliseconds) = 0;

protected:
    ~IServiceLimits() = default;
};

struct ISessionProvider : IService {
    static constexpr IID kIID = MakeGuid("{BB5A3643-D0D1-4BEB-A45E-13AB6FDB3E8F}");

protected:
    ~ISessionProvider() = default;
};

struct IDataSetProvider : IService {
    static constexpr IID kIID = MakeGuid("{045B5F7C-8761-4B67-A0CB-61E2D6394883}");
    /* 1 */ virtual HRESULT GetMetadataText(const OLECHAR* AProviderName, BSTR* AXml) = 0;
    // The metadata as a variant: a string holding the metadata XML.
    /* 2 */ virtual HRESULT GetMetadata(const OLECHAR* AProviderName, VARIANT* AResult) = 0;

protected:
    ~IDataSetProvider() = default;
};

struct ITransactEngine : IService {
    static constexpr IID kIID = MakeGuid("{2EEB7923-B34D-4B72-A99E-973DFAAC072D}");
    /* 1 */ virtual HRESULT ProcessJob(const OLECHAR* ATask, BSTR* AResult) = 0;
    /* 2 */ virtual HRESULT StartJob(const OLECHAR* ATask, int32_t* AJob_ID) = 0;
    /* 3 */ virtual HRESULT FetchJob(int32_t AJob_ID, BSTR* AResult) = 0;
    // An array of six: global work amount, global completion, global task
    // name, local work amount, local completion, local task name.
    /* 4 */ virtual HRESULT GetJobStatus(int32_t AJob_ID, VARIANT* AStatus) = 0;
    /* 5 */ virtual HRESULT CancelJob(int32_t AJob_ID, VARIANT_BOOL* AResult) = 0;

protected:
    ~ITransactEngine() = default;
};

// Job messages as bytes, passed through unchanged ("gzipv2" or plain UTF-8).
// The reply buffer comes from the task allocator; the caller frees it.
struct ITransactEngineEx : IUnknown {
    static constexpr IID kIID = MakeGuid("{4BC670C9-9C2A-44E9-85B9-43CADD2FC898}");
    /* 1 */ virtual HRESULT ProcessJob(int32_t ARequestLength, const uint8_t* ARequest, int32_t* AReplyLength,
                                       uint8_t** AReply) = 0;
    /* 2 */ virtual HRESULT FetchJob(int32_t AJob_ID, int32_t* AReplyLength, uint8_t** AReply) = 0;

protected:
    ~ITransactEngineEx() = default;
};

// The text of the calling thread's last failure on this object.
struct IServiceErrorInfo : IUnknown {
    static constexpr IID kIID = MakeGuid("{E3A1F6B0-4C2D-4E8F-9A7B-1D5C6E2F3A84}");
    virtual HRESULT GetLastErrorText(BSTR* AText) = 0;

protected:
    ~IServiceErrorInfo() = default;
};

// The certificate files of a user, for SSL (a separate library; see README).
struct ISSLCertificateProvider : IUnknown {
    static constexpr IID kIID = MakeGuid("{DD63E950-4BA9-4BC8-8A00-6D50C1279CE4}");
    /* 1 */ virtual HRESULT GetCAFile(const OLECHAR* AUserName, BSTR* APath) = 0;          // D
    /* 2 */ virtual HRESULT GetCertificateFile(const OLECHAR* AUserName, BSTR* APath) = 0; // A
    /* 3 */ virtual HRESULT GetKeyFile(const OLECHAR* AUserName, BSTR* APath) = 0;         // B
    /* 4 */ virtual HRESULT GetKeyPassword(BSTR* APassword) = 0;                           // C

protected:
    ~ISSLCertificateProvider() = default;
};

constexpr CLSID CLSID_ORBProvider = MakeGuid("{DD4EDEFA-9DFF-4A53-993D-81DF64C1EBA9}");
constexpr CLSID CLSID_DataSetProvider = MakeGuid("{267B87D1-7FB2-4CF3-A652-873882BDF402}");
constexpr CLSID CLSID_TransactEngine = MakeGuid("{FF070A59-E236-4D80-8F2B-9F07BFFFAAD9}");
constexpr CLSID CLSID_SessionProvider = MakeGuid("{555CDEF4-EBEE-494B-859B-B98BE1B22021}");

// A proxy locates an address (within its connect limit) before the address's
// first call and before a call after this many milliseconds without an
// answer from it, so that a server gone meanwhile is noticed before a request
// is written to its dead connection.
constexpr int HB_RECHECK_AFTER_MS = 1000;

// Failures of the library that are not the application's own.
constexpr HRESULT HB_E_NOT_ACTIVE = MakeHResult(0x8004A001);   // proxy not active or no location
constexpr HRESULT HB_E_SERVER_ERROR = MakeHResult(0x8004A002); // the server reported an error
constexpr HRESULT HB_E_UNREACHABLE = MakeHResult(0x800706BA);  // no address of the location answers
constexpr HRESULT HB_E_TIMEOUT = MakeHResult(0x800705B4);      // no reply within the call's time limit
constexpr HRESULT HB_E_CORBA = MakeHResult(0x8004A003);        // another ORB failure
