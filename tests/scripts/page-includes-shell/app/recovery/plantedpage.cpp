// A page that reaches into the shell: check-layers must refuse it.

#include "app/shell/mainframe.h"
