// The three-state check tree of the plug-in's file types, in seven categories. Every check mark set or cleared here
// is written at once into the process-wide registry of file types, which the deep scan reads; building the tree
// replaces the registry's selection with the default one.
#pragma once

#include "kernel/fs/raw/krawscanmgr.h"

#include <QPixmap>
#include <QTreeWidget>

#include <cstdint>
#include <vector>

class CRawFileTypeTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    enum State : int32_t { kUnchecked = 0, kMixed = 1, kChecked = 2 };
    static constexpr int kCategoryCount = 7;
    static constexpr int kStateImageSize = 16;
    static constexpr const char* kDefaultSelection =
        "docx,xlsx,pptx,doc,xls,ppt,pub,pdf,zip,rar,jpg,gif,png,bmp,mp3,avi,wav,mpg,pst,dbx";

    // One tree item: its state, and the type's index in the registry (-1 for a category).
    struct tagItem {
        int32_t nState = kUnchecked;
        int32_t nType = -1;
    };

    explicit CRawFileTypeTreeCtrl(QWidget* parent = nullptr);

    // Fills the tree from the registry and applies the default selection.
    void BuildTree();
    // Flips the item and propagates the states: a category sets all its types, a type updates its category; the
    // registry's selection follows.
    void ToggleItem(QTreeWidgetItem* item);

    int32_t GetState(const QTreeWidgetItem* item) const;
    // The index of the category a type with this extension goes to (the last, "Other files", when none names it).
    static int CategoryOf(const std::string& extension);
    // The rectangle of the item's state image, in viewport coordinates.
    QRect StateImageRect(const QTreeWidgetItem* item) const;
    // The state image of a state (its bitmap cell).
    QPixmap StateImage(int32_t state) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    tagItem* Entry(const QTreeWidgetItem* item);
    const tagItem* Entry(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, const QIcon& icon, int32_t type);
    void SetState(QTreeWidgetItem* item, int32_t state);
    // True when the press at the point hit a state image (which it then toggled).
    bool PressOnStateImage(const QPoint& point);

    std::vector<tagItem> m_items;
    KRawScanMgr m_registry;
    QPixmap m_stateImages;
};
