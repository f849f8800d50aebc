/*
 * Hands the parent to the manager base and answers a cancel by tracing.
 */
#include "app/recovery/bothviewandmanager.h"

#include "kernel/base/debugtrace.h"

CBothViewAndManager::CBothViewAndManager(QWidget* parent) : CMultiViewManager(parent)
{
}

void CBothViewAndManager::OnCancel()
{
    DebugTrace("CSingleView::OnCancel();\n");
}
