#include "app/preview/previewvideoaudiodlg.h"

#include "app/controls/messageboxids.h"

#include "ui_163.h"

#include <QApplication>
#include <QAudioOutput>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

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
        // Without any sound device the media back end's audio thread writes into a device that does not exist
        // and crashes: the player then plays the picture only.
        if (!QMediaDevices::audioOutputs().isEmpty())
            m_pPlayer->setAudioOutput(m_pAudio);
        m_pPlayer->setVideoOutput(m_pVideo);
    }
    // The player keeps the size it was made with.
    m_pVideo->setGeometry(rect());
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
