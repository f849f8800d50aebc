/*
 * Turns RTF bytes into formatted text in a QTextDocument, in one forward pass without building a
 * tree. CParser splits the input into braces, control sequences and characters; Apply changes the
 * current state, and characters gather in m_run until a change of character format, a paragraph
 * end or the end of the input flushes them through the cursor. An opening brace saves the state
 * and a closing one restores it, which is how formatting and skipped destinations end with their
 * group. Control words it does not know are passed over, so damaged input yields what text can be
 * found, not an error.
 */
#include "app/preview/rtfreader.h"

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Where characters go: into the document, nowhere, or into the entries of the colour table.
enum Destination { kText, kSkip, kColorTable };

// Everything a group can change and its closing brace undoes; it is copied whole onto the stack,
// so a field added here gets group scope without further code. The defaults are also what "plain"
// and "pard" go back to, and 24 half points are 12 pt.
struct tagRtfState {
    Destination destination = kText;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int fontHalfPoints = 24;
    int colorIndex = 0;
    int unicodeSkip = 1;
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0;   // twips
    int firstIndent = 0;  // twips
    int spaceBefore = 0;  // twips
    int spaceAfter = 0;   // twips
};

// Windows-1252 bytes 0x80-0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD,
    0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0xFFFD, 0x017E, 0x0178};

// Bytes 0x80 to 0x9F map to indexes 0 to 31 of the table; the others equal their Unicode value.
QChar FromCp1252(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(kCp1252High[byte - 0x80]);
    return QChar(static_cast<char16_t>(byte));
}

// Destinations whose content is not text.
constexpr const char* kSkippedDestinations[] = {
    "fonttbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf", "footer",
    "footerl", "footerr", "footerf", "footnote", "fldinst", "themedata", "colorschememapping", "latentstyles",
    "datastore", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator", "filetbl", "revtbl", "pn",
    "private", "bkmkstart", "bkmkend", "xe", "tc", "template", "userprops", "nonshppict", "mmathPr", "pgdsctbl"};

