// "XML file" (.xml): a document, 8-bit or UTF-16, that begins with an XML 1.0 declaration; it ends just past the
// closing tag of its root element and the line end after it. The root is the first element: processing
// instructions, comments and a document-type declaration may stand before it.
#pragma once

#include "plugin/media/kmarkupfiletype.h"

class KXMLFileType final : public KMarkupFileType {
public:
    // "</" + a name of up to 252 units + ">".
    static constexpr int32_t kMaxNameUnits = 252;
    static constexpr int32_t kMaxCloseTagUnits = kMaxNameUnits + 3;

    KXMLFileType();
    int32_t Initiate() override;

protected:
    bool IsHeader(const tagRawSector& sector) override;
    // The declaration at the sector's start, confirmed over the document's first 4096 units; keeps the root's
    // closing tag and finds it among those units (s64Size 0 when it is not there).
    bool ParseProlog(const tagRawSector& sector, int64_t& s64Size);
    // Searches the open file's sector for the kept closing tag.
    int64_t FindEndTag(const tagRawSector& sector) override;
    bool IsWide() const override { return m_bUnicode; }

private:
    // The root's closing tag as it stands on disk, with its form: m_nCloseTagLength bytes, or twice as many bytes
    // of UTF-16 units when m_bUnicode is set.
    bool m_bUnicode = false;
    uint8_t m_CloseTag[2 * kMaxCloseTagUnits] = {};
    int32_t m_nCloseTagLength = 0;   // in units
};
