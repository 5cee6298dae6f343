// The client of the remote image-to-image generation service.
//
// It learns the current host from the directory address, prepares the photo (longer side 1024), tunes the
// strength to the faces or persons in the photo, signs the request parameters into an HS256 bearer token and
// uploads photo and parameters as one two-part multipart form. Every call of `process` ends in exactly one
// completion on the main queue: (picture, 200) on success, (none, status) when the service answered another
// status, (none, 200) when there was no usable answer at all: no connection, a transfer cut off, stalled
// (the deployment's transfer time-outs) or still running at its deadline (the deployment's overall
// deadlines: a peer trickling bytes is cut off too), a cancel, or a body that is not a picture.
//
// The preparation (reduction, face and person passes, JPEG encoding: a few hundred milliseconds on a
// 12-megapixel photo) runs on the utility queue, so the window keeps drawing at the "generate" tap; the
// upload starts back on the main thread. Apart from that work, main thread only: `hostURL`, `req` and every
// completion are touched on the main thread.
#pragma once

#include "platform/DeploymentConfig.h"

#include <QImage>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace generation {

// The answer of a directory look-up, normalised: trimmed; without "http" anywhere it gets "https://" in
// front, so an empty or failed answer becomes "https://".
QString normalisedHost(const QString& answer);

// The strength for the largest boxes found (normalised sizes), `factor` 1 for faces and 1/9 for persons.
double tunedStrength(const QList<QRectF>& boxes, double factor, double strength, double low);

// The size the photo is reduced (or enlarged) to: its longer side becomes 1024.
QSizeF workingSize(const QSizeF& photo);

// What `process` prepares before the upload: the request's claims, the reduced photo (and its JPEG bytes,
// the upload's "img" part) and the photo's size in points.
struct PreparedRequest {
    QVariantMap parameters;
    QImage reduced;
    QByteArray jpeg;
    QSizeF photoSize;
};

class AnimeProcessHandle : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage& picture, int status)>; // null picture = none

    // The instance of the process, made on first use with DeploymentConfig::current().
    static AnimeProcessHandle& shared();

    explicit AnimeProcessHandle(const platform::DeploymentConfig& config, QObject* parent = nullptr);
    ~AnimeProcessHandle() override;

    QString hostURL() const { return m_hostURL; }
    // Every later exchange (directory and upload) ends at most this long after it started; 0 goes back to
    // the deployment's deadlines.
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }
    void setHostURL(const QString& host) { m_hostURL = host; }

    // Asks the directory for the current host and stores it in hostURL. Returns at once.
    void loadHostURL();
    // Asks the directory the same way; passes the normalised answer to `completion` on the main queue
    // without changing hostURL.
    void fetchHostURL(std::function<void(const QString&)> completion);

    // One generation (see the class comment). Returns at once, having ended the generation in progress
    // (it is answered (none, 200) before this one); the preparation runs on the utility queue. The caller
    // may change or drop its picture right after the call.
    void process(const QImage& picture, const QVariantMap& parameters, Completion completion);
    // The same with the picture made by `read` on the utility queue, as the first step of the preparation
    // (a photo file decoded there rather than on the main thread); `read` must be safe on any thread and
    // gets called at most once, not at all when the generation ends before.
    void process(std::function<QImage()> read, const QVariantMap& parameters, Completion completion);

    // The preparation steps of `process` (reduction, claims, strength tuning, encoding), on the calling
    // thread; nullopt when the photo has no bitmap or a detection cannot run. Safe on any thread.
    std::optional<PreparedRequest> prepare(const QImage& picture, const QVariantMap& parameters) const;

    // The claims of the last generation sent (after tuning), for callers that report what was asked. Set
    // when the prepared request goes out, after `process` has returned.
    const QVariantMap& lastSentParameters() const { return m_lastSent; }

    // The upload in flight, or null (also while the photo is prepared and while the attestation token is
    // fetched, before the upload exists). Aborting it ends the generation in (none, 200); `cancel` covers
    // every stage.
    QNetworkReply* req() const { return m_req.data(); }
    // Ends the generation in progress, wherever it stands (preparing the photo, waiting for the attestation
    // token, uploading): its completion receives (none, 200), later on the main queue, and nothing more is
    // uploaded for it. Nothing happens when none is in progress. Destroying the handle does the same.
    void cancel();

    // The bearer token for the claims: cancels the generation in progress first (a new generation ends the
    // previous one), then signs header and payload with HS256.
    QByteArray makeToken(const QVariantMap& claims);

private:
    struct Pending;
    void send(PreparedRequest prepared, const std::shared_ptr<Pending>& pending);
    QByteArray signedToken(const QVariantMap& claims) const;
    void directoryText(std::function<void(const QString&)> completion);

    platform::DeploymentConfig m_config;
    QNetworkAccessManager* m_network;
    QString m_hostURL;
    int m_deadlineMs = 0;
    QPointer<QNetworkReply> m_req;
    QVariantMap m_lastSent;
    // The generation in progress, from `process` until its answer; a newer one or `cancel` ends it.
    std::shared_ptr<Pending> m_pending;
};

} // namespace generation
