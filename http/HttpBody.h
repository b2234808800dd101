#pragma once
// Where a response body is collected while it arrives: in memory up to a
// limit, then spooled to a temporary file so that a large download is never
// held in memory (and never twice).

#include <QByteArray>
#include <QIODevice>
#include <QTemporaryFile>
#include <QString>
#include <memory>

class THttpBody {
public:
    static constexpr qint64 DefaultSpillAt = 1 << 20;

    // AFolder: where the spool file goes (empty: the user's temp folder).
    explicit THttpBody(QString AFolder = QString(), qint64 ASpillAt = DefaultSpillAt);
    ~THttpBody();

    // Room for a body of this length announced by the peer (in memory, and
    // never more than the spill limit: the peer may lie).
    void Reserve(qint64 ALength);
    // Appends; false on failure (ErrorString tells why).
    bool Write(const char* data, qint64 size);
    // Flushes a spool file; false on failure (ErrorString tells why).
    bool Finish();
    // Drops what arrived so far (an interim answer came before the final one).
    void Reset();
    qint64 Size() const { return FSize; }
    const QString& ErrorString() const { return FError; }
    // Up to ALimit bytes from the start.
    QByteArray Head(qint64 ALimit);
    // The collected body as a readable, seekable device positioned at its
    // end: a QBuffer, or a QTemporaryFile when it was spooled.
    std::unique_ptr<QIODevice> Take();

private:
    bool Spill();

    QString FFolder;
    qint64 FSpillAt;
    qint64 FSize = 0;
    QByteArray FMemory;
    std::unique_ptr<QTemporaryFile> FFile;
    QString FError;
};
