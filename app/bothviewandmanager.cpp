/*
 * A multi-view manager whose cancel handler only writes a trace line.
 */
#include "app/bothviewandmanager.h"

#include "kernel/debugtrace.h"

CBothViewAndManager::CBothViewAndManager(QWidget* parent) : CMultiViewManager(parent)
{
}

void CBothViewAndManager::OnCancel()
{
    DebugTrace("CSingleView::OnCancel();\n");
}
