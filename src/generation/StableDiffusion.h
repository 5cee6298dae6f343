// The older client of the generation service. In this app it only looks up the two hosts at start-up and
// offers one picture-stretching operation; no request is ever sent to either host. Main thread only.
#pragma once

#include "platform/DeploymentConfig.h"

#include <QImage>
#include <QObject>
#include <QSizeF>

class QNetworkAccessManager;

namespace generation {

class StableDiffusion : public QObject {
    Q_OBJECT
public:
    static StableDiffusion& shared();
    explicit StableDiffusion(const platform::DeploymentConfig& config, QObject* parent = nullptr);

    QString hostURL() const { return m_hostURL; }
    QString enhanceHostURL() const { return m_enhanceHostURL; }

    // Starts both look-ups at once and returns; each answer is stored as it arrives.
    void loadHostURLs();

    // A canvas of exactly `size` with the picture stretched into all of it.
    static QImage stretchTo(const QImage& picture, const QSizeF& size);

private:
    void lookUp(const QUrl& directory, QString StableDiffusion::*field);

    platform::DeploymentConfig m_config;
    QNetworkAccessManager* m_network;
    QString m_hostURL;
    QString m_enhanceHostURL;
};

} // namespace generation
