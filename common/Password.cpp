/*
 * Builds the server's login password text: an MD5 digest via OpenSSL, turned into upper-case
 * hexadecimal, over the password's Windows-1251 bytes.
 */
#include "common/Password.h"

#include "platform/CodePage.h"

#include <openssl/evp.h>

QString Md5Hex(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_md5(), nullptr);
    // An MD5 digest is 16 bytes, so the text has 32 digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex().toUpper());
}

QString EncodePassword(const QString& password)
{
    return QStringLiteral("ver3:") + Md5Hex(ToWindows1251(password));
}
