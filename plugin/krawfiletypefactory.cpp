#include "plugin/krawfiletypefactory.h"

#include <new>

#include "plugin/k3gpfiletype.h"
#include "plugin/kasfsubtypes.h"
#include "plugin/kavifiletype.h"
#include "plugin/kbmpfiletype.h"
#include "plugin/kbookmarkfiletype.h"
#include "plugin/kcabfiletype.h"
#include "plugin/kcdrfiletype.h"
#include "plugin/kchmfiletype.h"
#include "plugin/kcurfiletype.h"
#include "plugin/kdbxfiletype.h"
#include "plugin/kdwgfiletype.h"
#include "plugin/kemffiletype.h"
#include "plugin/kgiffiletype.h"
#include "plugin/khlpfiletype.h"
#include "plugin/khtmlfiletype.h"
#include "plugin/kicofiletype.h"
#include "plugin/kjpegcamerafiletype.h"
#include "plugin/kjpegfiletype.h"
#include "plugin/km4afiletype.h"
#include "plugin/kmdbfiletype.h"
#include "plugin/kmdffiletype.h"
#include "plugin/kmovfiletype.h"
#include "plugin/kmp3filetype.h"
#include "plugin/kmp4filetype.h"
#include "plugin/koffice2007subtypes.h"
#include "plugin/kolesubtypes.h"
#include "plugin/kopendocumentsubtypes.h"
#include "plugin/kpcxfiletype.h"
#include "plugin/kpdffiletype.h"
#include "plugin/kpngfiletype.h"
#include "plugin/kpsdfiletype.h"
#include "plugin/kpspfiletype.h"
#include "plugin/kpstfiletype.h"
#include "plugin/krarfiletype.h"
#include "plugin/kswffiletype.h"
#include "plugin/ktxtfiletype.h"
#include "plugin/kwavfiletype.h"
#include "plugin/kwmffiletype.h"
#include "plugin/kxmlfiletype.h"
#include "plugin/kzipfiletype.h"

namespace {

using CreateType = IRawFileType* (*)();

template <class T>
IRawFileType* Create()
{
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
static_assert(sizeof kCreationTable / sizeof kCreationTable[0] == KRawFileTypeFactory::kTypeCount);

}  // namespace

KRawFileTypeFactory& KRawFileTypeFactory::Instance()
{
    static KRawFileTypeFactory s_Factory;
    return s_Factory;
}

IRawFileType* KRawFileTypeFactory::GetAt(int32_t nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount() || nIndex >= kTypeCount)
        return nullptr;
    return kCreationTable[nIndex]();
}
