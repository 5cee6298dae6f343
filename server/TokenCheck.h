// Checks of what proves a request's origin: the HS256 bearer token and the attestation header.
//
// Both compare signatures in constant time and never put a token, a key or a signature into a reason text:
// reasons go back to the client and into the log.
#pragma once

#include <QJsonObject>

#include <string>
#include <string_view>

namespace service {

struct TokenCheck {
    bool ok = false;
    std::string reason; // why not, short, when !ok
    QJsonObject claims; // the verified payload, when ok
};

struct TokenRules {
    std::string secret;  // signing key; its UTF-8 bytes are the HMAC key (not hex-decoded)
    std::string tokenID; // the "jti" every token must carry
    double now = 0;      // seconds since 1970
    double leeway = 30;  // seconds of clock difference allowed for "exp" and "iat"
};

// `authorization` is the whole header value ("Bearer <JWT>"). Accepts only alg "HS256", a valid signature,
// "exp" a number not passed, "iat" a number not in the future beyond the leeway, "jti" equal to the
// identifier.
TokenCheck checkBearer(std::string_view authorization, const TokenRules& rules);

// The attestation token "v1.<unix seconds>.<base64url HMAC-SHA256(key, "velumo-attest.<unix seconds>")>",
// fresh within `window` seconds either side of `now`. Empty reason when valid.
std::string checkAttestation(std::string_view token, std::string_view key, double now, double window);

// Base64url without padding, strict: any other character, or a length that cannot be Base64, fails.
bool base64UrlDecode(std::string_view text, std::string& out);
std::string base64UrlEncode(std::string_view bytes);

std::string hmacSha256(std::string_view key, std::string_view message);

} // namespace service
