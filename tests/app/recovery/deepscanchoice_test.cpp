// The deep-scan choice over the plug-in's own file types: where each type is placed, the default selection written
// into the registry, the three-state checks, and OK only with a type chosen.
#include "apptestsupport.h"

#include "app/recovery/deepscansettingdlg.h"
#include "app/controls/appsettings.h"
#include "app/controls/hyperlink.h"
#include "app/recovery/rawfiletypetreectrl.h"
#include "kernel/fs/raw/krawscanmgr.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <map>

namespace {

// The registry here is a separate manager object from the dialog, yet it sees what the dialog
// selects, so the selection is state shared between them. The tests use this to compare the tree
// with the registry after each kind of change.
class DeepScanChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plug-in is built with the tests: without it there is nothing to choose, which is a fault here.
        ASSERT_GT(registry.GetTypeCount(), 0) << "the plug-in is not beside the test program";
        dialog.Create(nullptr);
        dialog.show();
        apptest::PumpEvents();
    }
    void TearDown() override { dialog.hide(); }

    CRawFileTypeTreeCtrl& Tree() { return *dialog.GetTypeTree(); }
    // Matches the whole caption and returns null when there is no such category.
    QTreeWidgetItem* Category(const std::string& name)
    {
        for (int i = 0; i < Tree().topLevelItemCount(); ++i)
            if (Tree().topLevelItem(i)->text(0).toStdString() == name)
                return Tree().topLevelItem(i);
        return nullptr;
    }
    // The type items of the extension: "JPEG Graphics file(*.JPG)" and the like.
    std::vector<QTreeWidgetItem*> TypeItems(const std::string& extension)
    {
        std::vector<QTreeWidgetItem*> items;
        const QString suffix = "(*." + QString::fromStdString(extension).toUpper() + ")";
        for (int i = 0; i < Tree().topLevelItemCount(); ++i)
            for (int j = 0; j < Tree().topLevelItem(i)->childCount(); ++j)
                if (Tree().topLevelItem(i)->child(j)->text(0).endsWith(suffix))
                    items.push_back(Tree().topLevelItem(i)->child(j));
        return items;
    }
    std::map<std::string, bool> SelectedByExtension()
    {
        std::map<std::string, bool> selected;
        for (int32_t i = 0; i < registry.GetTypeCount(); ++i) {
            tagRawFileType info;
            registry.GetTypeInfo(i, &info);
            // An extension counts as selected if at least one of its types is. Plain assignment
            // would let the last type with that extension decide.
            selected[info.strExtension] = selected[info.strExtension] || info.u32Selected != 0;
        }
        return selected;
    }
    void Press(QTreeWidgetItem* item, QEvent::Type type = QEvent::MouseButtonPress)
    {
        // Scrolling comes before the rectangle is read, because the position depends on it. It
        // also opens a collapsed parent, without which a type item would have no place on screen.
        Tree().scrollToItem(item);
        const QPoint at = Tree().StateImageRect(item).center();
        QMouseEvent press(type, at, Tree().viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // An item view takes its mouse events on the viewport, so they are sent there and the
        // point is in viewport coordinates. The release ends the gesture before the next press
        // begins.
        QApplication::sendEvent(Tree().viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Tree().viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Tree().viewport(), &release);
    }

    KRawScanMgr registry;
    CDeepScanSettingDlg dialog{nullptr};
};

TEST_F(DeepScanChoice, TypesStandInTheirCategoriesWithTheDefaultSelection)
{
    ASSERT_EQ(Tree().topLevelItemCount(), 7);
    const std::vector<std::string> names = {"Document", "Archive", "Graphics/Picture", "Audio/Video",
                                            "E-mail",   "Database", "Other files"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Tree().topLevelItem(i)->text(0).toStdString(), names[static_cast<size_t>(i)]);
    int typeItems = 0;
    for (int i = 0; i < 7; ++i)
        typeItems += Tree().topLevelItem(i)->childCount();
    // The sum over the categories catches a type that was left out or placed twice.
    EXPECT_EQ(typeItems, registry.GetTypeCount());

    struct {
        const char* extension;
        const char* category;
        bool selected;
    } cases[] = {
        {"jpg", "Graphics/Picture", true}, {"doc", "Document", true},   {"mdb", "Database", false},
        {"mp4", "Audio/Video", false},     {"htm", "Other files", false}, {"pst", "E-mail", true},
        {"m4a", "Audio/Video", false},
    };
    const std::map<std::string, bool> selected = SelectedByExtension();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::vector<QTreeWidgetItem*> items = TypeItems(c.extension);
        ASSERT_FALSE(items.empty());
        // Types sharing an extension must agree on both category and check. The registry is
        // compared separately below, since the tree could show a default that was not written
        // there.
        for (QTreeWidgetItem* item : items) {
            EXPECT_EQ(item->parent(), Category(c.category));
            EXPECT_EQ(Tree().GetState(item), c.selected ? CRawFileTypeTreeCtrl::kChecked
                                                        : CRawFileTypeTreeCtrl::kUnchecked);
        }
        EXPECT_EQ(selected.at(c.extension), c.selected);
    }
    // A category with some of its types chosen is mixed.
    EXPECT_EQ(Tree().GetState(Category("Graphics/Picture")), CRawFileTypeTreeCtrl::kMixed);
    // Placement and choice are substring tests on the lists: "htm" is in none, "do" is inside "docx".
    EXPECT_EQ(CRawFileTypeTreeCtrl::CategoryOf("HTM"), 6);
    EXPECT_EQ(CRawFileTypeTreeCtrl::CategoryOf("do"), 0);
    // An extension found in none of the lists falls to index 6, Other files, the last of the seven
    // categories.
    EXPECT_EQ(CRawFileTypeTreeCtrl::CategoryOf("xyz"), 6);
    EXPECT_EQ(qobject_cast<CHyperLink*>(dialog.GetDlgItem(1027))->GetURL(),
              CAppSettings::WebUrl(-1) + "/deepscan.htm");
}

