// An application state that includes a widget: check-layers must refuse it.
#pragma once

#include <QWidget>
