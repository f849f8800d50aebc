// A simple dynamic volume: one extent, read as a spanned volume of one piece.
#pragma once

#include "kernel/volume/kspannedvolumeio.h"

class KSimpleVolumeIO : public KSpannedVolumeIO {
public:
    KSimpleVolumeIO() = default;
    ~KSimpleVolumeIO() override = default;
};
