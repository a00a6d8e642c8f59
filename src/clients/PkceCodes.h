#pragma once

#include <QString>

// The secrets of one sign-in: the PKCE verifier with its S256 challenge, and the state that ties
// the browser's callback to this sign-in. Every byte is drawn from the system's secure
// generator; nothing is ever left at its initial zero.
struct PkceCodes
{
    QString verifier; // 43 characters of base64url over 32 random bytes
    QString challenge; // base64url of SHA-256 over the verifier's bytes, 43 characters
    QString state; // a random (version 4) UUID, upper-case, without braces

    static PkceCodes generate();
    static QString challengeFor(const QString &verifier);
};
