/*
 * Shows file types under their categories as a check tree and keeps three things in step: the
 * state in m_items, the drawn state image and the registry's selection. Each item carries an index
 * into m_items under Qt::UserRole, which Entry turns back into the record. Mouse presses and the
 * space bar both end in ToggleItem, which works out the new states and passes them to SetState.
 * BuildTree fills the tree at construction, and CStateImageDelegate paints what GetState returns.
 */
#include "app/recovery/rawfiletypetreectrl.h"

#include "app/controls/appresources.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include <QFileIconProvider>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cctype>

namespace {

struct tagCategory {
    uint32_t u32NameId;
    const char* pszExtensions;
};
// The position in this table is the category number that CategoryOf returns. The extensions are in
// lower case because the text searched for is lowered first. The empty list accepts whatever
// reaches it, so it must stay last.
constexpr tagCategory kCategories[CRawFileTypeTreeCtrl::kCategoryCount] = {
    {kTextGroupDocument, "odt,ods,odp,odg,odb,docx,xlsx,pptx,doc,xls,ppt,one,pdf,pub,vsd,mpp"},
    {kTextGroupArchive, "zip,rar,cab"},
    {kTextGroupPicture, "jpg,gif,png,bmp,psd,dwg,cdr,wmf,psp,pcx,emf,ico,cur"},
    {kTextGroupAudioVideo, "mov,3gp,mp4,m4a,mp3,avi,wav,mpg,asf,wmv,wma"},
    {kTextGroupEmail, "pst,dbx"},
    {kTextGroupDatabase, "mdf,mdb"},
    {kTextGroupOther, ""},
};

constexpr int kStateImageGap = 2;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Draws the item's state image before its icon and text.
class CStateImageDelegate : public QStyledItemDelegate {
public:
    explicit CStateImageDelegate(CRawFileTypeTreeCtrl* tree) : QStyledItemDelegate(tree), m_pTree(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QTreeWidgetItem* item = m_pTree->itemFromIndex(index);
        // This square must match StateImageRect, which does the hit test: at the item's left edge,
        // 16 pixels each way, centred in the row. In a row 20 pixels high it starts 2 pixels down.
        const QRect image(option.rect.left(), option.rect.top() + (option.rect.height() - 16) / 2, 16, 16);
        painter->drawPixmap(image.topLeft(), m_pTree->StateImage(m_pTree->GetState(item)));
        QStyleOptionViewItem rest = option;
        rest.rect.setLeft(option.rect.left() + CRawFileTypeTreeCtrl::kStateImageSize + kStateImageGap);
        QStyledItemDelegate::paint(painter, rest, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Adds the 16 + 2 = 18 pixels that paint takes from the left, so the text keeps its room,
        // and makes the row at least 18 pixels high so that the image fits.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += CRawFileTypeTreeCtrl::kStateImageSize + kStateImageGap;
        size.setHeight(std::max(size.height(), CRawFileTypeTreeCtrl::kStateImageSize + 2));
        return size;
    }

private:
    CRawFileTypeTreeCtrl* m_pTree;
};

}  // namespace

CRawFileTypeTreeCtrl::CRawFileTypeTreeCtrl(QWidget* parent)
    : QTreeWidget(parent), m_stateImages(QPixmap::fromImage(LoadBitmapResource(154)))
{
    if (!m_stateImages.isNull())
        m_stateImages.setMask(m_stateImages.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of a delegate; the tree, passed as its parent, deletes it.
    setItemDelegate(new CStateImageDelegate(this));
    setIconSize(QSize(16, 16));
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (item->parent() == nullptr)
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (item->parent() == nullptr)
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    });
    BuildTree();
}

QPixmap CRawFileTypeTreeCtrl::StateImage(int32_t state) const
{
    if (m_stateImages.isNull() || state < kUnchecked || state > kChecked)
        return QPixmap();
    // The strip's first cell belongs to no state, so kUnchecked (0) starts at x = 16, kMixed at 32
    // and kChecked at 48.
    return m_stateImages.copy((state + 1) * kStateImageSize, 0, kStateImageSize, kStateImageSize);
}

int CRawFileTypeTreeCtrl::CategoryOf(const std::string& extension)
{
    const std::string lower = Lower(extension);
    // The first list that holds the lowered text wins: "MP3" becomes "mp3", is missing from lists
    // 0 to 2 and is found in list 3.
    for (int i = 0; i < kCategoryCount; ++i) {
        const std::string list = kCategories[i].pszExtensions;
        if (list.empty() || list.find(lower) != std::string::npos)
            return i;
    }
    return kCategoryCount - 1;
}

CRawFileTypeTreeCtrl::tagItem* CRawFileTypeTreeCtrl::Entry(const QTreeWidgetItem* item)
{
    return const_cast<tagItem*>(static_cast<const CRawFileTypeTreeCtrl*>(this)->Entry(item));
}

const CRawFileTypeTreeCtrl::tagItem* CRawFileTypeTreeCtrl::Entry(const QTreeWidgetItem* item) const
{
    // Null items are accepted and give null. The pointer returned below goes into a vector, so it
    // lasts only until the next AddItem or BuildTree.
    if (item == nullptr)
        return nullptr;
    bool ok = false;
    const int index = item->data(0, Qt::UserRole).toInt(&ok);
    if (!ok || index < 0 || static_cast<size_t>(index) >= m_items.size())
        return nullptr;
    return &m_items[static_cast<size_t>(index)];
}

