// A video file played in a loop, its frames delivered as pictures (the platform's looping player with its
// layer): frames come through a video sink, so they arrive offscreen and under any renderer alike.
// Main thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class QMediaPlayer;
class QVideoSink;

namespace platform {

class LoopingVideo : public QObject {
    Q_OBJECT

public:
    explicit LoopingVideo(QObject* parent = nullptr);
    ~LoopingVideo() override;

    // Plays `file` from its start, looping without end; a new call replaces the player (the looper is made
    // anew, as after the app comes back to the foreground). False, with a console line, when the file does
    // not exist.
    bool play(const QString& file);
    void stop();
    bool isPlaying() const;
    QString file() const { return m_file; }
    // The last frame shown (null before the first).
    QImage currentFrame() const { return m_frame; }
    // Frames delivered since the last play().
    int frameCount() const { return m_frames; }

Q_SIGNALS:
    void frameChanged(const QImage& frame);
    // The player could not play the file (missing decoder, damaged file).
    void failed(const QString& reason);

private:
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QVideoSink> m_sink;
    QString m_file;
    QImage m_frame;
    int m_frames = 0;
};

} // namespace platform
