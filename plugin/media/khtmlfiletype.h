// "HTML file" (.htm): a page, 8-bit or UTF-16, that begins with an HTML start tag or doctype; it ends just past
// "</HTML>" and the line end after it.
#pragma once

#include "plugin/media/kmarkupfiletype.h"

class KHTMLFileType final : public KMarkupFileType {
public:
    KHTMLFileType();
    int32_t Initiate() override;

protected:
    // The start tag at the sector's start, confirmed over the page's first 4096 units; also finds the closing
    // tag among them.
    bool IsHeader(const tagRawSector& sector) override;
    // Searches the open file's sector for "</HTML>" in the file's own form.
    int64_t FindEndTag(const tagRawSector& sector) override;
    bool IsWide() const override { return m_bUnicode; }

private:
    bool m_bUnicode = false;   // the open file's form: UTF-16 when its header began with FF FE
};
