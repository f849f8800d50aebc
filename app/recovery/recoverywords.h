// What a step of the recovery session came to, said to the user by the page that started it.
#pragma once

#include "app/session/recoverysession.h"

class QWidget;

// Says the outcome in a message box owned by the window; nothing for a step that needs no words (a result shown
// whole, a scan the user discarded, a reader that could not be made).
void SayRecoveryOutcome(QWidget* owner, const tagRecoveryResult& result);