struct tagSymbol {
    const char* word;
    char16_t character;
};
constexpr tagSymbol kSymbols[] = {{"bullet", 0x2022}, {"emdash", 0x2014}, {"endash", 0x2013}, {"lquote", 0x2018},
                                  {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
                                  {"emspace", 0x2003}, {"enspace", 0x2002}, {"qmspace", 0x2005},
                                  {"tab", u'\t'}, {"line", 0x2028}};

// A twip is 1/1440 inch, so at 96 pixels per inch 15 twips make one pixel: an indent of 720 twips
// becomes 48 pixels.
constexpr int kTwipsPerPixel = 15;

// Keeps a reference to the input, so the byte array must outlive the parser.
class CParser {
public:
    CParser(const QByteArray& rtf, QTextDocument* document) : m_in(rtf), m_cursor(document) {}

    void Parse()
    {
        const int size = static_cast<int>(m_in.size());
        while (m_pos < size) {
            const char c = m_in[m_pos++];
            switch (c) {
            case '{':
                OpenGroup();
                break;
            case '}':
                CloseGroup();
                break;
            case '\\':
                ControlSequence();
                break;
            // Raw line breaks are no text in RTF. They touch neither m_groupStart nor
            // m_pendingSkip, so a "\*" on the line after its brace still counts as the group's
            // first word.
            case '\r':
            case '\n':
                break;
            default:
                Character(FromCp1252(static_cast<unsigned char>(c)));
                break;
            }
        }
        // The last paragraph may have no "\par" after it, so its text and its block format are
        // written here. Groups left open do no harm to that.
        Flush();
        m_cursor.setBlockFormat(BlockFormat());
    }

private:
    void OpenGroup()
    {
        m_pendingSkip = 0;
        // Past the depth limit a group is counted but its state is not saved, which bounds the
        // stack for input made of braces. Formatting set in such a group lasts beyond its closing
        // brace.
        if (static_cast<int>(m_stack.size()) >= CRtfReader::kMaxDepth) {
            ++m_flatDepth;
            return;
        }
        m_stack.push_back(m_state);
        m_groupStart = true;
    }

    void CloseGroup()
    {
        m_pendingSkip = 0;
        m_groupStart = false;
        // Uncounted before the stack is touched, as the innermost groups are the ones that were
        // not saved. With two of them open, the next two closing braces leave the state as it is.
        if (m_flatDepth > 0) {
            --m_flatDepth;
            return;
        }
        if (m_stack.empty())
            return;
        // Pending text must be written in the inner format before the state goes back. When the
        // character format is the same on both sides the run simply continues, which saves an
        // insert.
        if (CharFormatDiffers(m_stack.back()))
            Flush();
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    void ControlSequence()
    {
        const int size = static_cast<int>(m_in.size());
        if (m_pos >= size)
            return;
        const char c = m_in[m_pos];
        if (IsLetter(c)) {
            ControlWord();
            return;
        }
        ++m_pos;
        // Taken and cleared at once: "\*" has its meaning only as the first thing in a group.
        const bool groupStart = m_groupStart;
        m_groupStart = false;
        switch (c) {
        case '\'': {
            int value = 0;
            int digits = 0;
            // "\'e9" gives 14 * 16 + 9 = 233, the letter é. With fewer than two hex digits no
            // character results, though a digit read is consumed.
            while (digits < 2 && m_pos < size && HexValue(m_in[m_pos]) >= 0) {
                value = value * 16 + HexValue(m_in[m_pos]);
                ++m_pos;
                ++digits;
            }
            if (digits == 2)
                Character(FromCp1252(static_cast<unsigned char>(value)));
            break;
        }
        case '*':
            if (groupStart)
                m_state.destination = kSkip;
            break;
        case '\\':
        case '{':
        case '}':
            Character(QChar(static_cast<char16_t>(c)));
            break;
        case '~':
            Character(QChar(0x00A0));
            break;
        case '_':
            Character(QChar(0x2011));
            break;
        case '\r':
        case '\n':
            Paragraph();
            break;
        default:
            break;  // \- (optional hyphen) and unknown symbols
        }
    }

    void ControlWord()
    {
        const int size = static_cast<int>(m_in.size());
        char word[33] = {};
        int length = 0;
        while (m_pos < size && IsLetter(m_in[m_pos])) {
            // Letters past 32 are consumed but not kept, which leaves room for the closing zero.
            if (length < 32)
                word[length++] = m_in[m_pos];
            ++m_pos;
        }
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // A hyphen is a sign only before a digit; otherwise it stays in the input as text.
        if (m_pos < size && m_in[m_pos] == '-' && m_pos + 1 < size && IsDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        while (m_pos < size && IsDigit(m_in[m_pos])) {
            hasParam = true;
            // Stops growing at nine digits, so the value is at most 999999999 and fits an int with
            // either sign. Further digits are still consumed and do not show up as text.
            if (param < 100000000)
                param = param * 10 + (m_in[m_pos] - '0');
            ++m_pos;
        }
        // One space belongs to the control word; a second one is text.
        if (m_pos < size && m_in[m_pos] == ' ')
            ++m_pos;
        const int value = static_cast<int>(negative ? -param : param);
        const bool groupStart = m_groupStart;
        m_groupStart = false;
        Apply(word, hasParam, value, groupStart);
    }

    void Apply(const char* word, bool hasParam, int value, bool groupStart)
    {
        auto is = [word](const char* name) { return std::strcmp(word, name) == 0; };
        // For switches such as "b": "\b" and "\b1" turn it on, "\b0" turns it off.
        const bool on = !hasParam || value != 0;

        if (is("colortbl")) {
            m_state.destination = kColorTable;
            m_colors.clear();
            m_red = m_green = m_blue = 0;
            m_colorSet = false;
            return;
        }
        for (const char* skipped : kSkippedDestinations) {
            if (is(skipped)) {
                // "pn" starts a destination only as the first word of its group and is ignored
                // elsewhere; the other words skip the rest of the group wherever they stand.
                if (groupStart || std::strcmp(skipped, "pn") != 0)
                    m_state.destination = kSkip;
                return;
            }
        }
        // Comes after the destination words, which still work inside a colour table, and before
        // the text words, which must not.
        if (m_state.destination == kColorTable) {
            if (is("red"))
                m_red = std::clamp(value, 0, 255), m_colorSet = true;
            else if (is("green"))
                m_green = std::clamp(value, 0, 255), m_colorSet = true;
            else if (is("blue"))
                m_blue = std::clamp(value, 0, 255), m_colorSet = true;
            return;
        }
        if (m_state.destination == kSkip)
            return;

        if (is("par") || is("page") || is("sect")) {
            Paragraph();
        } else if (is("u")) {
            Character(QChar(static_cast<char16_t>(value < 0 ? value + 65536 : value)));
            m_pendingSkip = m_state.unicodeSkip;
        } else if (is("uc")) {
            m_state.unicodeSkip = std::clamp(value, 0, 8);
        } else if (is("pard")) {
            // Resets the paragraph alone. No flush is needed here or for alignment and indents, as
            // these are read when the paragraph ends.
            m_state.alignment = Qt::AlignLeft;
            m_state.leftIndent = m_state.firstIndent = m_state.spaceBefore = m_state.spaceAfter = 0;
        } else if (is("plain")) {
            SetChar([this] {
                m_state.bold = m_state.italic = m_state.underline = m_state.strike = false;
                m_state.fontHalfPoints = 24;
                m_state.colorIndex = 0;
            });
        } else if (is("b")) {
            SetChar([this, on] { m_state.bold = on; });
        } else if (is("i")) {
            SetChar([this, on] { m_state.italic = on; });
        } else if (is("ul")) {
            SetChar([this, on] { m_state.underline = on; });
        } else if (is("ulnone")) {
            SetChar([this] { m_state.underline = false; });
        } else if (is("strike")) {
            SetChar([this, on] { m_state.strike = on; });
        } else if (is("fs")) {
            // Limits the size to 1 to 200 pt; without a number it goes back to 12 pt.
            SetChar([this, hasParam, value] { m_state.fontHalfPoints = hasParam ? std::clamp(value, 2, 400) : 24; });
        } else if (is("cf")) {
            SetChar([this, value] { m_state.colorIndex = std::max(value, 0); });
        } else if (is("ql")) {
            m_state.alignment = Qt::AlignLeft;
        } else if (is("qr")) {
            m_state.alignment = Qt::AlignRight;
        } else if (is("qc")) {
            m_state.alignment = Qt::AlignHCenter;
        } else if (is("qj")) {
            m_state.alignment = Qt::AlignJustify;
        } else if (is("li")) {
            m_state.leftIndent = std::clamp(value, -30000, 30000);
        } else if (is("fi")) {
            m_state.firstIndent = std::clamp(value, -30000, 30000);
        } else if (is("sb")) {
            m_state.spaceBefore = std::clamp(value, 0, 30000);
        } else if (is("sa")) {
            m_state.spaceAfter = std::clamp(value, 0, 30000);
        } else {
            for (const tagSymbol& symbol : kSymbols) {
                if (is(symbol.word)) {
                    Character(QChar(symbol.character));
                    break;
                }
            }
        }
    }

    // Character format changes go through here, because the run is written with the format in
    // force at the flush: text gathered so far must go out before the state changes.
    template <class Change>
    void SetChar(Change change)
    {
        Flush();
        change();
    }

    void Character(QChar character)
    {
        m_groupStart = false;
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (m_state.destination == kSkip)
            return;
        if (m_state.destination == kColorTable) {
            // A semicolon ends an entry, and one without components becomes an invalid colour,
            // meaning the default. So "{\colortbl;\red255\green0\blue0;}" holds two entries, and
            // "\cf1" picks red.
            if (character == u';') {
                m_colors.push_back(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colorSet = false;
            }
            return;
        }
        m_run.append(character);
    }

    void Paragraph()
    {
        if (m_state.destination != kText)
            return;
        Flush();
        // The format goes to the block being ended, so it reflects the state at "\par" and not at
        // the paragraph's start. It has to be set before insertBlock moves the cursor on.
        m_cursor.setBlockFormat(BlockFormat());
        m_cursor.insertBlock();
    }

    void Flush()
    {
        if (m_run.isEmpty())
            return;
        m_cursor.insertText(m_run, CharFormat());
        m_run.clear();
    }

    // Must compare the same fields that CharFormat uses; one missing here would let text from
    // inside a group take the format outside it.
    bool CharFormatDiffers(const tagRtfState& other) const
    {
        return other.bold != m_state.bold || other.italic != m_state.italic || other.underline != m_state.underline ||
               other.strike != m_state.strike || other.fontHalfPoints != m_state.fontHalfPoints ||
               other.colorIndex != m_state.colorIndex;
    }

    QTextCharFormat CharFormat() const
    {
        QTextCharFormat format;
        format.setFontWeight(m_state.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(m_state.italic);
        format.setFontUnderline(m_state.underline);
        format.setFontStrikeOut(m_state.strike);
        format.setFontPointSize(m_state.fontHalfPoints / 2.0);
        const size_t index = static_cast<size_t>(m_state.colorIndex);
        // An index beyond the table or an invalid entry sets no colour, so the text keeps the
        // control's own.
        if (index < m_colors.size() && m_colors[index].isValid())
            format.setForeground(m_colors[index]);
        return format;
    }

    QTextBlockFormat BlockFormat() const
    {
        QTextBlockFormat format;
        format.setAlignment(m_state.alignment);
        // Whole-number division drops the remainder: 100 twips give 6 pixels.
        format.setLeftMargin(m_state.leftIndent / kTwipsPerPixel);
        format.setTextIndent(m_state.firstIndent / kTwipsPerPixel);
        format.setTopMargin(m_state.spaceBefore / kTwipsPerPixel);
        format.setBottomMargin(m_state.spaceAfter / kTwipsPerPixel);
        return format;
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    const QByteArray& m_in;
    int m_pos = 0;
    QTextCursor m_cursor;
    tagRtfState m_state;
    std::vector<tagRtfState> m_stack;
    int m_flatDepth = 0;
    bool m_groupStart = false;
    int m_pendingSkip = 0;
    QString m_run;
    std::vector<QColor> m_colors;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_colorSet = false;
};

}  // namespace

bool CRtfReader::Read(const QByteArray& rtf, QTextDocument* document)
{
    if (document == nullptr)
        return false;
    // Emptied before the header is checked, so refused data leaves an empty document and not the
    // old text. After that check the result is true however damaged the rest is.
    document->clear();
    if (!rtf.startsWith("{\\rtf"))
        return false;
    CParser parser(rtf, document);
    parser.Parse();
    return true;
}
