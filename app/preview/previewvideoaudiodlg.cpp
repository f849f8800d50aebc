#include "app/preview/previewvideoaudiodlg.h"

#include "app/controls/messageboxids.h"
#include "platform/stringtable.h"

#include "ui_163.h"
#include "resources/stringids.h"

#include <QApplication>
#include <QAudioOutput>
#include <QAudioDevice>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QVideoWidget>

#include <algorithm>
#include <climits>

namespace {

constexpr int kControlsHeight = 56;

bool SystemHasSoundDevice()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

CPreviewVideoAudioDlg::SoundDeviceProbe g_soundProbe = nullptr;

QString Text(uint32_t id)
{
    return QString::fromStdString(plat::LoadString(id));
}

}  // namespace

void CPreviewVideoAudioDlg::SetSoundDeviceProbe(SoundDeviceProbe probe)
{
    g_soundProbe = probe;
}

CPreviewVideoAudioDlg::CPreviewVideoAudioDlg(QWidget* parent) : CDialogBase(163, parent)
{
}

CPreviewVideoAudioDlg::~CPreviewVideoAudioDlg()
{
    // The player goes first, detached from its outputs and its file, so that none of its worker threads is
    // still handing frames to an output that is being destroyed.
    if (m_pPlayer != nullptr) {
        m_pPlayer->stop();
        m_pPlayer->setSource(QUrl());
        m_pPlayer->setAudioOutput(nullptr);
        m_pPlayer->setVideoOutput(nullptr);
        delete m_pPlayer;
        m_pPlayer = nullptr;
    }
}

void CPreviewVideoAudioDlg::ChooseMediaBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

void CPreviewVideoAudioDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template163>();
    m_ui->setupUi(this);
}

bool CPreviewVideoAudioDlg::OnInitDialog()
{
    CDialogBase::OnInitDialog();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_pPlayer == nullptr) {
        ChooseMediaBackend();
        m_pPlayer = new QMediaPlayer(this);
        m_pAudio = new QAudioOutput(this);
        m_pVideo = new QVideoWidget(this);
        MakeControls();
        // Without any sound device the media back end's audio thread writes into a device that does not exist
        // and crashes: the player then plays the picture only, and says why there is no sound.
        if ((g_soundProbe != nullptr ? g_soundProbe : &SystemHasSoundDevice)())
            m_pPlayer->setAudioOutput(m_pAudio);
        else
            m_pNotice->setText(Text(kTextNoSoundDevice));
        m_pPlayer->setVideoOutput(m_pVideo);
    }
    // The player keeps the size it was made with: the picture above, its controls below.
    m_pVideo->setGeometry(0, 0, width(), std::max(1, height() - kControlsHeight));
    m_pVideo->show();
    QApplication::restoreOverrideCursor();
    if (!m_pPlayer->isAvailable()) {
        ShowMessageBox(this, "Failed to create the media player.", std::string(), MB_OK);
        EndDialog(IDCANCEL);
        return true;
    }
    m_pPlayer->setSource(QUrl::fromLocalFile(QString::fromStdString(m_strPath)));
    m_pPlayer->play();
    return true;
}

void CPreviewVideoAudioDlg::MakeControls()
{
    const int top = std::max(0, height() - kControlsHeight);
    m_pPlay = new QPushButton(Text(kTextPlay), this);
    m_pPlay->setGeometry(8, top + 4, 80, 24);
    m_pPosition = new QSlider(Qt::Horizontal, this);
    m_pPosition->setGeometry(96, top + 4, std::max(10, width() - 104), 24);
    m_pPosition->setRange(0, 0);
    m_pNotice = new QLabel(this);
    m_pNotice->setGeometry(8, top + 32, std::max(10, width() - 16), 20);
    connect(m_pPlay, &QPushButton::clicked, this, [this] {
        if (m_pPlayer->playbackState() == QMediaPlayer::PlayingState)
            m_pPlayer->pause();
        else
            m_pPlayer->play();
    });
    connect(m_pPlayer, &QMediaPlayer::playbackStateChanged, this, [this] { UpdatePlayButton(); });
    // Positions in ms; the slider counts seconds, so that its int range holds any length.
    connect(m_pPlayer, &QMediaPlayer::durationChanged, this,
            [this](qint64 ms) { m_pPosition->setRange(0, static_cast<int>(std::clamp<qint64>(ms / 1000, 0, INT_MAX))); });
    connect(m_pPlayer, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!m_pPosition->isSliderDown())
            m_pPosition->setValue(static_cast<int>(std::clamp<qint64>(ms / 1000, 0, INT_MAX)));
    });
    connect(m_pPosition, &QSlider::sliderMoved, this,
            [this](int seconds) { m_pPlayer->setPosition(static_cast<qint64>(seconds) * 1000); });
    for (QWidget* control : std::initializer_list<QWidget*>{m_pPlay, m_pPosition, m_pNotice})
        control->show();
}

void CPreviewVideoAudioDlg::UpdatePlayButton()
{
    if (m_pPlay != nullptr)
        m_pPlay->setText(Text(m_pPlayer->playbackState() == QMediaPlayer::PlayingState ? kTextPause : kTextPlay));
}

void CPreviewVideoAudioDlg::Stop()
{
    if (m_pPlayer != nullptr)
        m_pPlayer->stop();
}

void CPreviewVideoAudioDlg::hideEvent(QHideEvent* event)
{
    Stop();
    CDialogBase::hideEvent(event);
}
