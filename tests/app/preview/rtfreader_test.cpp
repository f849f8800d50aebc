// The quick-help page's rich-text reader: text, formats and characters, and broken input.
#include "apptestsupport.h"

#include "app/preview/rtfreader.h"
#include "app/shell/vieweulapagedlg.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// Read's result is dropped here, so a refused input shows up just as empty text. toPlainText turns
// block and line separators into a newline and a no-break space into a plain one, which is why
// \par and \line both give \n and \~ gives a space in the expected strings.
QString Text(const QByteArray& rtf)
{
    QTextDocument document;
    CRtfReader::Read(rtf, &document);
    return document.toPlainText();
}

// The character format of the first occurrence of the word.
QTextCharFormat FormatOf(QTextDocument& document, const QString& word)
{
    QTextCursor found = document.find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    QTextCursor at(&document);
    // charFormat describes the character before the cursor, so the cursor goes one past the start
    // of the word. At the start itself it would report the format of the text in front.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

TEST(RtfReader, TextAndCharacters)
{
    struct {
        const char* rtf;
        const char16_t* text;
    } cases[] = {
        {R"({\rtf1 Hello\par World})", u"Hello\nWorld"},
        {"{\\rtf1 a\\{b\\}c\\\\d}", u"a{b}c\\d"},
        {R"({\rtf1 caf\'e9 \'93q\'94 \'80})", u"café “q” €"},
        {R"({\rtf1\uc1 \u8212? dash \u-4064?x})", u"— dash \uF020x"},
        {R"({\rtf1\uc2 \u955 ab c})", u"λ c"},
        {R"({\rtf1 a\tab b\line c\~d})", u"a\tb\nc d"},
        {R"({\rtf1 \bullet  \ldblquote x\rdblquote \endash })", u"• “x”–"},
        {"{\\rtf1 line\r\nbreaks\nare\rignored}", u"linebreaksareignored"},
        {R"({\rtf1{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red1\green2\blue3;}{\*\generator Tool;}{\info{\title T}}Body})",
         u"Body"},
        {R"({\rtf1 {\*\unknowndestination hidden}shown {\pict 89504e47} end})", u"shown  end"},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt visible}}})", u"visible"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.rtf), QString::fromUtf16(c.text)) << c.rtf;
}

TEST(RtfReader, FormatsFollowTheGroups)
{
    QTextDocument document;
    ASSERT_TRUE(CRtfReader::Read(
        R"({\rtf1{\colortbl;\red200\green0\blue10;}plain {\b bold} {\i\ul slanted} \fs40 big\fs24  {\cf1 red}\b\b0 after})",
        &document));
    EXPECT_EQ(FormatOf(document, "plain").fontWeight(), QFont::Normal);
    EXPECT_EQ(FormatOf(document, "bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(document, "slanted").fontItalic());
    EXPECT_TRUE(FormatOf(document, "slanted").fontUnderline());
    EXPECT_DOUBLE_EQ(FormatOf(document, "big").fontPointSize(), 20.0);
    // The colour table opens with a bare semicolon, which fills entry 0 with the default colour,
    // so \cf1 picks 200, 0, 10.
    EXPECT_EQ(FormatOf(document, "red").foreground().color(), QColor(200, 0, 10));
    QTextCharFormat after = FormatOf(document, "after");
    EXPECT_EQ(after.fontWeight(), QFont::Normal);
    EXPECT_FALSE(after.fontItalic());
    // \fs counts half points: 40 gives 20 points, and the \fs24 after "big" brings the size back
    // to 12.
    EXPECT_DOUBLE_EQ(after.fontPointSize(), 12.0);
}

TEST(RtfReader, ParagraphsKeepTheirAlignment)
{
    QTextDocument document;
    CRtfReader::Read(R"({\rtf1\pard\qc Title\par\pard\li300 Indented\par})", &document);
    EXPECT_EQ(document.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // \li counts twips, 1440 to the inch, so 300 of them at 96 pixels to the inch are 300 * 96 /
    // 1440 = 20. The \pard before it also ends the centring of the title.
    EXPECT_DOUBLE_EQ(document.begin().next().blockFormat().leftMargin(), 20.0);
}

TEST(RtfReader, BrokenInputEndsQuietly)
{
    // These cover unclosed and surplus groups, escapes cut off by the end, numbers beyond an int,
    // and sizes that would exhaust the stack of a reader recursing once per brace.
    const QByteArray cases[] = {
        "{\\rtf1 {{{ open",
        "{\\rtf1 }}}}} closed too often {",
        "{\\rtf1 \\'",
        "{\\rtf1 \\'4",
        "{\\rtf1 \\u",
        "{\\rtf1 \\u99999999999999999999 \\fs-99999999999 \\cf99999 x",
        "{\\rtf1 \\" + QByteArray(100000, 'a') + " tail}",
        "{\\rtf1 " + QByteArray(300000, '{') + "deep" + QByteArray(300000, '}'),
        "{\\rtf1 \\uc99999 \\u65 tail}",
    };
    for (const QByteArray& rtf : cases) {
        QTextDocument document;
        EXPECT_TRUE(CRtfReader::Read(rtf, &document)) << rtf.left(40).toStdString();
    }
    EXPECT_EQ(Text("{\\rtf1 " + QByteArray(300000, '{') + "deep" + QByteArray(300000, '}')), "deep");
    // The long run of letters is one unknown control word, and the space that ends it belongs to
    // it, so "tail" has no leading space.
    EXPECT_EQ(Text("{\\rtf1 \\" + QByteArray(100000, 'a') + " tail}"), "tail");
}

TEST(RtfReader, NotRtfIsRefused)
{
    QTextDocument document;
    // The old text shows that a refusal also empties the document.
    document.setPlainText("old");
    EXPECT_FALSE(CRtfReader::Read("plain text", &document));
    EXPECT_TRUE(document.isEmpty());
}

TEST(QuickHelpPage, ShowsTheFileBesideTheProgramFromTheTop)
{
    QFile file(CViewEULAPageDlg::QuickHelpPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the build copies QuickHelp.RTF beside the programs";
    QTextDocument expected;
    ASSERT_TRUE(CRtfReader::Read(file.readAll(), &expected));

    QWidget host;
    host.resize(600, 300);
    CViewEULAPageDlg page;
    page.Create(&host);
    page.setGeometry(0, 0, 600, 300);
    page.show();
    host.show();
    apptest::PumpEvents();
    QTextEdit* text = page.GetRichEdit();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText(), expected.toPlainText());
    // Two empty texts would be equal as well, so the comparison above needs this lower bound.
    EXPECT_GT(text->toPlainText().size(), 500);
    EXPECT_EQ(text->geometry(), QRect(0, 0, 600, 300)) << "the margin goes with the first resize";
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);
    host.hide();
}

}  // namespace
