#include "generation/AnimeProcessHandle.h"

#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "platform/Services.h"
#include "platform/Vision.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace generation {

namespace {

constexpr double kWorkingSide = 1024.0;
constexpr double kDefaultStrength = 0.7;
constexpr double kDefaultLow = 0.3;
constexpr double kPersonFactor = 1.0 / 9.0;

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

double numberOr(const QVariant& v, double fallback) {
    return isNumber(v) ? v.toDouble() : fallback;
}

// Fires a completion on the main queue, so callers never see it inside their own call.
void answer(const AnimeProcessHandle::Completion& completion, const QImage& picture, int status) {
    platform::mainQueue().async([completion, picture, status] {
        if (completion) {
            completion(picture, status);
        }
    });
}

QByteArray compactJson(const QVariantMap& map) {
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// A dictionary can be written as JSON when every value has a JSON form.
bool isJsonWritable(const QVariantMap& map) {
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it->isValid() && !it->isNull() && QJsonValue::fromVariant(*it).isNull()) {
            return false;
        }
    }
    return true;
}

} // namespace

// One generation from `process` to its answer. Touched on the main thread only; the preparation on the
// utility queue carries it along and only asks whether it was answered already.
struct AnimeProcessHandle::Pending {
    QPointer<AnimeProcessHandle> handle;
    Completion completion;
    std::atomic<bool> answered{false};

    // The one answer of this generation; later calls are no-ops (a cancel racing with the reply's end).
    void finish(const QImage& picture, int status) {
        if (answered) {
            return;
        }
        answered = true;
        answer(completion, picture, status);
        completion = nullptr;
        if (handle && handle->m_pending.get() == this) {
            handle->m_pending.reset();
        }
    }
};

namespace {

std::optional<PreparedRequest> prepareRequest(const QImage& picture, const QVariantMap& parameters,
                                              const QString& tokenID) {
    if (picture.isNull()) {
        return std::nullopt;
    }
    PreparedRequest out;
    out.photoSize = platform::pointSize(picture);
    const QSizeF target = workingSize(out.photoSize);
    out.reduced = platform::resizeTo(picture, target);
    out.jpeg = platform::jpegData(out.reduced);

    QVariantMap& d = out.parameters;
    d = parameters;
    d.insert(QStringLiteral("width"), static_cast<int>(target.width()));
    d.insert(QStringLiteral("height"), static_cast<int>(target.height()));
    d.insert(QStringLiteral("iat"), platform::secondsSince1970() - 30.0);
    d.insert(QStringLiteral("exp"), platform::secondsSince1970() + 60.0);
    d.insert(QStringLiteral("jti"), tokenID);

    const double low = numberOr(d.value(QStringLiteral("lowStr")), kDefaultLow);
    d.remove(QStringLiteral("lowStr"));

    // The analysis looks at the full photo, not the reduced copy.
    const auto faces = platform::detectFaceRectangles(picture);
    if (!faces) {
        return std::nullopt;
    }
    const double e = numberOr(d.value(QStringLiteral("strength")), kDefaultStrength);
    if (!faces->isEmpty()) {
        d.insert(QStringLiteral("strength"), tunedStrength(*faces, 1.0, e, low));
        return out;
    }
    const auto persons = platform::detectHumanRectangles(picture);
    if (!persons) {
        return std::nullopt;
    }
    if (!persons->isEmpty()) {
        d.insert(QStringLiteral("strength"), tunedStrength(*persons, kPersonFactor, e, low));
    } else if (!isNumber(d.value(QStringLiteral("strength")))) {
        d.insert(QStringLiteral("strength"), kDefaultStrength);
    }
    return out;
}

} // namespace

QString normalisedHost(const QString& answer) {
    const QString text = answer.trimmed();
    if (!text.contains(QLatin1String("http"))) {
        return QStringLiteral("https://") + text;
    }
    return text;
}

double tunedStrength(const QList<QRectF>& boxes, double factor, double strength, double low) {
    if (boxes.isEmpty()) {
        return strength;
    }
    double w = boxes.first().width();
    double h = boxes.first().height();
    for (const QRectF& b : boxes) {
        w = std::max(w, b.width());
        h = std::max(h, b.height());
    }
    const double m = std::clamp(std::sqrt(w * h) * factor, 0.04, 0.25);
    return std::sqrt((m - 0.04) / 0.21) * (strength - low) + low;
}

