/*
 * Provides two test helpers. portraitPhoto paints a face-like oval with two dark dots over a
 * gradient. GenerationService starts the service harness on loopback and builds an app client
 * pointed at the harness URL. It then swaps the screens' GenerationServices hooks for ones that
 * reach that client and its `connected` flag, and puts the saved hooks back when destroyed. The
 * harness has to exist before url() is read, so construction runs harness, then client, then
 * hooks.
 */
#include "CreationStage.h"

#include "server/ServiceHarness.h"

#include <QPainter>
#include <QRandomGenerator>

namespace creationtest {

// The skin-coloured oval is centred at (w/2, h/2.5) with radii w/6 by h/4, and the dots sit at w/2
// ± w/14, h/2.7 with radius w/60. For 600×800 the oval is at (300, 320) with radii 100 by 200, and
// the dots are at about (257, 296) and (343, 296) with radius 10.
QImage portraitPhoto(int width, int height) {
    QImage img = testsupport::gradientPicture(width, height);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 180, 150));
    p.drawEllipse(QPointF(width / 2.0, height / 2.5), width / 6.0, height / 4.0);
    p.setBrush(QColor(40, 30, 30));
    p.drawEllipse(QPointF(width / 2.0 - width / 14.0, height / 2.7), width / 60.0, width / 60.0);
    p.drawEllipse(QPointF(width / 2.0 + width / 14.0, height / 2.7), width / 60.0, width / 60.0);
    return img;
}

struct GenerationService::Impl {
    std::unique_ptr<servertest::ServiceHarness> harness;
};

GenerationService::GenerationService()
    : GenerationService(Options{}) {}

GenerationService::GenerationService(const Options& options)
    : d(std::make_unique<Impl>())
    , m_saved(screens::GenerationServices::current()) {
    service::ServiceConfig config = servertest::baseConfig();
    config.refusedWords = options.refusedWords;
    config.generationHostURL = options.generationHostURL;
    // Eight random quint32 values make 32 bytes, which become a 64-character hex secret for the
    // service. The app client still signs with kSecret, so the two keys differ.
    if (options.wrongKey) {
        QByteArray other(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(other.data()), 8);
        config.deployment.secret = QString::fromLatin1(other.toHex());
    }
    // Built before the client section, because url() below reads the harness.
    d->harness = std::make_unique<servertest::ServiceHarness>(config);

    platform::DeploymentConfig app;
    const QString base = QString::fromStdString(url());
    app.animeDirectoryURL = QUrl(base + QStringLiteral("/endpoint/anime/"));
    app.enhanceDirectoryURL = QUrl(base + QStringLiteral("/endpoint/enhance/"));
    app.secret = servertest::kSecret;
    app.tokenID = servertest::kTokenID;
    m_client = std::make_unique<generation::AnimeProcessHandle>(app);
    m_client->setHostURL(base);
    auto& services = screens::GenerationServices::current();
    // Both lambdas capture `this`, so they are valid only while this object lives.
    services.client = [this]() -> generation::AnimeProcessHandle& { return *m_client; };
    services.isConnected = [this] { return connected; };
}

// The saved hooks go back first, so no installed lambda can reach the client once it is freed. The
// client then goes before the harness it talks to.
GenerationService::~GenerationService() {
    screens::GenerationServices::current() = m_saved;
    m_client.reset();
    d->harness.reset();
}

std::string GenerationService::url() const {
    return d->harness->url();
}

} // namespace creationtest