int32_t CRawFileTypeTreeCtrl::GetState(const QTreeWidgetItem* item) const
{
    const tagItem* entry = Entry(item);
    return entry != nullptr ? entry->nState : kUnchecked;
}

QTreeWidgetItem* CRawFileTypeTreeCtrl::AddItem(QTreeWidgetItem* parent, const QString& text, const QIcon& icon,
                                               int32_t type)
{
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setIcon(0, icon);
    m_items.push_back({kUnchecked, type});
    item->setData(0, Qt::UserRole, static_cast<int>(m_items.size() - 1));
    return item;
}

void CRawFileTypeTreeCtrl::BuildTree()
{
    clear();
    m_items.clear();
    QTreeWidgetItem* categories[kCategoryCount];
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (int i = 0; i < kCategoryCount; ++i)
        categories[i] = AddItem(nullptr, QString::fromStdString(plat::LoadString(kCategories[i].u32NameId)), closed, -1);

    QFileIconProvider icons;
    std::vector<QTreeWidgetItem*> types;
    const int32_t count = m_registry.GetTypeCount();
    for (int32_t i = 0; i < count; ++i) {
        tagRawFileType info;
        // A type that the registry cannot describe gets no item, so record number and registry
        // index can differ, and nType keeps the latter. Categories hold records 0 to 6; if type 0
        // is skipped, type 1 gets record 7.
        if (!m_registry.GetTypeInfo(i, &info))
            continue;
        const QString text = QString::fromStdString(info.strName + "(*." + Upper(info.strExtension) + ")");
        const QIcon icon = icons.icon(QFileInfo(QString::fromStdString("file." + info.strExtension)));
        types.push_back(AddItem(categories[CategoryOf(info.strExtension)], text, icon, i));
    }
    expandAll();

    const std::string defaults = kDefaultSelection;
    for (QTreeWidgetItem* item : types) {
        const int32_t type = Entry(item)->nType;
        tagRawFileType info;
        m_registry.GetTypeInfo(type, &info);
        // Each type with an item is set explicitly, on or off, so its earlier selection does not
        // survive. ToggleItem only flips, which gives a check mark here because AddItem made the
        // item unchecked.
        if (defaults.find(Lower(info.strExtension)) != std::string::npos) {
            m_registry.SetTypeSelected(type, true);
            ToggleItem(item);
        } else {
            m_registry.SetTypeSelected(type, false);
        }
    }
    if (topLevelItemCount() > 0)
        scrollToItem(topLevelItem(0), QAbstractItemView::PositionAtTop);
}

void CRawFileTypeTreeCtrl::SetState(QTreeWidgetItem* item, int32_t state)
{
    tagItem* entry = Entry(item);
    if (entry == nullptr)
        return;
    entry->nState = state;
    if (entry->nType >= 0)
        m_registry.SetTypeSelected(entry->nType, state == kChecked);
    update(indexFromItem(item));
}

void CRawFileTypeTreeCtrl::ToggleItem(QTreeWidgetItem* item)
{
    const tagItem* entry = Entry(item);
    if (entry == nullptr)
        return;
    // An unchecked or mixed category becomes checked, a checked one unchecked. The new state is
    // worked out before SetState overwrites the record, and all the types below then get the same
    // one.
    if (entry->nType < 0) {
        const int32_t state = entry->nState == kChecked ? kUnchecked : kChecked;
        SetState(item, state);
        for (int i = 0; i < item->childCount(); ++i)
            SetState(item->child(i), state);
        return;
    }
    SetState(item, entry->nState != kUnchecked ? kUnchecked : kChecked);
    QTreeWidgetItem* category = item->parent();
    if (category == nullptr)
        return;
    // The category's state is counted afresh from its children: of three types, 0 checked gives
    // kUnchecked, 1 or 2 give kMixed, 3 give kChecked. There is at least one child, the item
    // itself.
    int checked = 0;
    for (int i = 0; i < category->childCount(); ++i)
        checked += GetState(category->child(i)) == kChecked ? 1 : 0;
    SetState(category, checked == category->childCount() ? kChecked : checked == 0 ? kUnchecked : kMixed);
}

QRect CRawFileTypeTreeCtrl::StateImageRect(const QTreeWidgetItem* item) const
{
    const QRect rect = visualItemRect(item);
    return QRect(rect.left(), rect.top() + (rect.height() - kStateImageSize) / 2, kStateImageSize, kStateImageSize);
}

bool CRawFileTypeTreeCtrl::PressOnStateImage(const QPoint& point)
{
    QTreeWidgetItem* item = itemAt(point);
    if (item == nullptr || !StateImageRect(item).contains(point))
        return false;
    ToggleItem(item);
    return true;
}

void CRawFileTypeTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    // A press on the state image stops here, so checking a type does not also select it.
    if (event->button() == Qt::LeftButton && PressOnStateImage(event->position().toPoint()))
        return;
    QTreeWidget::mousePressEvent(event);
}

// Qt sends the second press of a fast pair as a double click instead of a press. Without this the
// second toggle would be lost, and the base class would fold or unfold a category.
void CRawFileTypeTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click.
    if (event->button() == Qt::LeftButton && PressOnStateImage(event->position().toPoint()))
        return;
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CRawFileTypeTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    // Space is consumed even with no current item, and keyReleaseEvent drops the matching release.
    if (event->key() == Qt::Key_Space) {
        if (currentItem() != nullptr)
            ToggleItem(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CRawFileTypeTreeCtrl::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space)
        return;
    QTreeWidget::keyReleaseEvent(event);
}