TEST_F(DeepScanChoice, ChecksPropagateAndReachTheRegistry)
{
    QTreeWidgetItem* archive = Category("Archive");
    ASSERT_NE(archive, nullptr);
    ASSERT_GT(archive->childCount(), 1);
    // Reads the children's checks from the tree, in order, as one flag per archive type.
    const auto archiveSelected = [&] {
        std::vector<bool> out;
        for (int i = 0; i < archive->childCount(); ++i)
            out.push_back(Tree().GetState(archive->child(i)) == CRawFileTypeTreeCtrl::kChecked);
        return out;
    };
    Press(archive);
    Press(archive);  // mixed -> checked -> clear
    EXPECT_EQ(Tree().GetState(archive), CRawFileTypeTreeCtrl::kUnchecked);
    Press(archive);
    EXPECT_EQ(Tree().GetState(archive), CRawFileTypeTreeCtrl::kChecked);
    // The press on the category must have reached each child, so the expected list holds one true
    // per child.
    EXPECT_EQ(archiveSelected(), std::vector<bool>(static_cast<size_t>(archive->childCount()), true));
    const std::map<std::string, bool> selected = SelectedByExtension();
    EXPECT_TRUE(selected.at("cab"));

    // The children are all checked at this point, so one press clears the first and leaves the
    // category mixed.
    Press(archive->child(0));
    EXPECT_EQ(Tree().GetState(archive), CRawFileTypeTreeCtrl::kMixed);
    // Starts at 1 because child 0 is already clear and another press would check it again.
    // Clearing the last child turns the category from mixed to unchecked.
    for (int i = 1; i < archive->childCount(); ++i)
        Press(archive->child(i));
    EXPECT_EQ(Tree().GetState(archive), CRawFileTypeTreeCtrl::kUnchecked);
    EXPECT_FALSE(SelectedByExtension().at("cab"));

    // A double click on a state image is two presses; the space bar toggles the current item.
    QTreeWidgetItem* first = archive->child(0);
    Press(first);
    // The first press checks the item and this one clears it again. Qt reports the second press of
    // a double click as its own event type, so a tree that handled just MouseButtonPress would
    // leave the item checked.
    Press(first, QEvent::MouseButtonDblClick);
    EXPECT_EQ(Tree().GetState(first), CRawFileTypeTreeCtrl::kUnchecked);
    EXPECT_TRUE(archive->isExpanded());
    Tree().setCurrentItem(first);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // Key events go to the tree itself and not to its viewport, and they act on the current item,
    // which is why it is set first.
    QApplication::sendEvent(&Tree(), &space);
    EXPECT_EQ(Tree().GetState(first), CRawFileTypeTreeCtrl::kChecked);
}

TEST_F(DeepScanChoice, OkNeedsATypeChosen)
{
    // Nothing chosen: OK says so and the dialog stays.
    for (int i = 0; i < Tree().topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = Tree().topLevelItem(i);
        // A toggle takes mixed to checked and checked to clear, so a mixed category needs two
        // rounds, a checked one needs one and a clear one none. The loop has no other end, so it
        // depends on toggling reaching the clear state.
        while (Tree().GetState(category) != CRawFileTypeTreeCtrl::kUnchecked)
            Tree().ToggleItem(category);
    }
    EXPECT_EQ(CDeepScanSettingDlg::CountSelectedTypes(), 0);
    {
        apptest::CScriptedBoxes boxes;
        // The button is clicked directly on the shown dialog, with no modal loop running, so the
        // refusal shows as the dialog still being visible.
        qobject_cast<QAbstractButton*>(dialog.GetDlgItem(1))->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Please choose the file types you would like to recover!");
        EXPECT_FALSE(dialog.isHidden());
    }
    // A new dialog starts from the default selection, and OK ends it at once.
    CDeepScanSettingDlg fresh(nullptr);
    // The click is queued before DoModal, which blocks, and runs once its event loop starts. The
    // button is looked up inside the callback, when the dialog's controls exist.
    QTimer::singleShot(0, [&] { qobject_cast<QAbstractButton*>(fresh.GetDlgItem(1))->click(); });
    EXPECT_EQ(fresh.DoModal(), IDOK);
    // The count was 0 before this dialog was made, so a positive one shows that the defaults were
    // written back.
    EXPECT_GT(CDeepScanSettingDlg::CountSelectedTypes(), 0);
}

}  // namespace
