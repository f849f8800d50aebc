// "View as Image": decodes a found file's data once, within the picture limits, into a canvas on white and shows
// the canvas in a scrolling view. The page hands over the stream (LoadImage) and runs the dialog only when the
// picture is ready; the stream stays the page's.
#pragma once

#include "app/controls/dialogbase.h"
#include "app/controls/memdc.h"

#include <QImage>

#include <memory>

class CImageView;
class IOutStream;

namespace Ui {
class Template162;
}

class CPreviewImageDlg : public CDialogBase {
    Q_OBJECT
public:
    explicit CPreviewImageDlg(QWidget* parent);
    ~CPreviewImageDlg() override;

    // Decodes the stream's picture into the canvas; false when it is no picture the program reads, has no size,
    // or is larger than the limits.
    bool LoadImage(IOutStream* stream);

    CImageView* GetView() const { return m_pView.get(); }
    const QImage& GetCanvasBitmap() const { return m_canvasBitmap; }

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Ui::Template162> m_ui;
    IOutStream* m_pStream = nullptr;
    std::unique_ptr<CImageView> m_pView;
    std::unique_ptr<CMemDC> m_pMemDC;
    QImage m_canvasBitmap;
};
