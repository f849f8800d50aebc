// A view of a drawn picture: it copies the source's pixels 1:1 from its top-left corner and scrolls over them, or,
// fitted to the window, shows a larger picture scaled down to the window (keeping its proportions) and centred,
// without scroll bars. Around a smaller picture it shows grey. The source stays its owner's.
#pragma once

#include <QAbstractScrollArea>

class CMemDC;

class CImageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CImageView(QWidget* parent = nullptr);

    // The picture to show and its size; null shows nothing but the grey.
    void SetCanvas(const CMemDC* source, int width, int height);
    const CMemDC* GetSource() const { return m_pSource; }
    // Fitted to the window (true) or 1:1 with scroll bars (false, the start).
    void SetFitToWindow(bool fit);
    bool IsFitToWindow() const { return m_bFit; }
    // Where the picture is drawn in the viewport, in its shown size (empty without a picture).
    QRect GetPictureRect() const;
    QSize GetCanvasSize() const { return QSize(m_width, m_height); }

    static QColor BackgroundColor() { return QColor(128, 128, 128); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateScrollSizes();

    const CMemDC* m_pSource = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_bFit = false;
};
