/*
 * Plays one video file on repeat through a player and a video sink that the object owns, turning
 * each decoded frame into a QImage that is kept as the current frame and emitted. play() first
 * tears down any previous player through stop(), so at most one player exists at a time. The frame
 * and error callbacks are bound to the sink and player and go away with them.
 */
#include "platform/media/LoopingVideo.h"

#include <QDebug>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace platform {

LoopingVideo::LoopingVideo(QObject* parent)
    : QObject(parent) {}

LoopingVideo::~LoopingVideo() {
    // This is needed because members are destroyed in reverse order, which would free the sink
    // before the player that still points at it.
    stop();
}

bool LoopingVideo::play(const QString& file) {
    stop();
    m_file = file;
    m_frames = 0;
    if (!QFileInfo(file).isFile()) {
        qWarning().noquote() << "video: no such file" << file;
        return false;
    }
    m_player = std::make_unique<QMediaPlayer>();
    m_sink = std::make_unique<QVideoSink>();
    m_player->setVideoSink(m_sink.get());
    m_player->setLoops(QMediaPlayer::Infinite);
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        // A frame that cannot be converted is skipped, so the previous picture and the count stay
        // as they were.
        QImage image = frame.toImage();
        if (image.isNull())
            return;
        m_frame = std::move(image);
        ++m_frames;
        Q_EMIT frameChanged(m_frame);
    });
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& reason) {
                qWarning().noquote() << "video:" << m_file << reason;
                Q_EMIT failed(reason);
            });
    m_player->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    m_player->play();
    return true;
}

void LoopingVideo::stop() {
    if (m_player) {
        // The sink goes after the player that feeds it.
        m_player->stop();
        m_player->setVideoSink(nullptr);
        m_player.reset();
    }
    m_sink.reset();
}

bool LoopingVideo::isPlaying() const {
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

} // namespace platform