QSizeF workingSize(const QSizeF& photo) {
    if (photo.isEmpty()) {
        return {};
    }
    const double s = std::min(kWorkingSide / photo.width(), kWorkingSide / photo.height());
    return QSizeF(photo.width() * s, photo.height() * s);
}

AnimeProcessHandle& AnimeProcessHandle::shared() {
    static auto* handle = new AnimeProcessHandle(platform::DeploymentConfig::current());
    return *handle;
}

AnimeProcessHandle::AnimeProcessHandle(const platform::DeploymentConfig& config, QObject* parent)
    : QObject(parent)
    , m_config(config)
    , m_network(new QNetworkAccessManager(this)) {}

AnimeProcessHandle::~AnimeProcessHandle() {
    // A generation still in progress gets its one answer; its preparation, if running, finishes unheard.
    cancel();
}

namespace {

// Ends the reply (as a failure) when it is still running `ms` after it started.
void abortAfter(QNetworkReply* reply, int ms) {
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning()) {
            reply->abort();
        }
    });
    deadline->start(ms);
}

} // namespace

void AnimeProcessHandle::directoryText(std::function<void(const QString&)> completion) {
    QNetworkRequest request(m_config.animeDirectoryURL);
    request.setTransferTimeout(m_config.directoryTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    abortAfter(reply, m_deadlineMs > 0 ? m_deadlineMs : m_config.directoryDeadlineMs);
    connect(reply, &QNetworkReply::finished, this, [reply, completion = std::move(completion)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only a 200 answer names a host; an error page is not an address.
        const QString text = (reply->error() == QNetworkReply::NoError && status == 200)
                                 ? QString::fromUtf8(reply->readAll())
                                 : QString();
        completion(normalisedHost(text));
    });
}

void AnimeProcessHandle::loadHostURL() {
    directoryText([this](const QString& host) { m_hostURL = host; });
}

void AnimeProcessHandle::fetchHostURL(std::function<void(const QString&)> completion) {
    directoryText([completion = std::move(completion)](const QString& host) {
        if (completion) {
            completion(host);
        }
    });
}

void AnimeProcessHandle::cancel() {
    if (!m_req.isNull()) {
        m_req->abort();
    }
    // Answered now, so that it comes before any answer of a generation started after this call.
    if (const std::shared_ptr<Pending> pending = std::move(m_pending)) {
        pending->finish({}, 200);
    }
}

QByteArray AnimeProcessHandle::makeToken(const QVariantMap& claims) {
    cancel();
    return signedToken(claims);
}

QByteArray AnimeProcessHandle::signedToken(const QVariantMap& claims) const {
    const QByteArray header = platform::base64Url(compactJson({{"alg", "HS256"}, {"typ", "JWT"}}));
    const QByteArray payload = platform::base64Url(compactJson(claims));
    const QByteArray signingInput = header + '.' + payload;
    const QByteArray signature =
        platform::base64Url(platform::hmacSha256(m_config.secret.toUtf8(), signingInput));
    return signingInput + '.' + signature;
}

std::optional<PreparedRequest> AnimeProcessHandle::prepare(const QImage& picture,
                                                           const QVariantMap& parameters) const {
    return prepareRequest(picture, parameters, m_config.tokenID);
}

void AnimeProcessHandle::process(const QImage& picture, const QVariantMap& parameters,
                                 Completion completion) {
    process([picture] { return picture; }, parameters, std::move(completion));
}

void AnimeProcessHandle::process(std::function<QImage()> read, const QVariantMap& parameters,
                                 Completion completion) {
    cancel(); // starting a generation ends the previous one
    auto pending = std::make_shared<Pending>();
    pending->handle = this;
    pending->completion = std::move(completion);
    m_pending = pending;
    // The utility queue gets copies only (implicitly shared, read there, never written): nothing it touches
    // belongs to the handle, which may be gone when the preparation ends.
    platform::utilityQueue().async([pending, read = std::move(read), parameters,
                                    tokenID = m_config.tokenID]() mutable {
        std::optional<PreparedRequest> prepared;
        // A generation ended while it waited for a thread needs no picture at all.
        if (!pending->answered) {
            const QImage picture = read ? read() : QImage();
            prepared = prepareRequest(picture, parameters, tokenID);
        }
        platform::mainQueue().async([pending = std::move(pending), prepared = std::move(prepared)]() mutable {
            if (pending->answered) {
                return; // cancelled, superseded or the handle destroyed while preparing: answered then
            }
            // A photo without a bitmap, or one the detectors cannot read, still gets its one answer.
            if (!prepared || pending->handle.isNull()) {
                pending->finish({}, 200);
                return;
            }
            pending->handle->send(std::move(*prepared), pending);
        });
    });
}

void AnimeProcessHandle::send(PreparedRequest prepared, const std::shared_ptr<Pending>& pending) {
    // This generation is the one in progress (a newer one would have answered it), so nothing to cancel.
    const QByteArray token = signedToken(prepared.parameters);
    m_lastSent = prepared.parameters;
    QPointer<AnimeProcessHandle> self(this);
    const QVariantMap d = std::move(prepared.parameters);
    const QByteArray jpeg = std::move(prepared.jpeg);
    const QSizeF photoSize = prepared.photoSize;

    platform::AppAttestProvider::shared().token(
        false, [self, pending, token, d, jpeg, photoSize](std::optional<QByteArray> attestation) {
            if (pending->answered) {
                return; // cancelled, or a newer generation started, before this one could upload
            }
            if (self.isNull()) {
                pending->finish({}, 200);
                return;
            }
            QNetworkRequest request(QUrl(self->m_hostURL + QStringLiteral("/img2img")));
            // No byte in either direction for this long (a stalled peer) ends the upload as a failure.
            request.setTransferTimeout(self->m_config.uploadTimeoutMs);
            request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token);
            if (attestation) {
                request.setRawHeader(platform::kAttestationHeader, *attestation);
            }

            auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            QHttpPart img;
            img.setHeader(QNetworkRequest::ContentDispositionHeader,
                          QStringLiteral("form-data; name=\"img\"; filename=\"test.jpeg\""));
            img.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
            img.setBody(jpeg);
            multipart->append(img);
            if (isJsonWritable(d)) {
                QHttpPart data;
                data.setHeader(QNetworkRequest::ContentDispositionHeader,
                               QStringLiteral("form-data; name=\"data\""));
                data.setBody(QJsonDocument(QJsonObject::fromVariantMap(d)).toJson(QJsonDocument::Indented));
                multipart->append(data);
            }

            QNetworkReply* reply = self->m_network->post(request, multipart);
            multipart->setParent(reply);
            abortAfter(reply, self->m_deadlineMs > 0 ? self->m_deadlineMs : self->m_config.uploadDeadlineMs);
            self->m_req = reply;
            // Answered through the main queue even when the reply finishes inside a caller's own call (abort,
            // a new generation): a completion never runs inside `process` or `cancel`.
            connect(reply, &QNetworkReply::finished, self.data(), [reply, photoSize, pending] {
                reply->deleteLater();
                const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (statusAttr.isValid() && statusAttr.toInt() != 200) {
                    pending->finish({}, statusAttr.toInt());
                    return;
                }
                // A transfer that failed part-way (reset, time-out, cancel) may still hold the start of a
                // picture, which would decode as a damaged one: a failure is never a picture.
                if (reply->error() != QNetworkReply::NoError) {
                    pending->finish({}, 200);
                    return;
                }
                const QImage answerPicture =
                    platform::pictureFromData(reply->isReadable() ? reply->readAll() : QByteArray());
                if (answerPicture.isNull() || photoSize.isEmpty()) {
                    pending->finish({}, 200);
                    return;
                }
                const QSizeF q = platform::pointSize(answerPicture);
                const double s = std::min(q.height() / photoSize.height(), q.width() / photoSize.width());
                pending->finish(platform::scaledPicture(answerPicture, photoSize * s, true), 200);
            });
        });
}

} // namespace generation
