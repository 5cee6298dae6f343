/*
 * Verifies two signed credentials: an HS256 JSON Web Token from the Authorization header, and a
 * short attestation token. Both checks test the shape first, then decode with the strict base64url
 * decoder and recompute the MAC with hmacSha256. The MAC is compared in constant time by
 * sameBytes, and only then are the time and identity values read. Failures return short fixed
 * reasons that never include input text.
 */
#include "server/TokenCheck.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cmath>

namespace service {

namespace {

// Bounds the part after "Bearer ", so an oversized header is refused before any decoding or
// hashing.
constexpr size_t kMaxTokenLength = 8192;

// Maps a URL-safe base64 character to its 6-bit value; anything else, including '+', '/' and '=',
// gives -1.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '-') {
        return 62;
    }
    if (c == '_') {
        return 63;
    }
    return -1;
}

bool sameBytes(const std::string& a, const std::string& b) {
    // CRYPTO_memcmp needs equal lengths, so the size test comes first; the compare time then does
    // not depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<QJsonObject> jsonObject(const std::string& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

TokenCheck refuse(std::string reason) {
    TokenCheck t;
    t.reason = std::move(reason);
    return t;
}

} // namespace

bool base64UrlDecode(std::string_view text, std::string& out) {
    out.clear();
    // A lone trailing character carries only 6 bits, less than a byte, so lengths of 4k+1 cannot
    // be base64; tails of 2 and 3 characters hold one and two bytes.
    if (text.size() % 4 == 1) {
        return false;
    }
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int v = base64Value(c);
        if (v < 0) {
            return false;
        }
        // High bits shifted out of the unsigned buffer are never read again. Example: "QQ" gives
        // 12 bits, emits 0x41, and leaves 4 bits that must be zero.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // Leftover bits must be zero, or two texts would decode to the same bytes.
    return (buffer & ((1u << bits) - 1)) == 0;
}

std::string base64UrlEncode(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // This is ceil(4n/3) characters: one byte gives 2, three bytes give 4.
    out.reserve((bytes.size() * 4 + 2) / 3);
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(alphabet[(buffer >> bits) & 0x3F]);
        }
    }
    if (bits > 0) {
        // The remaining 2 or 4 bits are shifted up over zero bits, which matches the decoder's
        // rule; no '=' padding is added.
        out.push_back(alphabet[(buffer << (6 - bits)) & 0x3F]);
    }
    return out;
}

std::string hmacSha256(std::string_view key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

TokenCheck checkBearer(std::string_view authorization, const TokenRules& rules) {
    constexpr std::string_view scheme = "Bearer ";
    if (authorization.empty()) {
        return refuse("missing bearer token");
    }
    if (authorization.size() <= scheme.size() || authorization.substr(0, scheme.size()) != scheme) {
        return refuse("authorization is not a bearer token");
    }
    const std::string_view token = authorization.substr(scheme.size());
    if (token.size() > kMaxTokenLength) {
        return refuse("bearer token too long");
    }
    const size_t dot1 = token.find('.');
    const size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    // Exactly two dots are required: header, payload and signature, any of which may still be
    // empty here.
    if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos) {
        return refuse("bearer token is not a JWT");
    }
    const std::string_view headerText = token.substr(0, dot1);
    const std::string_view payloadText = token.substr(dot1 + 1, dot2 - dot1 - 1);
    const std::string_view signatureText = token.substr(dot2 + 1);

    std::string headerBytes, payloadBytes, signature;
    if (!base64UrlDecode(headerText, headerBytes) || !base64UrlDecode(payloadText, payloadBytes) ||
        !base64UrlDecode(signatureText, signature)) {
        return refuse("bearer token is not base64url");
    }
    const std::optional<QJsonObject> header = jsonObject(headerBytes);
    if (!header) {
        return refuse("token header is not a JSON object");
    }
    // Only HS256: "none" and every other algorithm are refused before any signature is looked at.
    if (header->value(QStringLiteral("alg")) != QJsonValue(QStringLiteral("HS256"))) {
        return refuse("token algorithm must be HS256");
    }
    const QJsonValue typ = header->value(QStringLiteral("typ"));
    if (!typ.isUndefined() && typ != QJsonValue(QStringLiteral("JWT"))) {
        return refuse("token type must be JWT");
    }
    // The MAC covers the base64url text exactly as received, not the decoded bytes re-encoded.
    const std::string signingInput = std::string(headerText) + '.' + std::string(payloadText);
    // The payload is parsed only after the signature matches. A signature of other than 32 bytes
    // fails on length alone.
    if (!sameBytes(hmacSha256(rules.secret, signingInput), signature)) {
        return refuse("bad token signature");
    }
    const std::optional<QJsonObject> claims = jsonObject(payloadBytes);
    if (!claims) {
        return refuse("token payload is not a JSON object");
    }
    const QJsonValue exp = claims->value(QStringLiteral("exp"));
    const QJsonValue iat = claims->value(QStringLiteral("iat"));
    const QJsonValue jti = claims->value(QStringLiteral("jti"));
    if (!exp.isDouble() || !std::isfinite(exp.toDouble())) {
        return refuse("token has no expiry");
    }
    // With leeway 30, exp 1000 is accepted up to now 1030 and refused at 1031; iat below is
    // treated alike in the other direction.
    if (exp.toDouble() + rules.leeway < rules.now) {
        return refuse("token expired");
    }
    if (!iat.isDouble() || !std::isfinite(iat.toDouble())) {
        return refuse("token has no issue time");
    }
    if (iat.toDouble() > rules.now + rules.leeway) {
        return refuse("token issued in the future");
    }
    // Every accepted token must carry the one configured identifier; a missing or non-string jti
    // fails here.
    if (!jti.isString() || !sameBytes(jti.toString().toStdString(), rules.tokenID)) {
        return refuse("unknown token identifier");
    }
    TokenCheck ok;
    ok.ok = true;
    ok.claims = *claims;
    return ok;
}

std::string checkAttestation(std::string_view token, std::string_view key, double now, double window) {
    if (token.empty()) {
        return "missing attestation";
    }
    if (token.size() > 256 || token.substr(0, 3) != "v1.") {
        return "attestation has an unknown form";
    }
    const std::string_view rest = token.substr(3);
    const size_t dot = rest.find('.');
    // The stamp must be 1 to 12 characters before the next dot; twelve decimal digits stay exact
    // in a double.
    if (dot == std::string_view::npos || dot == 0 || dot > 12) {
        return "attestation has an unknown form";
    }
    const std::string_view stamp = rest.substr(0, dot);
    double seconds = 0;
    for (char c : stamp) {
        if (c < '0' || c > '9') {
            return "attestation has an unknown form";
        }
        // Example: "120" gives 120. Only digits are accepted, so no sign, fraction or exponent can
        // appear.
        seconds = seconds * 10 + (c - '0');
    }
    std::string signature;
    if (!base64UrlDecode(rest.substr(dot + 1), signature)) {
        return "attestation has an unknown form";
    }
    // The MAC covers the stamp text as sent, so "0120" and "120" need different signatures
    // although both read as 120.
    const std::string expected = hmacSha256(key, "velumo-attest." + std::string(stamp));
    if (!sameBytes(expected, signature)) {
        return "bad attestation";
    }
    // The window applies both ways: with now 1000 and window 60, stamps 940 to 1060 pass and 1061
    // is stale.
    if (std::fabs(now - seconds) > window) {
        return "stale attestation";
    }
    return {};
}

} // namespace service
