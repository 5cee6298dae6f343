// A generation client pointed at a loopback server, with a fresh random signing key per test.
#pragma once

#include "generation/AnimeProcessHandle.h"
#include "platform/Queues.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>

#include <memory>

struct Outcome {
    int calls = 0;
    QImage picture;
    int status = -1;
};

inline platform::DeploymentConfig testConfig(const QString& baseUrl) {
    platform::DeploymentConfig c;
    c.animeDirectoryURL = QUrl(baseUrl + QStringLiteral("/endpoint/anime/"));
    c.enhanceDirectoryURL = QUrl(baseUrl + QStringLiteral("/endpoint/enhance/"));
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
    c.secret = QString::fromLatin1(key.toHex());
    c.tokenID = QStringLiteral("tok123456");
    return c;
}

inline generation::AnimeProcessHandle::Completion recordInto(Outcome& o) {
    return [&o](const QImage& picture, int status) {
        ++o.calls;
        o.picture = picture;
        o.status = status;
    };
}

// Lets every photo preparation still running end, then the main queue run what they left there: going out
// takes two turns (the prepared request, then the attestation token), so two turns are waited for.
inline bool settlePreparations() {
    platform::utilityQueue().waitForDone();
    for (int turn = 0; turn < 2; ++turn) {
        bool ran = false;
        platform::mainQueue().async([&ran] { ran = true; });
        if (!testsupport::waitUntil([&ran] { return ran; })) {
            return false;
        }
    }
    return true;
}
