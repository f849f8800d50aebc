/*
 * Decodes a stream into a white-backed canvas and shows it in a CImageView that fills the dialog.
 * LoadImage does the decoding and gives the view a pointer to m_pMemDC, which the dialog owns;
 * OnInitDialog and resizeEvent then only place the view.
 */
#include "app/preview/previewimagedlg.h"

#include "app/preview/boundedimage.h"
#include "app/preview/imageview.h"
#include "app/preview/outstreamdevice.h"

#include "ui_162.h"

#include <QPainter>

#include <new>

CPreviewImageDlg::CPreviewImageDlg(QWidget* parent)
    : CDialogBase(162, parent), m_pView(std::make_unique<CImageView>(this))
{
    // Stays hidden until OnInitDialog has given it its place.
    m_pView->hide();
    // The picture follows the window's size.
    m_pView->SetFitToWindow(true);
}

CPreviewImageDlg::~CPreviewImageDlg() = default;

void CPreviewImageDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template162>();
    m_ui->setupUi(this);
}

bool CPreviewImageDlg::LoadImage(IOutStream* stream)
{
    if (!m_pView)
        return false;
    m_pStream = stream;
    try {
        COutStreamDevice device(m_pStream);
        const QImage picture = CBoundedImage::Read(&device);
        if (picture.isNull())
            return false;
        m_pMemDC.reset();
        // QImage reports a failed allocation as a null image and does not throw, so that is
        // checked apart from bad_alloc.
        m_canvasBitmap = QImage(picture.size(), QImage::Format_RGB32);
        if (m_canvasBitmap.isNull())
            return false;
        // Transparent parts show white.
        m_canvasBitmap.fill(Qt::white);
        {
            // The inner scope ends the painter before CMemDC is built on the same bitmap.
            QPainter painter(&m_canvasBitmap);
            painter.drawImage(QRect(QPoint(0, 0), picture.size()), picture);
        }
        m_pMemDC = std::make_unique<CMemDC>(m_canvasBitmap, 0, 0);
        m_pView->SetCanvas(m_pMemDC.get(), picture.width(), picture.height());
        return true;
    } catch (const std::bad_alloc&) {
        // Running out of memory counts as a picture that cannot be shown, and the partial canvas
        // is released.
        m_pMemDC.reset();
        m_canvasBitmap = QImage();
        return false;
    }
}

bool CPreviewImageDlg::OnInitDialog()
{
    CDialogBase::OnInitDialog();
    if (m_pView) {
        m_pView->setGeometry(rect());
        m_pView->show();
        m_pView->setFocus();
    }
    return true;
}

void CPreviewImageDlg::resizeEvent(QResizeEvent* event)
{
    CDialogBase::resizeEvent(event);
    // Before there is a window the view is left as it is, since OnInitDialog sizes it.
    if (m_pView && HasWindow())
        m_pView->setGeometry(rect());
}
