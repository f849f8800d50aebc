// An object whose whole state can be written into a saved scan result and read back.
#pragma once

#include <cstdint>

class IStorageManager;

class IDataStorage {
public:
    virtual ~IDataStorage() = default;
    virtual uint32_t Load(IStorageManager* pStorage) = 0;
    virtual uint32_t Save(IStorageManager* pStorage) = 0;
};
