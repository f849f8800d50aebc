// A small reader of rich text (RTF) into a QTextDocument: paragraphs, line breaks and tabs; bold, italic,
// underline, strike-out, font sizes and the colour table; paragraph alignment, indents and spacing; 8-bit
// (Windows-1252) and Unicode characters. Font tables, pictures, objects, fields' instructions and the other
// destinations are skipped. Any input ends in linear time: nesting is bounded and broken text is read as far as
// it goes.
#pragma once

#include <QByteArray>

class QTextDocument;

class CRtfReader {
public:
    // Groups nested deeper than this are read as if they were not groups.
    static constexpr int kMaxDepth = 200;

    // Replaces the document's content with the text read. False (document left empty) when the input does not
    // begin with "{\rtf".
    static bool Read(const QByteArray& rtf, QTextDocument* document);
};
