/*
 * Turns a type number into a new file type object. A constant table holds one small creation
 * function per type, and GetAt checks the index and calls the entry it selects. The factory keeps
 * no list of what it made, so each object belongs to the caller from then on. The only link
 * between number and type is the position in the table.
 */
#include "plugin/krawfiletypefactory.h"

#include <new>

#include "plugin/media/k3gpfiletype.h"
#include "plugin/media/kasfsubtypes.h"
#include "plugin/media/kavifiletype.h"
#include "plugin/images/kbmpfiletype.h"
#include "plugin/media/kbookmarkfiletype.h"
#include "plugin/documents/kcabfiletype.h"
#include "plugin/documents/kcdrfiletype.h"
#include "plugin/documents/kchmfiletype.h"
#include "plugin/images/kcurfiletype.h"
#include "plugin/documents/kdbxfiletype.h"
#include "plugin/documents/kdwgfiletype.h"
#include "plugin/images/kemffiletype.h"
#include "plugin/images/kgiffiletype.h"
#include "plugin/documents/khlpfiletype.h"
#include "plugin/media/khtmlfiletype.h"
#include "plugin/images/kicofiletype.h"
#include "plugin/images/kjpegcamerafiletype.h"
#include "plugin/images/kjpegfiletype.h"
#include "plugin/media/km4afiletype.h"
#include "plugin/documents/kmdbfiletype.h"
#include "plugin/documents/kmdffiletype.h"
#include "plugin/media/kmovfiletype.h"
#include "plugin/media/kmp3filetype.h"
#include "plugin/media/kmp4filetype.h"
#include "plugin/office/koffice2007subtypes.h"
#include "plugin/office/kolesubtypes.h"
#include "plugin/office/kopendocumentsubtypes.h"
#include "plugin/images/kpcxfiletype.h"
#include "plugin/documents/kpdffiletype.h"
#include "plugin/images/kpngfiletype.h"
#include "plugin/images/kpsdfiletype.h"
#include "plugin/images/kpspfiletype.h"
#include "plugin/documents/kpstfiletype.h"
#include "plugin/documents/krarfiletype.h"
#include "plugin/media/kswffiletype.h"
#include "plugin/media/ktxtfiletype.h"
#include "plugin/media/kwavfiletype.h"
#include "plugin/images/kwmffiletype.h"
#include "plugin/media/kxmlfiletype.h"
#include "plugin/office/kzipfiletype.h"

namespace {

using CreateType = IRawFileType* (*)();

// Gives every type a creation function of the same signature, so that one array can hold them all.
// T needs a public constructor without arguments and must convert to IRawFileType*.
template <class T>
IRawFileType* Create()
{
    // The nothrow form turns a failed allocation of the object into a null result, which GetAt
    // passes on to its caller.
    return new (std::nothrow) T();
}

// The creation table: entry k makes type k. The order is part of what the program sees (it numbers the types so).
constexpr CreateType kCreationTable[] = {
    Create<KDOCFileType>,        Create<KXLSFileType>,        Create<KPPTFileType>,  // 0
    Create<KVSDFileType>,        Create<KMPPFileType>,        Create<KPUBFileType>,  // 3
    Create<KDOCXFileType>,       Create<KXLSXFileType>,       Create<KPPTXFileType>, // 6
    Create<KODTFileType>,        Create<KODSFileType>,        Create<KODPFileType>,  // 9
    Create<KODGFileType>,        Create<KODBFileType>,        Create<KASFFileType>,  // 12
    Create<KWMAFileType>,        Create<KWMVFileType>,        Create<KMOVFileType>,  // 15
    Create<K3GPFileType>,        Create<KM4AFileType>,        Create<KMP4FileType>,  // 18
    Create<KMP3FileType>,        Create<KWAVFileType>,        Create<KAVIFileType>,  // 21
    Create<KHTMLFileType>,       Create<KXMLFileType>,        Create<KTXTFileType>,  // 24
    Create<KHLPFileType>,        Create<KCHMFileType>,        Create<KPDFFileType>,  // 27
    Create<KPSTFileType>,        Create<KDBXFileType>,        Create<KDWGFileType>,  // 30
    Create<KPSDFileType>,        Create<KCDRFileType>,        Create<KPSPFileType>,  // 33
    Create<KPCXFileType>,        Create<KJPEGCameraFileType>, Create<KJPEGFileType>, // 36
    Create<KGIFFileType>,        Create<KWMFFileType>,        Create<KEMFFileType>,  // 39
    Create<KPNGFileType>,        Create<KSWFFileType>,        Create<KBMPFileType>,  // 42
    Create<KCURFileType>,        Create<KICOFileType>,        Create<KZIPFileType>,  // 45
    Create<KRARFileType>,        Create<KCABFileType>,        Create<KMDBFileType>,  // 48
    Create<KMDFFileType>,        Create<KBookmarkFileType>,                          // 51
};
// GetCount reports kTypeCount, so a table of another length must not build: the last row starts at
// 51 and has two entries, which gives 53. The check covers the length only. Two swapped entries
// would still build and would silently renumber the types.
static_assert(sizeof kCreationTable / sizeof kCreationTable[0] == KRawFileTypeFactory::kTypeCount);

}  // namespace

// The local static is built once, even if several threads make the first call together. The caller
// gets a reference and must not delete it.
KRawFileTypeFactory& KRawFileTypeFactory::Instance()
{
    static KRawFileTypeFactory s_Factory;
    return s_Factory;
}

IRawFileType* KRawFileTypeFactory::GetAt(int32_t nIndex)
{
    // Index 52 is the last one accepted and makes the bookmarks type; 53 and -1 give null. The
    // test against kTypeCount ties the index to the table itself, whatever GetCount returns.
    if (nIndex < 0 || nIndex >= GetCount() || nIndex >= kTypeCount)
        return nullptr;
    // Two calls with the same index give two separate objects, so their scan states don't mix.
    return kCreationTable[nIndex]();
}
