#pragma once
// Progress of a server job as the status request reports it.

#include <QString>
#include <QVariant>

struct TNServerJobStatus {
    int globalWorkAmount = 0;
    int globalCompletionStatus = 0;
    QString globalTaskName;
    int localWorkAmount = 0;
    int localCompletionStatus = 0;
    QString localTaskName;

    bool IsComplete() const { return globalCompletionStatus >= globalWorkAmount; }

    // The status XML ("status" child of the root, six attributes).
    static TNServerJobStatus FromXML(const QString& AXml);
    // The array form: six values in field order.
    static TNServerJobStatus FromArray(const QVariantList& AData);
    // Either form, as the connection returned it.
    static TNServerJobStatus FromReply(const QVariant& AData);
};
