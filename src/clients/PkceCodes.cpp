/*
 * Generates the PKCE secrets of one sign-in from the system's random generator. generate draws the
 * verifier, derives its challenge through challengeFor, and draws the state independently. Because
 * challengeFor is public, a challenge can also be recomputed from a verifier that was stored
 * earlier.
 */
#include "clients/PkceCodes.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>

namespace {

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray systemRandomBytes(int count)
{
    QByteArray bytes(count, '\0');
    // Each 32-bit word fills four bytes, low byte first; for 16 bytes this loop runs four times,
    // and for a count not divisible by 4 the last word's surplus bytes are dropped.
    for (int i = 0; i < count; i += 4) {
        const quint32 word = QRandomGenerator::system()->generate();
        for (int k = 0; k < 4 && i + k < count; ++k)
            bytes[i + k] = static_cast<char>((word >> (8 * k)) & 0xff);
    }
    return bytes;
}

QString randomUuid()
{
    QByteArray bytes = systemRandomBytes(16);
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

PkceCodes PkceCodes::generate()
{
    PkceCodes codes;
    // Base64url of 32 bytes without padding gives ceil(32 × 4 / 3) = 43 characters.
    codes.verifier = base64Url(systemRandomBytes(32));
    codes.challenge = challengeFor(codes.verifier);
    codes.state = randomUuid();
    return codes;
}

QString PkceCodes::challengeFor(const QString &verifier)
{
    // The verifier is base64url text, so its UTF-8 bytes are the same as its ASCII bytes.
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}
