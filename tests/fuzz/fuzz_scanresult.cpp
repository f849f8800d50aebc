// Saved scan results from untrusted bytes: the head with the volume identity, then the page and every reader's
// state through the program's own readers, whose trees are then built. Nothing may crash, hang or allocate more
// than the bytes can back.
#include <cstddef>
#include <cstdint>

#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/fs/knodetree.h"
#include "kernel/fs/kscanresultfile.h"
#include "kernel/base/kstoragestream.h"
#include "tests/fuzz/fuzzbytes.h"

using fuzzbytes::Bytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes bytes(data, size);
    scanresult::KScanResultInput input;
    input.Attach(&bytes, size);
    KStorageReader reader(&input);
    scanresult::tagHead head;
    if (!scanresult::ReadHeadStart(reader, input, head) || !scanresult::ReadIdentityRest(reader, input, head))
        return 0;
    KFileSystemMgr readers;
    uint32_t page = 0;
    IFileSystem* active = nullptr;
    scanresult::ReadReaders(reader, input, readers, page, active);
    KNodeTree tree;
    for (int32_t i = 0; i < readers.GetCount(); ++i) {
        tree.Clear();
        readers.GetAt(i)->BuildFileTree(&tree);
    }
    return 0;
}
