#pragma once
// The three server objects; each call is forwarded to the HTTP emulator with
// the caller's session identifier, so both front ends serve one application.

#include "Hostbridge.hh"

#include <QString>

// Calls being served now (a forwarded call may wait long on a stalled emulator).
int CallsInProgress();

class TForwarder {
public:
    explicit TForwarder(QString AUrl) : FUrl(std::move(AUrl)) {}
    const QString& Url() const { return FUrl; }

private:
    QString FUrl;
};

class TSessionProviderServant : public POA_Ostrel::SessionProvider {
public:
    explicit TSessionProviderServant(const TForwarder& AForwarder) : FForwarder(AForwarder) {}
    void ping(CORBA::Long session_id) override;

private:
    const TForwarder& FForwarder;
};

class TDataSetProviderServant : public POA_Ostrel::DataSetProvider {
public:
    explicit TDataSetProviderServant(const TForwarder& AForwarder) : FForwarder(AForwarder) {}
    void ping(CORBA::Long session_id) override;
    char* get_metadata(CORBA::Long session_id, const char* provider_name) override;

private:
    const TForwarder& FForwarder;
};

class TTransactEngineServant : public POA_Ostrel::TransactEngine {
public:
    explicit TTransactEngineServant(const TForwarder& AForwarder) : FForwarder(AForwarder) {}
    void ping(CORBA::Long session_id) override;
    Ostrel::Bytes* process_job(CORBA::Long session_id, const Ostrel::Bytes& request) override;
    CORBA::Long start_job(CORBA::Long session_id, const char* task) override;
    Ostrel::JobStatus* get_job_status(CORBA::Long session_id, CORBA::Long job_id) override;
    CORBA::Boolean cancel_job(CORBA::Long session_id, CORBA::Long job_id) override;
    Ostrel::Bytes* fetch_job(CORBA::Long session_id, CORBA::Long job_id) override;

private:
    const TForwarder& FForwarder;
};
