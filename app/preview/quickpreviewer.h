// The quick previewer under the found-files list: copies the selected file out of the scanned volume into a new
// private folder of the per-user data folder, draws it once into a canvas and shows the canvas in an image view.
// Pictures are decoded within limits; office documents are drawn by the office converter in a child process, which
// is given at most 30 seconds (a double click stops the wait) and killed when it overruns. The copy is deleted
// before the preview returns. Files above 3 MiB and NTFS-encrypted files are not previewed.
#pragma once

#include "app/controls/memdc.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class CImageView;
class CPreviewCopyFolder;
class IFileSystem;
struct tagFileNode;

class CQuickPreviewer : public QWidget {
    Q_OBJECT
public:
    // Larger files are not previewed.
    static constexpr int64_t kMaxPreviewSize = 3LL * 1024 * 1024;
    // How long an office document may take to draw, and the last wait after the user stopped it.
    static constexpr int kDrawLimitMs = 30000;
    static constexpr int kFinalWaitMs = 100;

    enum class OfficeRule { kPlain, kCompound };
    struct tagOfficeEntry {
        const char* text;  // the end of the file's name (no dot needed before it)
        OfficeRule rule;   // compound: it must be a compound file with one of kCompoundStreams in its root
    };
    static const tagOfficeEntry kOfficeTable[7];
    static const char* const kCompoundStreams[8];

    explicit CQuickPreviewer(QWidget* parent = nullptr);
    ~CQuickPreviewer() override;

    // Shows the file, or the reason why not. The reader and the record stay their owners'.
    void Preview(IFileSystem* reader, const tagFileNode* record);
    // Hides and empties the view, frees the canvas and clears the outcome.
    void Reset();
    // The copy and the drawing for the stored reader and record; true when the canvas is shown.
    bool DoPreview();
    // A white-filled canvas of the size; false when it is outside the picture limits or cannot be had.
    bool CreateCanvas(int width, int height);

    bool IsTimeout() const { return m_bTimeout; }
    bool IsUnsupported() const { return m_bUnsupported; }
    bool IsEncrypted() const { return m_bEncrypted; }
    bool IsTooLarge() const { return m_bTooLarge; }
    bool IsLoading() const { return m_bLoading; }
    // An office document was not drawn because the program runs as root and has no unprivileged account to run
    // the converter as.
    bool IsConverterRefused() const { return m_bConverterRefused; }
    CImageView* GetView() const { return m_pView; }
    const QImage& GetCanvasBitmap() const { return m_canvasBitmap; }
    // The text painted now under a hidden view ("" when there is none).
    QString GetStateText() const;

    // The entry of the office table the lower-case name ends with, or null.
    static const tagOfficeEntry* FindOfficeEntry(const std::string& lowerName);
    // Tests: a shorter limit than 30 seconds.
    void SetDrawLimitMs(int ms) { m_drawLimitMs = ms; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool ShowPicture(const QImage& picture);
    bool IsAcceptedCompoundFile(const std::string& path) const;
    bool DrawOfficeDocument(const CPreviewCopyFolder& folder);

    bool m_bTimeout = false;
    bool m_bUnsupported = false;
    bool m_bEncrypted = false;
    bool m_bTooLarge = false;
    bool m_bConverterRefused = false;
    QImage m_canvasBitmap;
    std::unique_ptr<CMemDC> m_pCanvas;
    IFileSystem* m_pReader = nullptr;
    const tagFileNode* m_pRecord = nullptr;
    bool m_bLoading = false;
    std::string m_strTempPath;
    CImageView* m_pView = nullptr;
    int m_drawLimitMs = kDrawLimitMs;
};
