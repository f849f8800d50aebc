// The program's own resources, named by type and id in the Qt resource system: bitmaps (":/bitmap/134.svg" or
// .png, drawn at the size the file gives), icons, cursors and wave sounds.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>

#include <cstdint>
#include <string>

// The bitmap at its own pixel size, opaque (RGB32); a null image when the program has no such bitmap.
QImage LoadBitmapResource(uint32_t id);
// The icon drawn at size x size pixels; a null image when there is no such icon.
QImage LoadIconResource(uint32_t id, int size);
// The icon at the usual window-icon sizes.
QIcon LoadIconSet(uint32_t id);
// The cursor with its hot spot; the arrow when there is no such cursor.
QCursor LoadCursorResource(uint32_t id);
// "qrc:/wave/<id>.wav".
std::string WaveResourceUrl(uint32_t id);
