#pragma once

#include <QString>

namespace qx {

// User text made safe for paragraph mark-up: "&", "<" and ">" print as typed.
QString escape_markup(const QString& text);

// Paragraph white space: line feeds and tabs count as spaces, runs of them shrink to one,
// both ends are trimmed. Only "<br />" breaks a line and "&nbsp;" is never shrunk.
QString normalise_space(const QString& text);

// The number of characters (Unicode code points) of a text.
int char_count(const QString& text);
// The first `count` characters of a text (a character outside the BMP stays whole).
QString first_chars(const QString& text, int count);

}  // namespace qx
