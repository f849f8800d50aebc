// "View as Audio/Video": plays a copy of a found file with Qt Multimedia. The page makes the copy (in a new private
// folder of the system's temporary folder, see CPreviewCopyFolder), gives its path before the run and deletes it
// afterwards.
#pragma once

#include "app/controls/dialogbase.h"

#include <memory>
#include <string>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QVideoWidget;

namespace Ui {
class Template163;
}

class CPreviewVideoAudioDlg : public CDialogBase {
    Q_OBJECT
public:
    explicit CPreviewVideoAudioDlg(QWidget* parent);
    ~CPreviewVideoAudioDlg() override;

    // Qt Multimedia's FFmpeg back end unless the user chose one (QT_MEDIA_BACKEND): it brings its own decoders,
    // where the GStreamer back end of this Qt crashes on a system that lacks GStreamer's base plug-ins. Must run
    // before the first use of Qt Multimedia (sounds included).
    static void ChooseMediaBackend();

    void SetFilePath(const std::string& path) { m_strPath = path; }
    QMediaPlayer* GetPlayer() const { return m_pPlayer; }
    QVideoWidget* GetVideoWidget() const { return m_pVideo; }
    // The player's controls below the picture: play/pause, the position, and a line of notice.
    QPushButton* GetPlayButton() const { return m_pPlay; }
    QSlider* GetPositionSlider() const { return m_pPosition; }
    QLabel* GetNotice() const { return m_pNotice; }

    // Whether the system has a sound output; tests put their own answer here (null: the system's).
    using SoundDeviceProbe = bool (*)();
    static void SetSoundDeviceProbe(SoundDeviceProbe probe);

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    void hideEvent(QHideEvent* event) override;

private:
    void Stop();
    void MakeControls();
    void UpdatePlayButton();

    std::unique_ptr<Ui::Template163> m_ui;
    std::string m_strPath;
    QMediaPlayer* m_pPlayer = nullptr;
    QAudioOutput* m_pAudio = nullptr;
    QVideoWidget* m_pVideo = nullptr;
    QPushButton* m_pPlay = nullptr;
    QSlider* m_pPosition = nullptr;
    QLabel* m_pNotice = nullptr;
};
