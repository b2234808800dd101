/*
 * Collects a response body in FMemory until FSize would pass FSpillAt; Spill then copies what is
 * held into a temporary file, and every later Write goes there. Finish flushes that file, Head
 * peeks at the start without moving the write position, Reset empties everything for a new answer,
 * and Take hands the device over positioned at its end.
 */
#include "http/HttpBody.h"

#include "platform/KnownFolders.h"

#include <QBuffer>
#include <QTemporaryFile>

THttpBody::THttpBody(QString AFolder, qint64 ASpillAt) : FFolder(std::move(AFolder)), FSpillAt(ASpillAt) {}

THttpBody::~THttpBody() = default;

bool THttpBody::Spill()
{
    const QString folder = FFolder.isEmpty() ? UserTempFolder() : FFolder;
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.~http-XXXXXX"));
    if (!file->open()) {
        FError = QStringLiteral("Cannot create a spool file in \"%1\": %2").arg(folder, file->errorString());
        return false;
    }
    if (file->write(FMemory) != FMemory.size()) {
        FError = QStringLiteral("Cannot write \"%1\": %2").arg(file->fileName(), file->errorString());
        return false;
    }
    // Memory is released only after the copy succeeded, so a failed spill leaves the body intact
    // in FMemory.
    FMemory = QByteArray();
    FFile = std::move(file);
    return true;
}

void THttpBody::Reserve(qint64 ALength)
{
    if (!FFile && ALength > FMemory.capacity() && ALength <= FSpillAt)
        FMemory.reserve(qsizetype(ALength));
}

bool THttpBody::Write(const char* data, qint64 size)
{
    // A write that would take the total past the limit spills first: with a 1,048,576-byte limit,
    // 1,048,000 bytes held plus a 1,000-byte chunk spill, and that chunk already goes to the file.
    if (!FFile && FSize + size > FSpillAt && !Spill())
        return false;
    if (FFile) {
        if (FFile->write(data, size) != size) {
            FError = QStringLiteral("Cannot write the response body: %1").arg(FFile->errorString());
            return false;
        }
    } else {
        FMemory.append(data, size);
    }
    FSize += size;
    return true;
}

bool THttpBody::Finish()
{
    QTemporaryFile* file = FFile.get();
    if (file && !file->flush()) {
        FError = QStringLiteral("Cannot write the response body: %1").arg(file->errorString());
        return false;
    }
    return true;
}

void THttpBody::Reset()
{
    FFile.reset();
    FMemory.clear();
    FSize = 0;
    FError.clear();
}

QByteArray THttpBody::Head(qint64 ALimit)
{
    if (!FFile)
        return FMemory.left(ALimit);
    // The position is restored so that later Writes keep appending at the end rather than
    // overwriting the start.
    const qint64 pos = FFile->pos();
    FFile->seek(0);
    QByteArray head = FFile->read(ALimit);
    FFile->seek(pos);
    return head;
}

std::unique_ptr<QIODevice> THttpBody::Take()
{
    std::unique_ptr<QIODevice> device;
    if (FFile) {
        device = std::move(FFile);
    } else {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(std::move(FMemory));
        buffer->open(QIODevice::ReadWrite);
        device = std::move(buffer);
    }
    device->seek(device->size());
    FSize = 0;
    return device;
}
