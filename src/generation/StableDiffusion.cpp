/*
 * Looks up the two service hosts by fetching each directory address and storing the normalised
 * text, and forwards picture stretching to the platform helper. Each look-up runs on its own and
 * writes its own member through a member pointer when its reply finishes.
 */
#include "generation/StableDiffusion.h"

#include "generation/AnimeProcessHandle.h"
#include "platform/Picture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace generation {

StableDiffusion& StableDiffusion::shared() {
    static auto* client = new StableDiffusion(platform::DeploymentConfig::current());
    return *client;
}

StableDiffusion::StableDiffusion(const platform::DeploymentConfig& config, QObject* parent)
    : QObject(parent)
    , m_config(config)
    , m_network(new QNetworkAccessManager(this)) {}

void StableDiffusion::loadHostURLs() {
    lookUp(m_config.animeDirectoryURL, &StableDiffusion::m_hostURL);
    lookUp(m_config.enhanceDirectoryURL, &StableDiffusion::m_enhanceHostURL);
}

void StableDiffusion::lookUp(const QUrl& directory, QString StableDiffusion::*field) {
    QNetworkRequest request(directory);
    request.setTransferTimeout(m_config.directoryTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    // The reply is deleted only after control returns to the event loop, so reading its attribute
    // and body below is still valid.
    connect(reply, &QNetworkReply::finished, this, [this, reply, field] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString text = (reply->error() == QNetworkReply::NoError && status == 200)
                                 ? QString::fromUtf8(reply->readAll())
                                 : QString();
        this->*field = normalisedHost(text);
    });
}

QImage StableDiffusion::stretchTo(const QImage& picture, const QSizeF& size) {
    return platform::stretchTo(picture, size);
}

} // namespace generation
