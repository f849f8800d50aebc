// The contract between the program and its file-type plug-ins.
//
// Both the program and Quillet.api compile this header, and nothing else crosses the boundary. The plug-in calls
// back only through IVolumeIO::ReadSectors and IRawFileArray::Add, by their places in the tables of operations,
// so the order of the operations below must never change.
#pragma once

#include <cstdint>
#include <string>

struct tagDeviceGeometry;
struct tagVolumeInfo;

// One volume: sector numbers are counted from the volume's first sector. Codes are Win32 error codes (0 success).
class IVolumeIO {
public:
    virtual ~IVolumeIO() = default;
    virtual uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) = 0;
    virtual uint32_t GetDeviceType(uint32_t& u32Type) = 0;
    virtual uint32_t GetVolumeKind(uint32_t& u32Kind) = 0;
    virtual uint32_t GetGeometry(tagDeviceGeometry& geometry) = 0;
    virtual uint32_t GetDeviceName(std::string& strName) = 0;
    virtual bool IsRemovable() = 0;
    virtual uint32_t GetVolumeIndex() = 0;
    virtual uint32_t GetDriveLetter(std::string& strLetter) = 0;
    virtual bool Open(const tagVolumeInfo& info, uint32_t u32Index) = 0;
    // Whether ReadSectors may be called from several threads at once, each call on its own buffer. False unless
    // the volume says otherwise: most keep state between calls. After the operations above, so that their places
    // stay where the plug-in finds them.
    virtual bool AllowsConcurrentReads() { return false; }
};

#pragma pack(push, 1)
// One found file: the sector it starts at and its size in bytes (0 when the type cannot tell).
struct tagRawFileHit {
    uint64_t u64FirstSector;
    uint64_t u64Size;
};

// The answer to IRawFileType::QueryInfo with id 0.
struct tagRawSizeLimits {
    uint64_t u64MinSize;
    uint64_t u64MaxSize;
};
#pragma pack(pop)

// IRawFileType::QueryInfo with id 1 writes a u32 of these bits (a type that writes nothing has none of them).
constexpr int32_t kRawInfoContent = 1;
// The type finds text, which other files hold too: a hit that lies wholly inside another type's file is no file
// of its own.
constexpr uint32_t kRawContentText = 0x1;
// The type finds any run of text: its hit at the sector where a file of another type begins is that file, which
// the other type tells more of, and is left out.
constexpr uint32_t kRawContentAnyText = 0x2;
// IRawFileType::QueryInfo with id 2, asked right after ScanThisFileType with one byte per hit of that call (the
// size is the count): byte k becomes 1 when hit k ends where the file's own structure ends it (an end record, a
// trailer, a length it states, a walk that ended on a sound boundary), 0 when its size was cut at a maximum or
// guessed. Only a file whose end was so confirmed can hold text that is no file of its own. A type that writes
// nothing leaves the caller's bytes as they are.
constexpr int32_t kRawInfoHitEnds = 2;
static_assert(sizeof(tagRawFileHit) == 16, "a hit is 16 bytes");
static_assert(sizeof(tagRawSizeLimits) == 16, "size limits are 16 bytes");

// Consecutive sectors of one volume handed to a file type. Sector i starts at pData + i * nBytesPerSector and has
// the number u64FirstSector + i.
struct tagRawScanBuffer {
    uint64_t u64FirstSector;
    const uint8_t* pData;
    int32_t nSectorCount;
    int32_t nBytesPerSector;
    IVolumeIO* pVolume;
};

// The list a file type adds its hits to.
class IRawFileArray {
public:
    virtual void Clear() = 0;
    virtual void Add(const tagRawFileHit* pHit) = 0;
    virtual int32_t GetCount() = 0;
    virtual bool GetAt(int32_t nIndex, tagRawFileHit* pHit) = 0;

protected:
    ~IRawFileArray() = default;
};

// One file type of a plug-in.
class IRawFileType {
public:
    virtual int32_t Initiate() = 0;
    virtual void GetName(char* pBuffer, int32_t nSize) = 0;
    virtual void GetExtension(char* pBuffer, int32_t nSize) = 0;
    virtual int32_t BeginScan() = 0;
    virtual int32_t EndScan() = 0;
    virtual void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) = 0;
    virtual void SetMaxFileSize(uint64_t u64Max) = 0;
    virtual int32_t ReservedA(uint32_t) = 0;
    virtual void Release() = 0;
    virtual int32_t ReservedB(uint32_t) = 0;
    virtual uint32_t QueryInfo(int32_t nId, void* pOut, int32_t nSize) = 0;
    virtual ~IRawFileType() = default;
};

// What the plug-in's export hands out: it makes the file types.
class IRawFileTypeFactory {
public:
    virtual int32_t GetCount() = 0;
    virtual IRawFileType* GetAt(int32_t nIndex) = 0;
    virtual ~IRawFileTypeFactory() = default;
};

// The one symbol a plug-in exports.
extern "C" {
typedef IRawFileTypeFactory* (*PFN_GetRawFileTypeFactory)();
}
#define RAW_FACTORY_EXPORT_NAME "GetRawFileTypeFactory"
