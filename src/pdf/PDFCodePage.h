#pragma once

// Windows code pages for the PDF writer's single-byte text: which code page a Windows character
// set uses (the byte values of each come from CodePageByteTable).

namespace dav {

// Code page of a character set for encoding differences (932, 936, 950, 125x, 874; the OEM
// character set 255 uses code page 437; anything else 1252).
int CodePageOfCharsetForEncoding(int charset);
// Code page of a character set for text: metafile text and outline titles (932, 949, 936, 950,
// 1253, 1254, 1257, 1251, 1250; anything else, the symbol character set too, 1252).
int CodePageOfCharsetForText(int charset);
// Code page of a character set for the characters of a font subset (1250, 1251, 1253, 1254,
// 1257; anything else 1252).
int CodePageOfCharsetForSubset(int charset);

} // namespace dav
